// A run's private folder for its scratch outputs, made in a shared folder (the
// system's temporary folder), and the sweep that removes such folders when the runs
// that made them died without removing them (killed outright, or by a signal no
// handler takes).
//
// The folder holds a lock file, locked by its run for the folder's whole life and
// listing the names of the files the run writes there. A sweep removes a folder only
// when everything tells it is a dead run's: the name, the owner and the mode it was
// made with, a lock it takes without waiting, and nothing in it but the lock file, the
// files listed and their temporaries. Anything else keeps the folder, so that a user's
// own folder of a like name, or a live run's, is never touched.
#pragma once

#include "apps/files/removed_on_signal.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wh::app {

class ScratchFolder {
public:
    // Makes the folder in `parent`: `prefix` and six random letters and digits, mode
    // 0700, its lock file made and locked first of all. Null with an error naming the
    // folder when it cannot be made. From now on an ending signal removes it whole.
    static std::unique_ptr<ScratchFolder> Make(const std::string& parent, const std::string& prefix,
                                               std::string& error);
    // Removes the folder and whatever it holds, then lets go of its lock.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Lists `name` in the lock file: a file the run will write in the folder, which a
    // sweep may remove, with its temporaries, once the run is dead.
    void Records(const std::string& name);

private:
    ScratchFolder(std::string path, int lockFd, std::unique_ptr<RemovedOnSignal> removed);

    std::string path_;
    int lockFd_;
    std::unique_ptr<RemovedOnSignal> removed_;
};

// Removes from `parent` the folders of `prefix` that dead runs of this user left, as
// told above; never one of another user, nor through a link.
void RemoveDeadScratchFolders(const std::string& parent, const std::string& prefix);

// Whether `name` is `prefix` and six letters and digits, as Make names a folder.
bool IsScratchFolderName(std::string_view name, std::string_view prefix);

// Whether a folder whose lock file reads `lockText` holds only what its run writes,
// going by the names of what it holds (`entries`): the lock file, the names the lock
// file lists (whole lines only) and their temporaries (apps/files/temp_names.h).
bool HoldsOnlyRunFiles(const std::vector<std::string>& entries, std::string_view lockText);

}  // namespace wh::app
