/*
 * Marks an old file that could not be put back so that no sweep takes it for a dead run's
 * temporary, and reads that mark back. MarkKept first checks that the file is still the regular
 * file lstat saw, then tries the extended attribute and falls back to the sticky bit; IsMarkedKept
 * accepts either sign.
 */
#include "apps/files/kept_old_files.h"

#include "apps/files/atomic_file_test_control.h"
#include "apps/files/file_locks.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace wh::app {
namespace {

constexpr const char* kAttribute = "user.wildhold.kept";

// The errors a test makes setting each sign fail with; 0 asks the system.
int gAttributeError = 0;
int gModeError = 0;

// A nonzero injected error sets errno and reports failure, so callers read it like a failed system
// call.
bool Fails(int injected) {
    if (injected == 0) return false;
    errno = injected;
    return true;
}

bool SetAttribute(int fd, const std::string& temp) {
    if (Fails(gAttributeError)) return false;
    constexpr char kValue[] = "1";
    // Length 1 stores just the character, not its terminating null; without a descriptor,
    // lsetxattr acts on the name itself, never following a link.
    const int set = fd >= 0 ? ::fsetxattr(fd, kAttribute, kValue, 1, 0)
                            : ::lsetxattr(temp.c_str(), kAttribute, kValue, 1, 0);
    return set == 0;
}

bool SetStickyBit(int fd, const std::string& temp, mode_t mode) {
    if (Fails(gModeError)) return false;
    // Keeps only the permission bits, dropping the file type, then adds the sticky bit.
    mode = (mode & 07777) | S_ISVTX;
    // Never through a link that took the name meanwhile.
    return (fd >= 0 ? ::fchmod(fd, mode) : ::fchmodat(AT_FDCWD, temp.c_str(), mode, AT_SYMLINK_NOFOLLOW)) == 0;
}

}  // namespace

KeptSign MarkKept(int fd, const std::string& temp, const struct stat& file) {
    struct stat now {};
    if (fd >= 0 ? ::fstat(fd, &now) != 0 : ::lstat(temp.c_str(), &now) != 0) return KeptSign::None;
    // A name now leading elsewhere gets no sign, so another file is never marked.
    if (!S_ISREG(now.st_mode) || !SameInode(now, file)) return KeptSign::None;
    if (SetAttribute(fd, temp)) return KeptSign::Attribute;
    if (SetStickyBit(fd, temp, now.st_mode)) return KeptSign::StickyBit;
    return KeptSign::None;
}

bool IsMarkedKept(int fd) {
    struct stat st {};
    // With size 0, fgetxattr returns the value's length, so any result from 0 up means the
    // attribute is there.
    return (::fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX) != 0) || ::fgetxattr(fd, kAttribute, nullptr, 0) >= 0;
}

namespace testcontrol {

void SetKeepSignErrors(int attribute, int mode) {
    gAttributeError = attribute;
    gModeError = mode;
}

}  // namespace testcontrol
}  // namespace wh::app
