#include "apps/files/rename_set.h"

#include "apps/files/atomic_file_test_control.h"
#include "apps/files/file_locks.h"
#include "apps/files/output_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wh::app {
namespace {

std::function<void(std::size_t)>& BeforeRename() {
    static std::function<void(std::size_t)> hook;
    return hook;
}

std::function<int(std::size_t, bool)>& RenameError() {
    static std::function<int(std::size_t, bool)> error;
    return error;
}

bool& NoExchange() {
    static bool none = false;
    return none;
}

// The error a test makes the rename of output i (or, `puttingBack`, its putting back)
// fail with; 0 lets it run.
int InjectedError(std::size_t i, bool puttingBack) { return RenameError() ? RenameError()(i, puttingBack) : 0; }

int Rename2(const std::string& from, const std::string& to, unsigned flags) {
    if (flags != 0 && NoExchange()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// What renameat2 fails with where the file system (or the kernel, or a seccomp
// filter) has no exchange, nor a rename that must not replace.
bool NoFlagsHere(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

bool IsAt(const std::string& path, const struct stat& file) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && SameInode(now, file);
}

enum class Placed {
    No,
    New,        // a new name: putting back removes it
    Exchanged,  // the old file is under the temporary's name
    Replaced,   // renamed over where the file system cannot exchange: no way back
};

// An output as the renames leave it.
struct Landing {
    Placed placed = Placed::No;
    // Holds the lock on the exchanged-out old file while it waits under the
    // temporary's name: see LockOld.
    int oldLock = -1;
};

// Locks the old file about to leave `target` (as lstat saw it, `old`), taken before
// the exchange so that it is locked from the moment it carries a temporary's name. A
// run in another pid namespace sweeping this folder takes an unlocked temporary of a
// process id that names nothing there for a dead run's and removes it (temp_names.h);
// the old file must outlive the renames, to be put back should one fail. -1 where it
// cannot be opened (a file this user may replace but not read) or someone else holds
// its lock: a sweep cannot take it then either, unless it may open what this user may
// not.
int LockOld(const std::string& target, const struct stat& old) {
    return S_ISREG(old.st_mode) ? LockUnheld(AT_FDCWD, target, old) : -1;
}

// Puts output `o`'s temporary in its place. False with errno set when it cannot;
// `landing` says what was done all the same (an exchange that brought out a folder is
// placed, to be put back).
bool Place(const RenamedOutput& o, Landing& landing, bool& cannotExchange) {
    int err = EAGAIN;
    // A file may come or go at the name meanwhile: a few tries, each taking what is there.
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat old {};
        if (::lstat(o.target.c_str(), &old) != 0) {
            if (errno != ENOENT) return false;
            // A new name: never over a file that came meanwhile, which putting back
            // would then remove.
            if (Rename2(o.temp, o.target, RENAME_NOREPLACE) == 0) {
                landing.placed = Placed::New;
                return true;
            }
            err = errno;
            if (err == EEXIST) continue;
            if (!NoFlagsHere(err)) break;
            if (std::rename(o.temp.c_str(), o.target.c_str()) != 0) return false;
            landing.placed = Placed::New;
            return true;
        }
        // As a plain rename would, a folder is not replaced by a file.
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return false;
        }
        const int lock = LockOld(o.target, old);
        if (Rename2(o.temp, o.target, RENAME_EXCHANGE) == 0) {
            landing = {Placed::Exchanged, lock};
            struct stat out {};
            if (::lstat(o.temp.c_str(), &out) == 0 && S_ISDIR(out.st_mode)) {
                // A folder took the file's place before the exchange: it goes back.
                errno = EISDIR;
                return false;
            }
            if (lock < 0 || !IsAt(o.temp, old)) {
                // Another file than the one locked came out: locked now.
                if (lock >= 0) ::close(lock);
                landing.oldLock = LockOld(o.temp, out);
            }
            return true;
        }
        err = errno;
        if (lock >= 0) ::close(lock);
        if (err == ENOENT) continue;  // the old file went meanwhile
        if (!NoFlagsHere(err)) break;
        cannotExchange = true;
        if (std::rename(o.temp.c_str(), o.target.c_str()) != 0) return false;
        landing.placed = Placed::Replaced;
        return true;
    }
    errno = err;
    return false;
}

// Puts back what placing output `o` did. Empty when done, else why not.
std::string PutBack(const RenamedOutput& o, std::size_t i, Landing& landing) {
    const Placed placed = std::exchange(landing.placed, Placed::No);
    if (placed == Placed::New) {
        // Only the file this write made: another that took its place since is not ours.
        if (!IsAt(o.target, o.written)) return {};
        if (const int err = InjectedError(i, true); err != 0) return std::strerror(err);
        return ::unlink(o.target.c_str()) == 0 ? "" : std::strerror(errno);
    }
    if (placed != Placed::Exchanged) return {};
    std::string failure;
    // The new file must still be in the place: exchanging back anything else would
    // take that file away in its stead.
    if (!IsAt(o.target, o.written)) failure = "another file has taken its place";
    else if (const int err = InjectedError(i, true); err != 0) failure = std::strerror(err);
    else if (Rename2(o.temp, o.target, RENAME_EXCHANGE) != 0) failure = std::strerror(errno);
    if (failure.empty() && IsAt(o.temp, o.written)) ::unlink(o.temp.c_str());
    return failure;
}

std::string Quoted(const std::vector<std::string>& paths) {
    std::string out;
    for (std::size_t i = 0; i < paths.size(); ++i) out += (i > 0 ? ", '" : "'") + paths[i] + "'";
    return out;
}

}  // namespace

