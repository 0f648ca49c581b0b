// The names of a write's temporaries: hidden, beside the file each becomes, holding
// the program's name, the writing process and a random part. No user picks such a
// name, and one left by a run that died can be told and cleared.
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

// Removes the temporaries of `target` that processes no longer running left: names
// of exactly the form above and of another process, regular files only, and never a
// file that one of `keep` names (a run's inputs, under whatever name or link).
void RemoveStaleTemporaries(const std::string& target, const std::vector<std::string>& keep);

}  // namespace wh::app
