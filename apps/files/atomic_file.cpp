#include "apps/files/atomic_file.h"

#include "apps/files/atomic_file_test_control.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace wh::app {
namespace {

namespace fs = std::filesystem;

std::function<void(std::size_t)>& BeforeRename() {
    static std::function<void(std::size_t)> hook;
    return hook;
}

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " '" + path + "': " + std::strerror(err);
}

std::string TempSuffix() { return ".tmp" + std::to_string(static_cast<long>(::getpid())); }

const char* KindName(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a directory";
        case fs::file_type::fifo: return "a FIFO (named pipe)";
        case fs::file_type::character: return "a character device";
        case fs::file_type::block: return "a block device";
        case fs::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

// The file a write to `path` replaces or creates: path itself, or for a symbolic link
// to a regular file the file it leads to. False with an error for anything else.
bool ResolveOutput(const std::string& path, std::string& target, std::string& error) {
    if (path.empty()) {
        error = "empty output path";
        return false;
    }
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec && own.type() != fs::file_type::not_found) {
        error = "cannot write '" + path + "': " + ec.message();
        return false;
    }
    target = path;
    if (own.type() == fs::file_type::symlink) {
        const fs::file_status led = fs::status(path, ec);
        if (led.type() == fs::file_type::not_found) {
            error = "output '" + path + "' is a symbolic link to nothing";
            return false;
        }
        if (ec) {
            error = "cannot write '" + path + "': " + ec.message();
            return false;
        }
        if (led.type() != fs::file_type::regular) {
            const std::string kind = KindName(led.type());
            error = "output '" + path + "' is a symbolic link to " +
                    (kind.starts_with("not ") ? "something that is " + kind : kind);
            return false;
        }
        target = fs::canonical(path, ec).string();
        if (ec) {
            error = "cannot write '" + path + "': " + ec.message();
            return false;
        }
        return true;
    }
    if (own.type() != fs::file_type::not_found && own.type() != fs::file_type::regular) {
        error = "output '" + path + "' is " + KindName(own.type());
        return false;
    }
    const fs::path dir = fs::path(target).parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        error = "cannot write '" + path + "': there is no directory '" + dir.string() + "'";
        return false;
    }
    return true;
}

// Creates `temp` for writing, never through an existing file or link; a stale
// temporary of an earlier process with this process's id is removed once and the
// open retried. -1 with errno set on failure.
int CreateTemp(const std::string& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd;
}

// Removes temporaries "<name>.tmp<pid>" beside `target` whose process no longer runs.
void RemoveStaleTemporaries(const std::string& target) {
    const fs::path path(target);
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = path.filename().string() + ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        int pid = 0;
        const auto [ptr, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (digits.empty() || err != std::errc{} || ptr != digits.data() + digits.size() || pid <= 0) continue;
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::regular) ::unlink(it->path().c_str());
    }
}

// ---- Temporaries removed when a signal ends the process ---------------------------------

// Read by the signal handler: the names are published before the count that covers them.
std::atomic<const char* const*> gTempNames{nullptr};
std::atomic<std::size_t> gTempCount{0};
volatile std::sig_atomic_t gInterrupted = 0;
// While set, the renames are under way: a signal waits for the last of them, so that
// the files land together, and is raised again after it (gDeferredSignal).
volatile std::sig_atomic_t gRenaming = 0;
volatile std::sig_atomic_t gDeferredSignal = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM};
struct sigaction gPreviousActions[std::size(kCleanupSignals)];

extern "C" void RemoveTemporariesOnSignal(int sig) {
    if (gRenaming) {
        gDeferredSignal = sig;
        return;
    }
    gInterrupted = 1;
    const std::size_t count = gTempCount.load(std::memory_order_acquire);
    const char* const* names = gTempNames.load(std::memory_order_acquire);
    for (std::size_t i = 0; names != nullptr && i < count; ++i) ::unlink(names[i]);
    // Then the signal does what it did before: by default, it ends the process.
    for (std::size_t s = 0; s < std::size(kCleanupSignals); ++s)
        if (kCleanupSignals[s] == sig) ::sigaction(sig, &gPreviousActions[s], nullptr);
    ::raise(sig);
}

