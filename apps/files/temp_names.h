// The names of a write's temporaries: hidden, beside the file each becomes, holding
// the program's name, the writing process and a random part. No user picks such a
// name, and one left by a run that died can be told, by its lock, and cleared.
#pragma once

#include <string>
#include <string_view>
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
// link) nor an old file that a failed run could not put back (marked: MarkKept of
// apps/files/kept_old_files.h), and only one whose lock (flock) it takes without
// waiting. The run that writes a temporary holds its lock from its creation to its
// rename (LockNewFile of apps/files/file_locks.h), and the lock of an old file that
// its renames keep under a temporary's name until the set is in place
// (apps/files/rename_set.h), so that a run in another pid namespace, whose process id
// names nothing here, keeps its own.
void RemoveStaleTemporaries(const std::string& target, const std::vector<std::string>& keep);

// Whether `file` is a name of the form above for a temporary of a file named `name`,
// of any process.
bool IsTempName(std::string_view file, const std::string& name);

}  // namespace wh::app
