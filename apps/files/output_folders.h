// The folders a write's outputs land in, held while its temporaries are renamed into
// place, so that runs writing the same outputs at once replace them one whole set
// after the other.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace wh::app {

// The folder an output (or its temporary) is in: its path's folder, "." when the path
// names none.
std::string OutputFolder(const std::string& path);

// Opens the folder of each of `targets` once and locks it (flock on the folder itself,
// so no lock file is left behind), waiting while another process holds it; past
// `sayAfter` of waiting, `waiting` (when set) hears which folder and why, once per
// folder, and the wait goes on. Ending signals are not held off meanwhile. The locks
// are taken in one order, by device and inode, so that two runs never wait for each
// other. A folder that cannot be opened or locked is renamed into unlocked (as
// UnlockableFolders tells before the run): the lock orders runs, it is not needed for
// one to succeed. Unlocked when it goes.
class OutputFolders {
public:
    explicit OutputFolders(const std::vector<std::string>& targets,
                           const std::function<void(const std::string& note)>& waiting = {},
                           std::chrono::milliseconds sayAfter = std::chrono::seconds(1));
    ~OutputFolders();
    OutputFolders(const OutputFolders&) = delete;
    OutputFolders& operator=(const OutputFolders&) = delete;

    // Flushes each folder to disk, so that the renames outlast a crash of the system.
    void Sync() const;

private:
    std::vector<int> fds_;
};

// The folders of `targets` that OutputFolders could not lock, one note for each, such
// as "the outputs in 'drop' cannot be locked against another run writing them at once:
// cannot open the folder: Permission denied; write them into a folder you can read,
// or run one at a time" (a folder this user may write but not read). Every run locks
// the folder itself, so that a lock file of one run's own would exclude no other.
std::vector<std::string> UnlockableFolders(const std::vector<std::string>& targets);

}  // namespace wh::app
