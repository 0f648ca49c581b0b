// Writing files whole or not at all: temporaries beside their places, renamed together.
#include "apps/files/atomic_file.h"
#include "apps/files/atomic_file_test_control.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory per test, removed afterwards. A death test's child, started
// afresh, works in its parent's directory.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const pid_t owner = GTEST_FLAG_GET(internal_run_death_test).empty() ? ::getpid() : ::getppid();
        dir_ = fs::temp_directory_path() /
               ("wh_atomic_test_" + std::to_string(owner) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, FailedSecondFileLeavesNoTemporaries) {
    std::string error;
    const fs::path good = dir_ / "a.txt";
    const fs::path bad = dir_ / "missing" / "b.txt";
    EXPECT_FALSE(wh::app::WriteFilesAtomically({{good.string(), "a"}, {bad.string(), "b"}}, error));
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    EXPECT_EQ(FileCount(), 0u) << "the first file is not renamed into place either";
}

// A file whose text is made while it is written: its pieces in order; when the maker
// fails part-way, nothing is replaced, no temporary is left and the error says why.
TEST_F(AtomicFileTest, AStreamedFileIsWrittenWholeOrNotAtAll) {
    const fs::path a = dir_ / "a.txt", b = dir_ / "b.txt";
    std::ofstream(b) << "old";
    auto pieces = [](const wh::app::TextSink& put) {
        for (int i = 0; i < 1000; ++i)
            if (!put(std::to_string(i) + ",")) return;
    };
    std::string want;
    pieces([&](std::string_view p) {
        want += p;
        return true;
    });
    std::string error;
    ASSERT_TRUE(wh::app::WriteFilesAtomically({{a.string(), "A"}, {b.string(), pieces}}, error)) << error;
    EXPECT_EQ(ReadFile(b), want);

    std::ofstream(b) << "old";
    EXPECT_FALSE(wh::app::WriteFilesAtomically(
        {{a.string(), "new"}, {b.string(), [](const wh::app::TextSink& put) {
                                   put("partial");
                                   throw std::runtime_error("the mesh went away");
                               }}},
        error));
    EXPECT_EQ(error, "cannot write '" + b.string() + "': the mesh went away");
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "old");
    EXPECT_EQ(FileCount(), 2u) << "no temporaries";
}

// A temporary left by a process that no longer runs is removed by the next write of
// the same output; one of a running process, or of another name, is left alone.
TEST_F(AtomicFileTest, StaleTemporariesOfTheSameOutputAreRemoved) {
    const fs::path out = dir_ / "p.obj";
    const std::string dead = "p.obj.tmp2147483000";  // beyond any process id in use
    const std::string running = "p.obj.tmp" + std::to_string(::getppid());
    for (const std::string& name : {dead, running, std::string("p.obj.tmpx"), std::string("q.obj.tmp2147483000")})
        std::ofstream(dir_ / name) << "partial";
    std::string error;
    ASSERT_TRUE(wh::app::CheckOutputPath(out.string(), error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / dead));
    EXPECT_TRUE(fs::exists(dir_ / running));
    EXPECT_TRUE(fs::exists(dir_ / "p.obj.tmpx"));
    EXPECT_TRUE(fs::exists(dir_ / "q.obj.tmp2147483000"));
    EXPECT_FALSE(fs::exists(out)) << "checking writes nothing";
}

// A rename that fails part-way says which files were already replaced; the others keep
// their old contents and no temporary is left.
TEST_F(AtomicFileTest, AFailedRenameSaysWhatWasAlreadyReplaced) {
    const fs::path a = dir_ / "a.png", b = dir_ / "b.png", c = dir_ / "c.png";
    for (const fs::path& p : {a, b, c}) std::ofstream(p) << "old";
    wh::app::testcontrol::SetBeforeRename([&](size_t i) {
        if (i != 2) return;
        // Someone puts a folder where the third file goes while the write runs.
        fs::remove(c);
        fs::create_directories(c / "inside");
    });
    std::string error;
    EXPECT_FALSE(wh::app::WriteFilesAtomically({{a.string(), "A"}, {b.string(), "B"}, {c.string(), "C"}}, error));
    wh::app::testcontrol::SetBeforeRename(nullptr);
    EXPECT_EQ(error, "cannot replace '" + c.string() + "': Is a directory; already replaced: '" + a.string() + "', '" +
                         b.string() + "'; the others are as they were");
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "B");
    EXPECT_EQ(FileCount(), 3u) << "no temporaries";
}

// SIGINT or SIGTERM while the files are written removes the temporaries, and the
// signal then ends the process as it would have.
[[noreturn]] void WriteAndGetSignal(const std::string& dir, int sig) {
    wh::app::testcontrol::SetBeforeRename([sig](size_t) { std::raise(sig); });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.obj", std::string(1 << 20, 'a')}, {dir + "/a.mtl", "m"}}, error);
    std::exit(0);  // not reached
}

// A signal that comes once the first file is replaced waits for the others, then ends
// the process as it would have: the files land together.
[[noreturn]] void WriteAndGetSignalAfterTheFirstRename(const std::string& dir, int sig) {
    wh::app::testcontrol::SetBeforeRename([sig](size_t i) {
        if (i == 1) std::raise(sig);
    });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", "o"}, {dir + "/a.whp", "p"}}, error);
    std::exit(0);  // not reached
}

TEST_F(AtomicFileTest, ASignalDuringTheRenamesWaitsForTheLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGINT, SIGTERM}) {
        for (const char* name : {"a.mtl", "a.obj", "a.whp"}) std::ofstream(dir_ / name) << "old";
        EXPECT_EXIT(WriteAndGetSignalAfterTheFirstRename(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "m");
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "o");
        EXPECT_EQ(ReadFile(dir_ / "a.whp"), "p");
        EXPECT_EQ(FileCount(), 3u) << "no temporaries, signal " << sig;
    }
}

TEST_F(AtomicFileTest, AnInterruptedWriteLeavesNoTemporaries) {
    // Earlier tests leave the worker pool's threads running, so the dying process is
    // started afresh rather than forked from this one: in a fork of a process with
    // threads, a thread sanitizer holds the signal back until after the rename.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::ofstream(dir_ / "a.obj") << "old";
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(WriteAndGetSignal(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(FileCount(), 1u) << "signal " << sig;
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "old");
    }
}

}  // namespace
