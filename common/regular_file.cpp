/*
 * Opens a path read-only, close-on-exec and non-blocking, then checks the open descriptor with
 * fstat and returns it with its size when it is a regular file. Otherwise it closes the descriptor
 * and writes an error naming the path. FileKindName supplies the kind words used in that error.
 */
#include "common/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh {

const char* FileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISREG(mode)) return "a regular file";
    return "something other than a file";
}

int OpenRegularFile(const std::string& path, std::size_t& size, std::string& error) {
    // Every failure path returns through here, so a descriptor that was already opened is closed
    // rather than leaked, and the caller always gets -1.
    auto fail = [&](int fd, const std::string& why) {
        if (fd >= 0) ::close(fd);
        error = "cannot read '" + path + "': " + why;
        return -1;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(fd, std::strerror(errno));
    struct stat st {};
    // The check uses fstat on the descriptor rather than stat on the path, so the file that was
    // checked is the same one that is returned.
    if (::fstat(fd, &st) != 0) return fail(fd, std::strerror(errno));
    // A directory gets the system's own EISDIR text ("Is a directory") instead of the kind-name
    // wording used for other kinds.
    if (S_ISDIR(st.st_mode)) return fail(fd, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(fd, std::string("it is ") + FileKindName(st.st_mode) + ", not a file");
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

}  // namespace wh
