// What an ending signal removes: a folder goes after the files of every registration,
// whichever registered first, and only when they were all it held.
#include "apps/files/removed_on_signal.h"
#include "common/ending_signals.h"

#include "tests/apps/files/signal_death_test.h"
#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RemovedOnSignalTest : public whtest::FolderPerTest {};

// The folder is registered before its files, as a run's scratch folder is before the
// outputs and temporaries it comes to hold. `stray` is a file in it that nobody
// registered.
[[noreturn]] void FolderAndFilesGetSignal(const std::string& folder, int sig, bool stray) {
    whtest::ReadyToDieOfSignals();
    wh::app::RemovedOnSignal theFolder(1);
    theFolder.AddFolder(folder);
    wh::app::RemovedOnSignal itsFiles(2);
    for (const char* name : {"/a", "/b"}) {
        std::ofstream(folder + name) << "x";
        itsFiles.Add(folder + name);
    }
    if (stray) std::ofstream(folder + "/stray") << "not the run's";
    std::raise(sig);
    std::exit(0);  // not reached
}

TEST_F(RemovedOnSignalTest, AFolderGoesAfterTheFilesItHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = At("folder");
    for (const int sig : wh::EndingSignals()) {
        fs::create_directory(folder);
        EXPECT_EXIT(FolderAndFilesGetSignal(folder, sig, false), ::testing::KilledBySignal(sig), "");
        EXPECT_FALSE(fs::exists(folder)) << "signal " << sig;
    }
    // A file nobody registered is not removed, nor the folder holding it.
    fs::create_directory(folder);
    EXPECT_EXIT(FolderAndFilesGetSignal(folder, SIGTERM, true), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(whtest::ReadFile(folder + "/stray"), "not the run's");
    EXPECT_FALSE(fs::exists(folder + "/a"));
    EXPECT_FALSE(fs::exists(folder + "/b"));
}

// A profiler that caught SIGPROF before the run keeps its ticks, in every thread: they
// remove nothing and end nothing. The other signals are taken as ever.
std::atomic<int> gTicks{0};

extern "C" void CountTick(int) { gTicks.fetch_add(1); }

[[noreturn]] void ProfiledRunGetsTicks(const std::string& file) {
    whtest::ReadyToDieOfSignals();
    std::signal(SIGPROF, CountTick);
    wh::app::RemovedOnSignal removed(1);
    std::ofstream(file) << "x";
    removed.Add(file);
    std::raise(SIGPROF);
    std::raise(SIGPROF);
    const sigset_t blocked = wh::EndingSignalSet();
    if (gTicks.load() != 2 || !fs::exists(file) || sigismember(&blocked, SIGPROF) != 0) std::exit(1);
    std::raise(SIGTERM);
    std::exit(0);  // not reached
}

TEST_F(RemovedOnSignalTest, AProfilersTicksAreItsOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ProfiledRunGetsTicks(At("file")), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_FALSE(fs::exists(At("file")));
}

}  // namespace
