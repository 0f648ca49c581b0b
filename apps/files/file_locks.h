// The locks (flock) by which a run tells its own files from those a dead run left: a
// live run holds the lock on each such file from its making, and a sweep removes a
// file only under its lock, taken without waiting.
#pragma once

#include <string>

#include <sys/stat.h>

namespace wh::app {

// Whether two lstat results are of one file.
bool SameInode(const struct stat& a, const struct stat& b);

// Locks a file just made (with O_EXCL) and open as `fd`, for as long as the
// descriptor stays open. False when a sweep took it between its making and the lock:
// it is gone or going, and the maker makes another under a new name. On a file system
// without locks it is left unlocked, and no sweep there removes it.
bool LockNewFile(int fd);

// Opens `name` in the folder open as `dir` (AT_FDCWD: the working folder) without
// following a link or waiting, and locks it without waiting. The descriptor, holding
// the lock, when it is still the file `seen` (as lstat saw it), no one held its lock
// and the name still leads to it, so that the caller may remove it under the lock;
// -1 otherwise.
int LockUnheld(int dir, const std::string& name, const struct stat& seen);

}  // namespace wh::app