bool RenameSetIntoPlace(const std::vector<RenamedOutput>& outputs, std::string& error, const FileNote& note) {
    std::vector<Landing> landings(outputs.size());
    std::vector<std::string> saidFolders;
    std::size_t failed = outputs.size();
    int failedErr = 0;
    for (std::size_t i = 0; i < outputs.size() && failed == outputs.size(); ++i) {
        if (BeforeRename()) BeforeRename()(i);
        bool cannotExchange = false;
        const int injected = InjectedError(i, false);
        if (injected != 0) errno = injected;
        if (injected != 0 || !Place(outputs[i], landings[i], cannotExchange)) {
            failed = i;
            failedErr = errno;
            break;
        }
        const std::string folder = OutputFolder(outputs[i].target);
        // Only a later rename's failure would leave this file replaced.
        if (cannotExchange && i + 1 < outputs.size() && note &&
            std::find(saidFolders.begin(), saidFolders.end(), folder) == saidFolders.end()) {
            saidFolders.push_back(folder);
            note("the file system of '" + folder +
                 "' cannot exchange two files, so should a later rename fail, what was replaced there stays "
                 "replaced; write to another file system to have a failed run put every old file back");
        }
    }
    if (failed == outputs.size()) {
        // The whole set is in place: the old files go.
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (landings[i].placed == Placed::Exchanged) ::unlink(outputs[i].temp.c_str());
            if (landings[i].oldLock >= 0) ::close(landings[i].oldLock);
        }
        return true;
    }
    // Put back in the reverse order, the failed output first where its exchange brought
    // out a folder.
    std::vector<std::string> replaced, notPutBack;
    for (std::size_t i = outputs.size(); i-- > 0;) {
        const RenamedOutput& o = outputs[i];
        if (landings[i].placed == Placed::No) {
            ::unlink(o.temp.c_str());  // still the temporary as written
        } else if (landings[i].placed == Placed::Replaced) {
            replaced.insert(replaced.begin(), o.path);
        } else {
            const bool wasNew = landings[i].placed == Placed::New;
            const std::string why = PutBack(o, i, landings[i]);
            // Its old file stays under the temporary's name, which no signal removes.
            if (!why.empty())
                notPutBack.insert(notPutBack.begin(),
                                  wasNew ? "the new '" + o.path + "' could not be removed (" + why + ")"
                                         : "'" + o.path + "' could not be put back (" + why + "): its old file is '" +
                                               o.temp + "'; rename it back before another run writes there");
        }
        if (landings[i].oldLock >= 0) ::close(landings[i].oldLock);
    }
    error = "cannot replace '" + outputs[failed].path + "': " + std::strerror(failedErr);
    if (replaced.empty() && notPutBack.empty()) {
        error += "; nothing was replaced";
        return false;
    }
    if (!replaced.empty())
        error += "; already replaced, as their file system cannot exchange two files to keep the old ones: " +
                 Quoted(replaced);
    for (const std::string& each : notPutBack) error += "; " + each;
    error += "; the others are as they were";
    return false;
}

namespace testcontrol {

void SetBeforeRename(std::function<void(std::size_t i)> hook) { BeforeRename() = std::move(hook); }

void SetRenameError(std::function<int(std::size_t i, bool puttingBack)> error) { RenameError() = std::move(error); }

void SetNoExchange(bool none) { NoExchange() = none; }

}  // namespace testcontrol
}  // namespace wh::app