// Holds the handler for SIGINT and SIGTERM (unless the process ignores them) while
// the named temporaries may exist.
class InterruptCleanup {
public:
    explicit InterruptCleanup(const std::vector<std::string>& temps) {
        names_.reserve(temps.size());
        for (const std::string& t : temps) names_.push_back(t.c_str());
        gTempNames.store(names_.data(), std::memory_order_release);
        gTempCount.store(names_.size(), std::memory_order_release);
        for (std::size_t s = 0; s < std::size(kCleanupSignals); ++s) {
            struct sigaction action {};
            action.sa_handler = RemoveTemporariesOnSignal;
            sigemptyset(&action.sa_mask);
            struct sigaction previous {};
            if (::sigaction(kCleanupSignals[s], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
            gPreviousActions[s] = previous;
            installed_[s] = ::sigaction(kCleanupSignals[s], &action, nullptr) == 0;
        }
    }
    ~InterruptCleanup() {
        for (std::size_t s = 0; s < std::size(kCleanupSignals); ++s)
            if (installed_[s]) ::sigaction(kCleanupSignals[s], &gPreviousActions[s], nullptr);
        gTempCount.store(0, std::memory_order_release);
        gTempNames.store(nullptr, std::memory_order_release);
    }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // Ends the renames; a signal that came meanwhile now does what it did before.
    void EndRenames() {
        gRenaming = 0;
        const int sig = gDeferredSignal;
        if (sig == 0) return;
        gDeferredSignal = 0;
        for (std::size_t s = 0; s < std::size(kCleanupSignals); ++s)
            if (kCleanupSignals[s] == sig && installed_[s]) {
                ::sigaction(sig, &gPreviousActions[s], nullptr);
                installed_[s] = false;
            }
        ::raise(sig);
    }

private:
    std::vector<const char*> names_;
    bool installed_[std::size(kCleanupSignals)] = {};
};

// The open temporary: pieces appended in order, the first error kept. Every few
// megabytes it asks the system to start writing what it has to disk, so the flush at
// the end waits only for the last stretch of a large file.
class TempWriter {
public:
    explicit TempWriter(int fd) : fd_(fd) {}

    bool Put(std::string_view piece) {
        for (std::size_t done = 0; done < piece.size() && err_ == 0;) {
            const ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR) err_ = errno;
            else if (n == 0) err_ = EIO;
        }
        written_ += piece.size();
        if (err_ == 0 && written_ - started_ >= kWritebackStep) {
            // Only a hint: a system that refuses it still flushes everything below.
            ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
        return err_ == 0;
    }
    int Error() const { return err_; }

private:
    static constexpr std::size_t kWritebackStep = std::size_t{16} << 20;
    int fd_;
    int err_ = 0;
    std::size_t written_ = 0, started_ = 0;
};

bool WriteTemp(const std::string& temp, const FileContents& file, std::string& error) {
    const int fd = CreateTemp(temp);
    if (fd < 0) {
        error = SystemError("cannot write", file.path, errno);
        return false;
    }
    TempWriter writer(fd);
    std::string failure;
    try {
        if (file.stream) file.stream([&](std::string_view piece) { return writer.Put(piece); });
        else writer.Put(file.text);
    } catch (const std::bad_alloc&) {
        failure = "cannot write '" + file.path + "': out of memory";
    } catch (const std::exception& e) {
        failure = "cannot write '" + file.path + "': " + e.what();
    }
    int err = writer.Error();
    if (err == 0 && failure.empty() && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0 || !failure.empty()) {
        error = err != 0 ? SystemError("cannot write", file.path, err) : failure;
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string Listed(const std::vector<FileContents>& files, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i > 0 ? ", '" : "'") + files[i].path + "'";
    return out;
}

}  // namespace

bool CheckOutputPath(const std::string& path, std::string& error) {
    std::string target;
    if (!ResolveOutput(path, target, error)) return false;
    RemoveStaleTemporaries(target);
    // Whether the directory takes a new file is known only by making one.
    const std::string temp = target + TempSuffix();
    const int fd = CreateTemp(temp);
    if (fd < 0) {
        error = SystemError("cannot write", path, errno);
        return false;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
}

bool WriteFilesAtomically(const std::vector<FileContents>& files, std::string& error) {
    // One write at a time: the signal handler knows the temporaries of one.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);

    std::vector<std::string> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!ResolveOutput(files[i].path, targets[i], error)) return false;
        for (std::size_t j = 0; j < i; ++j) {
            std::error_code ec;
            if (targets[j] == targets[i] || fs::equivalent(targets[j], targets[i], ec)) {
                error = "'" + files[j].path + "' and '" + files[i].path + "' are the same file";
                return false;
            }
        }
    }
    std::vector<std::string> temps;
    temps.reserve(files.size());
    for (const std::string& target : targets) temps.push_back(target + TempSuffix());

    gInterrupted = 0;
    gDeferredSignal = 0;
    InterruptCleanup cleanup(temps);
    auto dropTemps = [&](std::size_t from) {
        for (std::size_t i = from; i < temps.size(); ++i) ::unlink(temps[i].c_str());
    };
    // A signal whose earlier handler let the process go on has taken the temporaries.
    const char* const kInterrupted = "interrupted while writing '";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!WriteTemp(temps[i], files[i], error) || gInterrupted) {
            if (gInterrupted) error = kInterrupted + files[i].path + "': nothing was replaced";
            dropTemps(0);
            return false;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (BeforeRename()) BeforeRename()(i);
        // Once the first file is replaced, the others follow it before a signal acts.
        if (i == 0 && !gInterrupted) gRenaming = 1;
        if (gInterrupted || std::rename(temps[i].c_str(), targets[i].c_str()) != 0) {
            error = gInterrupted ? kInterrupted + files[i].path + "'" : SystemError("cannot replace", files[i].path, errno);
            if (i > 0) error += "; already replaced: " + Listed(files, i) + "; the others are as they were";
            dropTemps(i);
            cleanup.EndRenames();
            return false;
        }
    }
    cleanup.EndRenames();
    return true;
}

namespace testcontrol {

void SetBeforeRename(std::function<void(std::size_t i)> hook) { BeforeRename() = std::move(hook); }

}  // namespace testcontrol
}  // namespace wh::app
