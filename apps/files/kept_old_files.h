// The sign on an old file that a failed set of renames could not put back, left under
// its temporary's name: no sweep takes it for a dead run's temporary. It is set on the
// file itself, so that a folder that no longer takes changes (the very cause of most
// failed puttings back) does not stop it.
#pragma once

#include <string>

#include <sys/stat.h>

namespace wh::app {

enum class KeptSign {
    None,       // neither could be set: a sweep would remove it
    Attribute,  // the extended attribute user.wildhold.kept
    StickyBit,  // the sticky bit of its mode, which means nothing on a regular file
};

// Marks the old file `file` (as lstat saw it) waiting under the temporary's name
// `temp`: through `fd` when it is open on that file, else by its name once lstat finds
// it still there. The attribute where the file system takes user attributes and this
// user may write the file; else the sticky bit, which its owner may always set.
// Allocates nothing: it runs while a failed set is put back.
KeptSign MarkKept(int fd, const std::string& temp, const struct stat& file);

// Whether the regular file open as `fd` carries either sign, as it is now: read under
// the file's lock, a sign set while the run that kept it held that lock is seen.
bool IsMarkedKept(int fd);

}  // namespace wh::app
