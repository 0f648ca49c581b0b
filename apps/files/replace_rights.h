// Whether a rename may put a new file in an output's place: what the system refuses
// only at the rename, after a run's work, told before it.
#pragma once

#include <string>

namespace wh::app {

// Empty when a file can be renamed over `target` (an existing file or a new name) in
// its folder; otherwise an error naming `path`, the output as it was given: its folder
// is immutable or append-only, the file is, or it is another user's in a sticky folder
// whose owner this process is not (and it may not act for any owner).
std::string ReplaceRefusal(const std::string& path, const std::string& target);

}  // namespace wh::app
