// Writing output files whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace wh::app {

struct FileContents {
    std::string path;
    std::string text;
};

// What can be told of an output before its contents are made, so that a long run
// does not end in an error it could have started with: a name, not a directory, in
// a directory that exists. False with an error naming the path.
bool CheckOutputPath(const std::string& path, std::string& error);

// Writes every file to a temporary name beside it, flushes it to disk and only then
// renames each into place, so a failed run never leaves a half-written file. On
// failure returns false with an error naming the path, removes its temporaries and
// leaves files that were not yet renamed as they were.
bool WriteFilesAtomically(const std::vector<FileContents>& files, std::string& error);

}  // namespace wh::app
