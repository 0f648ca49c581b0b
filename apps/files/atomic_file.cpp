#include "apps/files/atomic_file.h"

#include "apps/files/file_locks.h"
#include "apps/files/output_folders.h"
#include "apps/files/removed_on_signal.h"
#include "apps/files/rename_set.h"
#include "apps/files/replace_rights.h"
#include "apps/files/temp_names.h"
#include "common/ending_signals.h"
#include "common/regular_file.h"

#include <cerrno>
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
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {
namespace {

namespace fs = std::filesystem;

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " '" + path + "': " + std::strerror(err);
}

// The file a write to `path` replaces or creates: path itself, or for a symbolic link
// to a regular file the file it leads to. False with an error for anything else, and
// for a file whose temporaries would not fit the system's limits.
bool ResolveOutput(const std::string& path, std::string& target, std::string& error) {
    if (path.empty()) {
        error = "empty output path";
        return false;
    }
    // A name whose folder is missing, or is a file, is as new as one that is not there.
    auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        if (!missing()) {
            error = SystemError("cannot write", path, errno);
            return false;
        }
        own.st_mode = 0;
    }
    target = path;
    if (S_ISLNK(own.st_mode)) {
        struct stat led {};
        if (::stat(path.c_str(), &led) != 0) {
            error = missing() ? "output '" + path + "' is a symbolic link to nothing"
                              : SystemError("cannot write", path, errno);
            return false;
        }
        if (!S_ISREG(led.st_mode)) {
            error = "output '" + path + "' is a symbolic link to " + FileKindName(led.st_mode);
            return false;
        }
        std::error_code ec;
        target = fs::canonical(path, ec).string();
        if (ec) {
            error = "cannot write '" + path + "': " + ec.message();
            return false;
        }
    } else {
        if (own.st_mode != 0 && !S_ISREG(own.st_mode)) {
            error = "output '" + path + "' is " + FileKindName(own.st_mode);
            return false;
        }
        std::error_code ec;
        const std::string dir = OutputFolder(target);
        if (!fs::is_directory(dir, ec)) {
            error = "cannot write '" + path + "': there is no directory '" + dir + "'";
            return false;
        }
    }
    if (const std::string tooLong = TempTooLong(target); !tooLong.empty()) {
        error = "cannot write '" + path + "': " + tooLong;
        return false;
    }
    return true;
}

// Creates a new temporary for `target` (never through an existing file or link),
// locked so that no other run's sweep takes it for a dead run's while the descriptor
// stays open, and has an ending signal remove it from then on. -1 with errno set on
// failure.
int CreateTemp(const std::string& target, RemovedOnSignal& removed, std::string& temp) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        temp = TempPathFor(target);
        std::string registered = temp;  // copied before the file exists: the registering allocates nothing
        // No signal comes between the making and the registering.
        const EndingSignalsBlocked held;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return -1;
        if (fd < 0) continue;
        if (LockNewFile(fd)) {
            removed.Add(std::move(registered));
            return fd;
        }
        ::unlink(temp.c_str());
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The descriptors of a write's temporaries, open (and so locked) until the write is
// over: renamed into place, or removed.
class OpenTemps {
public:
    explicit OpenTemps(std::size_t count) { fds_.reserve(count); }
    ~OpenTemps() {
        for (const int fd : fds_) ::close(fd);
    }
    OpenTemps(const OpenTemps&) = delete;
    OpenTemps& operator=(const OpenTemps&) = delete;
    void Add(int fd) { fds_.push_back(fd); }

private:
    std::vector<int> fds_;
};

// Over the file size limit (ulimit -f) a write then fails with EFBIG, and the run says
// so and removes its temporaries, instead of being ended by SIGXFSZ.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        set_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (set_) ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool set_ = false;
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

