#include "apps/files/scratch_folder.h"

#include "apps/files/file_locks.h"
#include "apps/files/temp_names.h"
#include "common/ending_signals.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {
namespace {

namespace fs = std::filesystem;

// The lock file, under a name that no scratch output takes (Records refuses it).
constexpr char kLockName[] = ".wildhold.lock";
constexpr std::size_t kRandomChars = 6;
// More than any run lists; a larger lock file is not one of ours.
constexpr std::size_t kMaxLockText = 64 << 10;

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The names in the folder open as `dir`, "." and ".." left out; false when it cannot
// be read whole.
bool Entries(int dir, std::vector<std::string>& names) {
    const int fd = ::dup(dir);
    DIR* const listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    errno = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(listing);
    return whole;
}

// The lock file's text, or false when it cannot be read or is too long to be ours.
bool LockText(int fd, std::string& text) {
    text.resize(kMaxLockText + 1);
    std::size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::pread(fd, text.data() + got, text.size() - got,
                                                      static_cast<off_t>(got))) != 0;) {
        if (n < 0 && errno != EINTR) return false;
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return got <= kMaxLockText;
}

// Removes the folder `name` of `parent` when a dead run of this user left it (as the
// header tells); keeps it otherwise.
void RemoveIfDead(int parent, const std::string& name) {
    const int dir = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat folder {}, lock {};
    int lockFd = -1;
    std::string text;
    std::vector<std::string> entries;
    const bool dead = ::fstat(dir, &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
                      (folder.st_mode & 07777) == 0700 &&
                      ::fstatat(dir, kLockName, &lock, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(lock.st_mode) &&
                      (lockFd = LockUnheld(dir, kLockName, lock)) >= 0 && LockText(lockFd, text) &&
                      Entries(dir, entries) && HoldsOnlyRunFiles(entries, text) &&
                      std::all_of(entries.begin(), entries.end(), [dir](const std::string& entry) {
                          struct stat st {};
                          return ::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
                      });
    if (dead) {
        for (const std::string& entry : entries)
            if (entry != kLockName) ::unlinkat(dir, entry.c_str(), 0);
        // The lock file last, under its lock: a run that locks it only now, having just
        // made it, sees it unlinked and makes another folder.
        ::unlinkat(dir, kLockName, 0);
        struct stat now {};
        if (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, folder))
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    if (lockFd >= 0) ::close(lockFd);
    ::close(dir);
}

}  // namespace

std::unique_ptr<ScratchFolder> ScratchFolder::Make(const std::string& parent, const std::string& prefix,
                                                   std::string& error) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(parent, ec);
    const std::string pattern = ((ec ? fs::path(parent) : absolute) / (prefix + "XXXXXX")).string();
    auto removed = std::make_unique<RemovedOnSignal>(2);
    // A sweep may take a folder between its lock file's making and its locking; the
    // next name is as good.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string made = pattern;
        // No signal comes between the making and the registering.
        const EndingSignalsBlocked held;
        if (::mkdtemp(made.data()) == nullptr) break;
        // Until it holds a lock file, a sweep leaves the folder alone.
        const std::string lockPath = made + "/" + kLockName;
        const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lockFd < 0) {
            const int err = errno;
            ::rmdir(made.c_str());
            errno = err;
            break;
        }
        if (!LockNewFile(lockFd)) {
            ::close(lockFd);
            errno = EEXIST;
            continue;
        }
        removed->Add(lockPath);
        removed->AddFolder(made);
        return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(made), lockFd, std::move(removed)));
    }
    error = "cannot make the private folder '" + pattern + "' for the run's scratch outputs: " + std::strerror(errno);
    return nullptr;
}

ScratchFolder::ScratchFolder(std::string path, int lockFd, std::unique_ptr<RemovedOnSignal> removed)
    : path_(std::move(path)), lockFd_(lockFd), removed_(std::move(removed)) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    ::close(lockFd_);
}

void ScratchFolder::Records(const std::string& name) {
    assert(name != kLockName && name.find_first_of("/\n") == std::string::npos && "a file name of the folder");
    // A line cut short by the run's death lists nothing: a sweep then keeps the folder.
    const std::string line = name + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(lockFd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void RemoveDeadScratchFolders(const std::string& parent, const std::string& prefix) {
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::vector<std::string> names;
    Entries(dir, names);
    for (const std::string& name : names)
        if (IsScratchFolderName(name, prefix)) RemoveIfDead(dir, name);
    ::close(dir);
}

bool IsScratchFolderName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kRandomChars && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), IsLetterOrDigit);
}

bool HoldsOnlyRunFiles(const std::vector<std::string>& entries, std::string_view lockText) {
    std::vector<std::string> listed;
    for (std::size_t end; (end = lockText.find('\n')) != std::string_view::npos; lockText.remove_prefix(end + 1))
        listed.emplace_back(lockText.substr(0, end));
    return std::all_of(entries.begin(), entries.end(), [&listed](const std::string& entry) {
        return entry == kLockName || std::any_of(listed.begin(), listed.end(), [&entry](const std::string& name) {
                   return !name.empty() && (entry == name || IsTempName(entry, name));
               });
    });
}

}  // namespace wh::app
