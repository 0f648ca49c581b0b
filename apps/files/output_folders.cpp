#include "apps/files/output_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {
namespace {

int OpenFolder(const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Waits for the lock on the open folder `fd`, saying so once past `sayAfter`. Tried
// without waiting first, then every few milliseconds until then, so that the note
// comes without a thread or a timer signal; then a plain wait. An ending signal ends
// either wait as it ends the process.
void LockFolder(int fd, const std::string& dir, const std::function<void(const std::string&)>& waiting,
                std::chrono::milliseconds sayAfter) {
    const auto deadline = std::chrono::steady_clock::now() + sayAfter;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (waiting) waiting("waiting for the folder '" + dir + "': another run is writing there");
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string OutputFolder(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

OutputFolders::OutputFolders(const std::vector<std::string>& targets,
                             const std::function<void(const std::string& note)>& waiting,
                             std::chrono::milliseconds sayAfter) {
    struct Folder {
        dev_t dev;
        ino_t ino;
        int fd;
        std::string dir;
    };
    std::vector<Folder> folders;
    folders.reserve(targets.size());
    fds_.reserve(targets.size());
    // Memory may run out on the way (a folder's name, the note of a wait): no folder
    // stays open, nor locked, to hold up every later write of this process.
    try {
        for (const std::string& target : targets) {
            std::string dir = OutputFolder(target);
            const int fd = OpenFolder(dir);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) != 0 ||
                std::any_of(folders.begin(), folders.end(),
                            [&st](const Folder& f) { return f.dev == st.st_dev && f.ino == st.st_ino; })) {
                ::close(fd);
                continue;
            }
            folders.push_back({st.st_dev, st.st_ino, fd, std::move(dir)});
        }
        std::sort(folders.begin(), folders.end(),
                  [](const Folder& a, const Folder& b) { return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino); });
        for (const Folder& f : folders) {
            fds_.push_back(f.fd);
            LockFolder(f.fd, f.dir, waiting, sayAfter);
        }
    } catch (...) {
        for (const Folder& f : folders) ::close(f.fd);
        throw;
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

std::vector<std::string> UnlockableFolders(const std::vector<std::string>& targets) {
    std::vector<std::string> notes, seen;
    for (const std::string& target : targets) {
        const std::string dir = OutputFolder(target);
        // One note for a folder under any name.
        struct stat st {};
        const std::string key = ::stat(dir.c_str(), &st) == 0
                                    ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                    : dir;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        std::string why;
        const int fd = OpenFolder(dir);
        if (fd < 0) {
            why = std::string("cannot open the folder: ") + std::strerror(errno) +
                  "; write them into a folder you can read, or run one at a time";
        } else {
            // Held by another run is lockable; taken here, it goes again at once.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != EWOULDBLOCK)
                why = std::string("cannot lock the folder: ") + std::strerror(errno) +
                      "; write them into a folder whose file system takes locks, or run one at a time";
            ::close(fd);
        }
        if (!why.empty())
            notes.push_back("the outputs in '" + dir + "' cannot be locked against another run writing them at once: " +
                            why);
    }
    return notes;
}

}  // namespace wh::app
