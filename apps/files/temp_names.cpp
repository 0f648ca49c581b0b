#include "apps/files/temp_names.h"

#include "apps/files/file_locks.h"
#include "apps/files/kept_old_files.h"
#include "apps/files/output_folders.h"
#include "common/count_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = ".wildhold-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kRandomChars = 6;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomPart() {
    unsigned char bytes[kRandomChars];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the system's randomness, the clock and a count still differ from call
        // to call; a name that is taken all the same is skipped by the exclusive create.
        static std::atomic<std::uint64_t> count{0};
        std::uint64_t v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(v >> 56);
        }
    }
    std::string part;
    for (const unsigned char b : bytes) part += kAlphabet[b % kAlphabet.size()];
    return part;
}

// ".<name>.wildhold-<pid>-"
std::string Prefix(const std::string& name, long pid) {
    return "." + name + std::string(kProgram) + std::to_string(pid) + "-";
}

// The process id in a temporary's name of `name`, or 0 when it is not exactly one.
long PidOf(std::string_view file, const std::string& name) {
    const std::string head = "." + name + std::string(kProgram);
    if (!file.starts_with(head) || !file.ends_with(kEnd)) return 0;
    std::string_view rest = file.substr(head.size(), file.size() - head.size() - kEnd.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() != dash + 1 + kRandomChars) return 0;
    long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : rest.substr(dash + 1))
        if (kAlphabet.find(c) == std::string_view::npos) return 0;
    return pid > 0 && pid <= INT_MAX ? pid : 0;
}

std::string TempPath(const std::string& target, const std::string& randomPart) {
    const fs::path path(target);
    return (path.parent_path() /
            (Prefix(path.filename().string(), static_cast<long>(::getpid())) + randomPart + std::string(kEnd)))
        .string();
}

}  // namespace

std::string TempPathFor(const std::string& target) { return TempPath(target, RandomPart()); }

bool IsTempName(std::string_view file, const std::string& name) { return PidOf(file, name) != 0; }

std::string TempTooLong(const std::string& target) {
    const std::string temp = TempPath(target, std::string(kRandomChars, 'X'));
    const std::size_t name = fs::path(temp).filename().string().size();
    if (name > NAME_MAX)
        return "the name is too long for its temporary (" + wh::Count(name) + " of " + wh::Count(NAME_MAX) +
               " bytes)";
    if (temp.size() >= PATH_MAX)
        return "the path is too long for its temporary (" + wh::Count(temp.size()) + " of " +
               wh::Count(PATH_MAX - 1) + " bytes)";
    return {};
}

void RemoveStaleTemporaries(const std::string& target, const std::vector<std::string>& keep) {
    std::vector<std::pair<dev_t, ino_t>> kept;
    for (const std::string& path : keep) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) kept.emplace_back(st.st_dev, st.st_ino);
    }
    const std::string name = fs::path(target).filename().string();
    std::error_code ec;
    // A folder it cannot read (a drop folder, mode 0733) it cannot sweep.
    for (fs::directory_iterator it(OutputFolder(target), ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = PidOf(it->path().filename().string(), name);
        if (pid == 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (std::find(kept.begin(), kept.end(), std::pair(st.st_dev, st.st_ino)) != kept.end()) continue;
        // A process id names no process here, but may name a live run in another pid
        // namespace, or on another machine sharing a network folder: its writer holds
        // its lock until the rename. The lock reaches that machine only where the file
        // system's locks do (NFS's do, unless mounted to keep them local).
        const int fd = LockUnheld(AT_FDCWD, it->path().string(), st);
        if (fd < 0) continue;
        // An old file that a failed run could not put back waits there for its user.
        if (!IsMarkedKept(fd))
            ::unlink(it->path().c_str());  // under the lock: a writer locking it only now sees it unlinked
        ::close(fd);
    }
}

}  // namespace wh::app
