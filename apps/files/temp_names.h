// The names of a write's temporaries: hidden, beside the file each becomes, holding
// the program's name, the writing process and a random part. No user picks such a
// name, and one left by a run that died can be told, by its lock, and cleared.
#pragma once

#include <string>
#include <vector>

namespace wh::app {

// A fresh temporary for `target`, in its folder:
// ".<name>.wildhold-<process id>-<6 random letters and digits>.tmp".
std::string TempPathFor(const std::string& target);

// Empty when the temporaries of `target` fit the system's limits on a name and a
// path; otherwise why not, such as "the name is too long for its temporary (262 of
// 255 bytes)".
std::string TempTooLong(const std::string& target);

// Removes the temporaries of `target` that processes no longer running left, where
// its folder can be read (not in a drop folder, mode 0733, that may only be written):
// names of exactly the form above and of a process not running here, regular files
// only, never a file that one of `keep` names (a run's inputs, under whatever name or
// link), and only one whose lock (flock) it takes without waiting. The run that writes a
// temporary holds its lock from its creation to its rename (LockNewTemp), so that a
// run in another pid namespace, whose process id names nothing here, keeps its own.
void RemoveStaleTemporaries(const std::string& target, const std::vector<std::string>& keep);

// Locks a temporary just made (with O_EXCL) and open as `fd`, for as long as the
// descriptor stays open. False when the sweep above took it between its making and
// the lock: it is gone or going, and the writer makes another under a new name. On a
// file system without locks it is left unlocked, and no sweep there removes it.
bool LockNewTemp(int fd);

}  // namespace wh::app
