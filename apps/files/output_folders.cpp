#include "apps/files/output_folders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {

OutputFolders::OutputFolders(const std::vector<std::string>& targets) {
    struct Folder {
        dev_t dev;
        ino_t ino;
        int fd;
    };
    std::vector<Folder> folders;
    for (const std::string& target : targets) {
        const std::filesystem::path dir = std::filesystem::path(target).parent_path();
        const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 ||
            std::any_of(folders.begin(), folders.end(),
                        [&st](const Folder& f) { return f.dev == st.st_dev && f.ino == st.st_ino; })) {
            ::close(fd);
            continue;
        }
        folders.push_back({st.st_dev, st.st_ino, fd});
    }
    std::sort(folders.begin(), folders.end(),
              [](const Folder& a, const Folder& b) { return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino); });
    for (const Folder& f : folders) {
        while (::flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        fds_.push_back(f.fd);
    }
}

OutputFolders::~OutputFolders() {
    for (const int fd : fds_) ::close(fd);
}

void OutputFolders::Sync() const {
    // The files themselves were flushed before the renames; a folder that refuses to be
    // flushed (some file systems do) leaves them in place all the same.
    for (const int fd : fds_) ::fsync(fd);
}

}  // namespace wh::app