// Gives the temporary the mode of the file it replaces, and its owner where this
// process may; a new file keeps the mode the process makes files with.
int TakeOverMode(int fd, const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return 0;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only the owner may be given away; not being allowed to is no error.
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// outOfMemory: set when the write failed because the file's maker ran out of memory.
bool WriteTemp(const std::string& target, const FileContents& file, RemovedOnSignal& removed, OpenTemps& open,
               std::string& temp, struct stat& written, std::string& error, bool& outOfMemory) {
    const int fd = CreateTemp(target, removed, temp);
    if (fd < 0) {
        temp.clear();
        error = SystemError("cannot write", file.path, errno);
        return false;
    }
    open.Add(fd);
    TempWriter writer(fd);
    std::string failure;
    bool memory = false;
    int err = TakeOverMode(fd, target);
    try {
        if (err == 0 && file.stream) file.stream([&](std::string_view piece) { return writer.Put(piece); });
        else if (err == 0) writer.Put(file.text);
    } catch (const std::bad_alloc&) {
        failure = "cannot write '" + file.path + "': out of memory";
        memory = true;
    } catch (const std::exception& e) {
        failure = "cannot write '" + file.path + "': " + e.what();
    }
    if (err == 0) err = writer.Error();
    if (err == 0 && failure.empty() && ::fsync(fd) != 0) err = errno;
    if (err == 0 && failure.empty() && ::fstat(fd, &written) != 0) err = errno;
    if (err != 0 || !failure.empty()) {
        error = err != 0 ? SystemError("cannot write", file.path, err) : failure;
        outOfMemory = err == 0 && memory;
        return false;
    }
    return true;
}

// Removes the temporaries written so far. One that cannot be removed is named in
// `error` (when given).
void RemoveTemps(const std::vector<RenamedOutput>& outputs, std::string* error) {
    for (const RenamedOutput& o : outputs)
        if (!o.temp.empty() && ::unlink(o.temp.c_str()) != 0 && errno != ENOENT && error != nullptr)
            AppendTempNotRemoved(*error, o, errno);
}

// Writes every file to its temporary, then renames the set into place holding the
// outputs' folders: WriteFilesAtomically, once the outputs are resolved to `targets`.
bool WriteAndRename(const std::vector<FileContents>& files, const std::vector<std::string>& targets,
                    std::vector<RenamedOutput>& outputs, RemovedOnSignal& removed, OpenTemps& open, std::string& error,
                    const FileNote& note, bool* outOfMemory) {
    // A signal whose earlier handler let the process go on has taken the temporaries.
    const std::size_t signalsBefore = RemovedOnSignal::SignalsTaken();
    auto interrupted = [&] { return RemovedOnSignal::SignalsTaken() != signalsBefore; };
    const char* const kInterrupted = "interrupted while writing '";
    for (std::size_t i = 0; i < files.size(); ++i) {
        RenamedOutput& o = outputs[i];
        o.path = files[i].path;
        o.target = targets[i];
        bool memory = false;
        if (!WriteTemp(o.target, files[i], removed, open, o.temp, o.written, error, memory) || interrupted()) {
            if (interrupted()) error = kInterrupted + files[i].path + "': nothing was replaced";
            else if (memory && outOfMemory != nullptr) *outOfMemory = true;
            RemoveTemps(outputs, &error);
            return false;
        }
    }
    // Another run renaming into the same folders finishes first; this one's set then
    // lands whole after it.
    const OutputFolders folders(targets, note);
    // A signal now waits for the last rename, or for the putting back: the files land
    // together or not at all.
    const EndingSignalsBlocked held;
    if (interrupted()) {
        error = kInterrupted + files.back().path + "': nothing was replaced";
        RemoveTemps(outputs, &error);
        return false;
    }
    // From the first exchange on, a temporary's name may hold an old file, which the
    // renames remove or put back themselves.
    removed.Forget();
    const bool renamed = RenameSetIntoPlace(outputs, error, note);
    folders.Sync();
    return renamed;
}

}  // namespace

std::string WrittenPath(const std::string& path) {
    std::string target, error;
    return ResolveOutput(path, target, error) ? target : path;
}

bool CheckOutputPath(const std::string& path, std::string& error, const std::vector<std::string>& kept) {
    std::string target;
    if (!ResolveOutput(path, target, error)) return false;
    if (std::string refusal = ReplaceRefusal(path, target); !refusal.empty()) {
        error = std::move(refusal);
        return false;
    }
    RemoveStaleTemporaries(target, kept);
    // Whether the directory takes a new file is known only by making one.
    RemovedOnSignal removed(1);
    std::string temp;
    const int fd = CreateTemp(target, removed, temp);
    if (fd < 0) {
        error = SystemError("cannot write", path, errno);
        return false;
    }
    ::unlink(temp.c_str());
    ::close(fd);
    return true;
}

bool WriteFilesAtomically(const std::vector<FileContents>& files, std::string& error, const FileNote& note,
                          bool* outOfMemory) {
    // One write at a time in a process; another process waits for the folders below.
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
    const FileSizeSignalIgnored sizeLimit;
    RemovedOnSignal removed(files.size());
    OpenTemps open(files.size());
    std::vector<RenamedOutput> outputs(files.size());
    try {
        return WriteAndRename(files, targets, outputs, removed, open, error, note, outOfMemory);
    } catch (...) {
        // Thrown before any rename (RenameSetIntoPlace throws only before its first):
        // every temporary is still one.
        RemoveTemps(outputs, nullptr);
        throw;
    }
}

}  // namespace wh::app
