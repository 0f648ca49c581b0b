// A run's private folder: a later run removes it when the run that made it was killed
// outright, and only then; what tells a dead run's folder from anything else.
#include "apps/files/scratch_folder.h"

#include "apps/files/run_files.h"
#include "tests/apps/files/signal_death_test.h"
#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests of a run's private folder (ScratchFolder), made in the test's own folder.
class PrivateRunFolderTest : public whtest::FolderPerTest {
protected:
    // The private folders in the test's folder.
    std::vector<std::string> Folders() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST(ScratchFolderNames, OnlyThePrefixAndSixLettersAndDigits) {
    const struct {
        const char* name;
        bool scratch;
    } cases[] = {
        {"wildhold_smoke_aZ09xY", true},  {"wildhold_smoke_aZ09x", false},  {"wildhold_smoke_aZ09xYz", false},
        {"wildhold_smoke_aZ-9xY", false}, {"wildhold_smoke_aZ.9xY", false}, {"xwildhold_smoke_aZ09x", false},
        {"wildhold_smokeaaZ09xY", false}, {"Wildhold_smoke_aZ09xY", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wh::app::IsScratchFolderName(c.name, "wildhold_smoke_"), c.scratch) << c.name;
}

// What the folder holds, by name, against what its lock file lists.
TEST(ScratchFolderNames, OnlyTheLockTheListedFilesAndTheirTemporaries) {
    const std::string listed = "smoke.obj\nsmoke.mtl\n";
    const struct {
        std::vector<std::string> entries;
        std::string lockText;
        bool runs;
    } cases[] = {
        {{}, "", true},
        {{".wildhold.lock"}, "", true},
        {{".wildhold.lock", "smoke.obj", "smoke.mtl"}, listed, true},
        {{".wildhold.lock", ".smoke.obj.wildhold-4242-aB3xY9.tmp", "smoke.mtl"}, listed, true},
        // A name the run did not list, nor a temporary of one.
        {{".wildhold.lock", "smoke.obj", "notes.txt"}, listed, false},
        {{".wildhold.lock", ".smoke.png.wildhold-4242-aB3xY9.tmp"}, listed, false},
        {{".wildhold.lock", ".smoke.obj.wildhold-4242-aB3xY9.tmp~"}, listed, false},
        {{".wildhold.lock", ".wildhold.lock.wildhold-4242-aB3xY9.tmp"}, listed, false},
        // A line cut short by the run's death lists nothing.
        {{".wildhold.lock", "smoke.mtl"}, "smoke.obj\nsmoke.mtl", false},
        {{".wildhold.lock", "smoke.obj"}, "smoke.obj\nsmoke.m", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wh::app::HoldsOnlyRunFiles(c.entries, c.lockText), c.runs)
            << ::testing::PrintToString(c.entries) << " / " << ::testing::PrintToString(c.lockText);
}

// A run killed outright (SIGKILL, as the out-of-memory killer's) in the middle of
// writing its scratch outputs: its folder holds the lock file and a temporary.
[[noreturn]] void KilledWhileWriting(const std::string& dir) {
    whtest::ReadyToDieOfSignals();
    wh::app::RunFiles files;
    std::string folder, error;
    if (!files.MakeScratchFolder(dir, "smoke_", folder, error)) std::exit(1);
    files.Writes("--out", folder + "/smoke.obj", true);
    files.Writes("--out's material library", folder + "/smoke.mtl", true);
    if (!files.Check(error)) std::exit(1);
    files.Stage({folder + "/smoke.mtl", "mtl"});
    files.Stage({folder + "/smoke.obj", [](const wh::app::TextSink& put) {
                     put(std::string(1 << 16, 'v'));
                     std::raise(SIGKILL);
                 }});
    files.Commit(error);
    std::exit(0);  // not reached
}

TEST_F(PrivateRunFolderTest, AKilledRunsFolderGoesWithTheNextRunAndALiveOneStays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KilledWhileWriting(dir_.string()), ::testing::KilledBySignal(SIGKILL), "");
    const std::vector<std::string> dead = Folders();
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / dead[0]), fs::directory_iterator()), 3)
        << "the lock file, smoke.mtl's temporary and smoke.obj's";

    wh::app::RunFiles live;
    std::string liveFolder, error;
    ASSERT_TRUE(live.MakeScratchFolder(dir_.string(), "smoke_", liveFolder, error)) << error;
    EXPECT_EQ(Folders(), std::vector<std::string>{fs::path(liveFolder).filename().string()});
    live.Writes("--out", liveFolder + "/smoke.obj", true);
    std::ofstream(liveFolder + "/smoke.obj") << "being written";
    {
        // The live run's folder stays with everything in it, and so does the newcomer's.
        wh::app::RunFiles next;
        std::string nextFolder;
        ASSERT_TRUE(next.MakeScratchFolder(dir_.string(), "smoke_", nextFolder, error)) << error;
        EXPECT_EQ(Folders().size(), 2u);
        EXPECT_EQ(whtest::ReadFile(liveFolder + "/smoke.obj"), "being written");
    }
    EXPECT_EQ(Folders(), std::vector<std::string>{fs::path(liveFolder).filename().string()});
}

}  // namespace
