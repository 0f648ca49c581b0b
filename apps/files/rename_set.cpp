#include "apps/files/rename_set.h"

#include "apps/files/atomic_file_test_control.h"
#include "apps/files/file_locks.h"
#include "apps/files/kept_old_files.h"
#include "apps/files/output_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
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

// Why a putting back failed where no errno says it.
constexpr int kDisplaced = -1;

// An output as the renames leave it, and what putting it back could not do: kept as
// codes rather than texts, so that neither the putting back nor its report allocates.
struct Landing {
    Placed placed = Placed::No;
    // Holds the lock on the exchanged-out old file while it waits under the
    // temporary's name: see LockOld.
    int oldLock = -1;
    struct stat old {};  // what the exchange brought out under the temporary's name
    int backError = 0;   // why it could not be put back: an errno, or kDisplaced
    KeptSign kept = KeptSign::None;  // how its old file, not put back, is marked
    int tempError = 0;   // why its temporary could not be removed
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
            landing.placed = Placed::Exchanged;
            landing.oldLock = lock;
            if (::lstat(o.temp.c_str(), &landing.old) == 0 && S_ISDIR(landing.old.st_mode)) {
                // A folder took the file's place before the exchange: it goes back.
                errno = EISDIR;
                return false;
            }
            if (lock < 0 || !SameInode(landing.old, old)) {
                // Another file than the one locked came out: locked now.
                if (lock >= 0) ::close(lock);
                landing.oldLock = LockOld(o.temp, landing.old);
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

// Output i's rename with what a test makes of it.
bool PlaceOutput(const RenamedOutput& o, std::size_t i, Landing& landing, bool& cannotExchange) {
    if (BeforeRename()) BeforeRename()(i);
    if (const int injected = InjectedError(i, false); injected != 0) {
        errno = injected;
        return false;
    }
    return Place(o, landing, cannotExchange);
}

void RemoveTemp(const RenamedOutput& o, Landing& landing) {
    if (::unlink(o.temp.c_str()) != 0 && errno != ENOENT) landing.tempError = errno;
}

// Puts back what placing output `o` did, and removes its temporary; `landing` records
// what could not be done. An old file that stays under the temporary's name is marked
// so that no sweep removes it.
void PutBack(const RenamedOutput& o, std::size_t i, Landing& landing) {
    switch (landing.placed) {
    case Placed::No:
        RemoveTemp(o, landing);  // still the temporary as written
        return;
    case Placed::New:
        // Only the file this write made: another that took its place since is not ours.
        if (!IsAt(o.target, o.written)) return;
        if (const int err = InjectedError(i, true); err != 0) landing.backError = err;
        else if (::unlink(o.target.c_str()) != 0) landing.backError = errno;
        return;
    case Placed::Exchanged:
        // The new file must still be in the place: exchanging back anything else would
        // take that file away in its stead.
        if (!IsAt(o.target, o.written)) landing.backError = kDisplaced;
        else if (const int err = InjectedError(i, true); err != 0) landing.backError = err;
        else if (Rename2(o.temp, o.target, RENAME_EXCHANGE) != 0) landing.backError = errno;
        if (landing.backError != 0) landing.kept = MarkKept(landing.oldLock, o.temp, landing.old);
        else if (IsAt(o.temp, o.written)) RemoveTemp(o, landing);  // the new file, back under its name
        return;
    case Placed::Replaced:
        return;
    }
}

// Tells `note` once per folder that the file system of output i's cannot exchange
// two files. A note that cannot be made for want of memory is left unsaid: failing
// the set for it would leave what was replaced there replaced, the rest old.
void TellCannotExchange(const std::vector<std::string>& folders, std::vector<char>& told, std::size_t i,
                        const FileNote& note) {
    for (std::size_t j = 0; j < i; ++j)
        if (told[j] != 0 && folders[j] == folders[i]) return;
    told[i] = 1;
    try {
        note("the file system of '" + folders[i] +
             "' cannot exchange two files, so should a later rename fail, what was replaced there stays "
             "replaced; write to another file system to have a failed run put every old file back");
    } catch (...) {
    }
}

// The set is in place: the old files go. One that cannot be removed is named to
// `note` (unless memory runs out for it: its lock goes, and a later sweep takes it).
void RemoveOldFiles(const std::vector<RenamedOutput>& outputs, std::vector<Landing>& landings, const FileNote& note) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Landing& landing = landings[i];
        if (landing.placed == Placed::Exchanged) RemoveTemp(outputs[i], landing);
        if (landing.oldLock >= 0) ::close(landing.oldLock);
    }
    if (!note) return;
    try {
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (landings[i].tempError != 0)
                note("the old file of '" + outputs[i].path + "' could not be removed (" +
                     std::strerror(landings[i].tempError) + "); it is left as '" + outputs[i].temp + "'");
    } catch (...) {
    }
}

// Longer texts of an errno are cut to this, so that the report fits the room it was
// given before the renames.
constexpr std::size_t kWhyMax = 100;
// The report's words for an output, beside its path, its temporary's and three errnos.
constexpr std::size_t kWordsPerOutput = 400;

