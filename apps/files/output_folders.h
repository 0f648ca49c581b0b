// The folders a write's outputs land in, held while its temporaries are renamed into
// place, so that runs writing the same outputs at once replace them one whole set
// after the other.
#pragma once

#include <string>
#include <vector>

namespace wh::app {

// Opens the folder of each of `targets` once and locks it (flock on the folder itself,
// so no lock file is left behind), waiting while another process holds it. The locks
// are taken in one order, by device and inode, so that two runs never wait for each
// other. A folder that cannot be opened or locked is renamed into unlocked: the lock
// orders runs, it is not needed for one to succeed. Unlocked when it goes.
class OutputFolders {
public:
    explicit OutputFolders(const std::vector<std::string>& targets);
    ~OutputFolders();
    OutputFolders(const OutputFolders&) = delete;
    OutputFolders& operator=(const OutputFolders&) = delete;

    // Flushes each folder to disk, so that the renames outlast a crash of the system.
    void Sync() const;

private:
    std::vector<int> fds_;
};

}  // namespace wh::app
