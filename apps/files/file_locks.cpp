#include "apps/files/file_locks.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wh::app {
namespace {

// For writing where allowed: some network file systems lock a file exclusively only
// when it is open for writing. Not waiting for a FIFO's other end, or for a lease.
int OpenForLock(int dir, const char* name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(dir, name, O_RDWR | kFlags);
    return fd >= 0 ? fd : ::openat(dir, name, O_RDONLY | kFlags);
}

}  // namespace

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool LockNewFile(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
}

int LockUnheld(int dir, const std::string& name, const struct stat& seen) {
    const int fd = OpenForLock(dir, name.c_str());
    if (fd < 0) return -1;
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && SameInode(held, seen) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, held))
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace wh::app
