// Files that an ending signal removes before it ends the process: the temporaries of
// a write, the scratch outputs of a run and the private folder that holds them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wh::app {

// While one lives, each ending signal (EndingSignalSet of common/ending_signals.h) that
// the process does not ignore removes the files (and folders) of every living one,
// then does what it did before: by default, it ends the process, with the signal's
// status and core. The handler is async-signal-safe; it runs on the main thread, since
// the threads the process starts block these signals, or on a thread that aborts.
// A few may live at once (a write's temporaries beside a run's scratch outputs, in the
// run's scratch folder).
class RemovedOnSignal {
public:
    // Room for `capacity` files and folders, added as they come to exist.
    explicit RemovedOnSignal(std::size_t capacity);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // From now on, a signal removes `path` too. At most `capacity` in all.
    void Add(std::string path);
    // From now on, a signal removes the folder `path` too (counted in `capacity`),
    // after the files of every living one: a folder that holds only such files goes
    // with them.
    void AddFolder(std::string path);

    // From now on, a signal removes none of these: they are in place, or hold what must
    // stay (an old file waiting under a temporary's name to be put back).
    void Forget();

    // How many ending signals have removed the files so far. One whose earlier
    // handler let the process go on shows here: the files are gone.
    static std::size_t SignalsTaken();

private:
    void Publish(std::string path, bool folder);

    std::vector<std::string> paths_;  // never grows past its first capacity: names_ point into it
    std::vector<const char*> names_;
    std::vector<char> folders_;  // whether each is a folder
    std::size_t slot_;
};

}  // namespace wh::app
