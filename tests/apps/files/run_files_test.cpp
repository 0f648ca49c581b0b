// The files of a run: its inputs are never taken for temporaries, and its scratch
// outputs and their private folder go at its end, or with it when a signal ends it.
#include "apps/files/run_files.h"

#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using whtest::ReadFile;

class RunFilesTest : public whtest::FolderPerTest {};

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

// A commit whose streamed file ran out of memory is marked so, as the writer marks it.
TEST_F(RunFilesTest, ACommitOutOfMemoryIsMarked) {
    wh::app::RunFiles files;
    files.Writes("--out", At("g.obj"));
    std::string error;
    ASSERT_TRUE(files.Check(error)) << error;
    files.Stage({At("g.obj"), [](const wh::app::TextSink&) { throw std::bad_alloc(); }});
    bool outOfMemory = false;
    EXPECT_FALSE(files.Commit(error, {}, &outOfMemory));
    EXPECT_EQ(error, "cannot write '" + At("g.obj") + "': out of memory");
    EXPECT_TRUE(outOfMemory);
    EXPECT_FALSE(fs::exists(At("g.obj")));
}

// The scratch folder is made afresh, private, under the name asked for; it goes whole
// at the run's end, with the scratch outputs and whatever else it holds, whether the
// run committed or failed before. Files beside it stay.
TEST_F(RunFilesTest, TheScratchFolderIsPrivateAndGoesWhole) {
    for (const bool committed : {false, true}) {
        std::string folder;
        {
            wh::app::RunFiles files;
            std::string error;
            ASSERT_TRUE(files.MakeScratchFolder(dir_.string(), "smoke_", folder, error)) << error;
            ASSERT_EQ(fs::path(folder).parent_path(), dir_);
            EXPECT_EQ(fs::path(folder).filename().string().rfind("smoke_", 0), 0u) << folder;
            EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
                      fs::perms::none);
            files.Writes("--out", folder + "/smoke.obj", true);
            files.Writes("--viewport", At("view.png"));
            ASSERT_TRUE(files.Check(error)) << error;
            std::ofstream(folder + "/left") << "left by the run";
            if (committed) {
                files.Stage({folder + "/smoke.obj", "obj"});
                files.Stage({At("view.png"), "png"});
                ASSERT_TRUE(files.Commit(error)) << error;
                EXPECT_EQ(ReadFile(folder + "/smoke.obj"), "obj");
            }
        }
        EXPECT_FALSE(fs::exists(folder)) << committed;
        EXPECT_EQ(FileCount(), committed ? 1u : 0u) << committed;
    }
}

// A folder that cannot be made is named in the error, and nothing is made.
TEST_F(RunFilesTest, AScratchFolderThatCannotBeMadeIsNamed) {
    std::ofstream(At("file")) << "not a folder";
    for (const char* parent : {"missing", "file"}) {
        wh::app::RunFiles files;
        std::string folder, error;
        EXPECT_FALSE(files.MakeScratchFolder(At(parent), "smoke_", folder, error));
        EXPECT_EQ(error.rfind("cannot make the private folder '" + At(parent) + "/smoke_XXXXXX' for the run's scratch "
                              "outputs: ",
                              0),
                  0u)
            << error;
    }
    EXPECT_EQ(FileCount(), 1u);
}

// An ending signal takes the scratch folder with it: before the commit, when it is
// empty; during the commit, with the temporaries in it; after, with the scratch
// outputs. The other outputs stay as the moment left them.
enum class Moment { Before, During, After };

[[noreturn]] void CommitAndGetSignal(const std::string& dir, Moment moment) {
    wh::app::RunFiles files;
    std::string folder, error;
    if (!files.MakeScratchFolder(dir, "smoke_", folder, error)) std::exit(1);
    files.Writes("--out", folder + "/smoke.obj", true);
    files.Writes("--out's material library", folder + "/smoke.mtl", true);
    files.Writes("--viewport", dir + "/view.png");
    if (moment == Moment::Before) std::raise(SIGHUP);
    files.Stage({folder + "/smoke.obj", "obj"});
    files.Stage({folder + "/smoke.mtl", "mtl"});
    files.Stage({dir + "/view.png", [moment](const wh::app::TextSink& put) {
                     put("png");
                     if (moment == Moment::During) std::raise(SIGHUP);
                 }});
    if (files.Commit(error)) std::raise(SIGHUP);
    std::exit(0);  // not reached
}

TEST_F(RunFilesTest, AnEndingSignalTakesTheScratchFolderWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Moment moment : {Moment::Before, Moment::During, Moment::After}) {
        std::ofstream(At("view.png")) << "old";
        EXPECT_EXIT(CommitAndGetSignal(dir_.string(), moment), ::testing::KilledBySignal(SIGHUP), "");
        EXPECT_EQ(ReadFile(At("view.png")), moment == Moment::After ? "png" : "old");
        EXPECT_EQ(FileCount(), 1u) << "no folder, no temporaries, at moment " << static_cast<int>(moment);
    }
}

}  // namespace
