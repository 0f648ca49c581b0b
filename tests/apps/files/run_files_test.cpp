// The files of a run: its inputs are never taken for temporaries, and its scratch
// outputs go at its end, or with it when a signal ends it.
#include "apps/files/run_files.h"

#include "tests/apps/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using whtest::ReadFile;

class RunFilesTest : public whtest::ScratchFolderTest {};

// An input, or another output, named like a temporary that a dead run left beside an
// output is not cleared away before the run.
TEST_F(RunFilesTest, FilesOfTheRunNamedLikeStaleTemporariesAreKept) {
    const std::string paint = At(".g.obj.wildhold-2147483000-abcdef.tmp");
    const std::string view = At(".g.obj.wildhold-2147483001-abcdef.tmp");
    std::ofstream(paint) << "paint";
    std::ofstream(view) << "an earlier picture";
    wh::app::RunFiles files;
    files.Reads("--load-paint", paint);
    files.Writes("--out", At("g.obj"));
    files.Writes("--viewport", view);
    std::string error;
    ASSERT_TRUE(files.Check(error)) << error;
    EXPECT_EQ(ReadFile(paint), "paint");
    EXPECT_EQ(ReadFile(view), "an earlier picture");
}

// Scratch outputs are the run's own: gone when its files go, once committed; the
// others stay. Before a commit nothing of the run's is there, and nothing is removed.
TEST_F(RunFilesTest, ScratchOutputsGoAtTheEnd) {
    std::ofstream(At("smoke.obj")) << "an earlier run's";
    {
        wh::app::RunFiles files;
        files.Writes("--out", At("smoke.obj"), true);
    }
    EXPECT_EQ(ReadFile(At("smoke.obj")), "an earlier run's");
    {
        wh::app::RunFiles files;
        files.Writes("--out", At("smoke.obj"), true);
        files.Writes("--viewport", At("view.png"));
        std::string error;
        ASSERT_TRUE(files.Check(error)) << error;
        files.Stage({At("smoke.obj"), "obj"});
        files.Stage({At("view.png"), "png"});
        ASSERT_TRUE(files.Commit(error)) << error;
        EXPECT_EQ(ReadFile(At("smoke.obj")), "obj");
    }
    EXPECT_FALSE(fs::exists(At("smoke.obj")));
    EXPECT_EQ(ReadFile(At("view.png")), "png");
}

// An ending signal after the commit, before the run's end, takes the scratch outputs
// with it; one during the commit takes them and the temporaries. The others stay.
[[noreturn]] void CommitAndGetSignal(const std::string& dir, bool during) {
    wh::app::RunFiles files;
    files.Writes("--out", dir + "/smoke.obj", true);
    files.Writes("--viewport", dir + "/view.png");
    files.Stage({dir + "/smoke.obj", "obj"});
    files.Stage({dir + "/view.png", [during](const wh::app::TextSink& put) {
                     put("png");
                     if (during) std::raise(SIGHUP);
                 }});
    std::string error;
    if (files.Commit(error)) std::raise(SIGHUP);
    std::exit(0);  // not reached
}

TEST_F(RunFilesTest, AnEndingSignalTakesTheScratchOutputsWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool during : {false, true}) {
        std::ofstream(At("view.png")) << "old";
        EXPECT_EXIT(CommitAndGetSignal(dir_.string(), during), ::testing::KilledBySignal(SIGHUP), "");
        EXPECT_FALSE(fs::exists(At("smoke.obj"))) << during;
        EXPECT_EQ(ReadFile(At("view.png")), during ? "old" : "png");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporaries";
    }
}

}  // namespace
