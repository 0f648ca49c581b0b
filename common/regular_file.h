// Opening an input that is read whole or in pieces, which only a regular file can be.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace wh {

// What a file of this mode is, for errors: "a directory", "a FIFO (named pipe)", "a
// character device", "a block device", "a socket", "a regular file", else "something
// other than a file".
const char* FileKindName(mode_t mode);

// Opens `path` for reading, close-on-exec, when it is a regular file, and gives its
// size. Not blocking, so that a FIFO is refused at once rather than waited on. -1 with
// an error naming the path otherwise: the system's reason ("cannot read 'p': Is a
// directory") or what is there ("cannot read 'p': it is a FIFO (named pipe), not a
// file").
int OpenRegularFile(const std::string& path, std::size_t& size, std::string& error);

}  // namespace wh