std::size_t ReportRoom(const std::vector<RenamedOutput>& outputs) {
    std::size_t room = kWordsPerOutput;
    for (const RenamedOutput& o : outputs)
        room += 3 * o.path.size() + 2 * o.temp.size() + 3 * kWhyMax + kWordsPerOutput;
    return room;
}

void AppendWhy(std::string& error, int err) {
    error.append(err == kDisplaced ? std::string_view("another file has taken its place")
                                   : std::string_view(std::strerror(err)).substr(0, kWhyMax));
}

void AppendNotPutBack(std::string& error, const RenamedOutput& o, const Landing& landing) {
    if (landing.placed == Placed::New) {
        error.append("; the new '").append(o.path).append("' could not be removed (");
        AppendWhy(error, landing.backError);
        error.append(")");
        return;
    }
    error.append("; '").append(o.path).append("' could not be put back (");
    AppendWhy(error, landing.backError);
    switch (landing.kept) {
    case KeptSign::Attribute:
        error.append("): its old file is kept as '").append(o.temp).append("': rename it back");
        return;
    case KeptSign::StickyBit:
        error.append("): its old file is kept as '")
            .append(o.temp)
            .append("', marked by its sticky bit: rename it back, then clear the bit (chmod -t)");
        return;
    case KeptSign::None:
        error.append("): its old file is '")
            .append(o.temp)
            .append("', which could not be marked as kept, so that another run writing there would take it for a "
                    "dead run's temporary: rename it back before one does");
        return;
    }
}

// The error of a set that failed at output `failed`, put back as far as it could be,
// written into the room reserved for it.
void Report(const std::vector<RenamedOutput>& outputs, const std::vector<Landing>& landings, std::size_t failed,
            int failedErr, std::string& error) {
    error.append("cannot replace '").append(outputs[failed].path).append("': ");
    AppendWhy(error, failedErr);
    const auto any = [&landings](auto what) { return std::any_of(landings.begin(), landings.end(), what); };
    const bool replaced = any([](const Landing& l) { return l.placed == Placed::Replaced; });
    const bool notPutBack = any([](const Landing& l) { return l.backError != 0; });
    if (!replaced && !notPutBack) error.append("; nothing was replaced");
    if (replaced) {
        error.append("; already replaced, as their file system cannot exchange two files to keep the old ones: ");
        const char* comma = "'";
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (landings[i].placed == Placed::Replaced) {
                error.append(comma).append(outputs[i].path).append("'");
                comma = ", '";
            }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (landings[i].backError != 0) AppendNotPutBack(error, outputs[i], landings[i]);
    if (replaced || notPutBack) error.append("; the others are as they were");
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (landings[i].tempError != 0) AppendTempNotRemoved(error, outputs[i], landings[i].tempError);
}

}  // namespace

void AppendTempNotRemoved(std::string& error, const RenamedOutput& o, int err) {
    error.append("; the temporary '").append(o.temp).append("' of '").append(o.path).append("' could not be removed (");
    AppendWhy(error, err);
    error.append(")");
}

bool RenameSetIntoPlace(const std::vector<RenamedOutput>& outputs, std::string& error, const FileNote& note) {
    // Everything the renames, the putting back and its report need, made before the
    // first exchange: an allocation failing here leaves every temporary as it was.
    std::vector<Landing> landings(outputs.size());
    std::vector<std::string> folders;
    folders.reserve(outputs.size());
    for (const RenamedOutput& o : outputs) folders.push_back(OutputFolder(o.target));
    std::vector<char> told(outputs.size(), 0);
    error.clear();
    error.reserve(ReportRoom(outputs));

    // From the first exchange on, whatever throws fails the set at that output, as a
    // failed rename does.
    std::size_t failed = outputs.size();
    int failedErr = 0;
    for (std::size_t i = 0; i < outputs.size() && failed == outputs.size(); ++i) {
        try {
            bool cannotExchange = false;
            if (!PlaceOutput(outputs[i], i, landings[i], cannotExchange)) {
                failedErr = errno;
                failed = i;
            } else if (cannotExchange && i + 1 < outputs.size() && note) {
                // Only a later rename's failure would leave this file replaced.
                TellCannotExchange(folders, told, i, note);
            }
        } catch (const std::bad_alloc&) {
            failedErr = ENOMEM;
            failed = i;
        } catch (...) {
            failedErr = ECANCELED;
            failed = i;
        }
    }
    if (failed == outputs.size()) {
        RemoveOldFiles(outputs, landings, note);
        return true;
    }
    // Put back in the reverse order, the failed output first where its exchange brought
    // out a folder.
    for (std::size_t i = outputs.size(); i-- > 0;) {
        PutBack(outputs[i], i, landings[i]);
        if (landings[i].oldLock >= 0) ::close(landings[i].oldLock);
    }
    Report(outputs, landings, failed, failedErr, error);
    return false;
}

namespace testcontrol {

void SetBeforeRename(std::function<void(std::size_t i)> hook) { BeforeRename() = std::move(hook); }

void SetRenameError(std::function<int(std::size_t i, bool puttingBack)> error) { RenameError() = std::move(error); }

void SetNoExchange(bool none) { NoExchange() = none; }

}  // namespace testcontrol
}  // namespace wh::app
