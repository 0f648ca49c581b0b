// The outputs' folders, locked while a write renames into them: a run that finds one
// held waits, and past a while says which folder and why; one that cannot be locked is
// said before the run.
#include "apps/files/output_folders.h"

#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OutputFoldersTest : public whtest::FolderPerTest {};

// A free folder is taken at once, without a word, even when the note is due at once;
// a held one is waited for, said once, and taken when the other run lets it go.
TEST_F(OutputFoldersTest, AHeldFolderIsWaitedForAndSaid) {
    std::mutex mutex;
    std::vector<std::string> notes;
    auto note = [&](const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex);
        notes.push_back(text);
    };
    const std::vector<std::string> targets = {At("a.obj"), At("a.mtl")};
    { const wh::app::OutputFolders free(targets, note, std::chrono::milliseconds(0)); }
    EXPECT_TRUE(notes.empty());

    // Another run holds the folder (another open of it locks against this one).
    const int other = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::atomic<bool> held{false};
    std::thread run([&] {
        const wh::app::OutputFolders folders(targets, note, std::chrono::milliseconds(0));
        held = true;
    });
    auto said = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return !notes.empty();
    };
    const std::string waiting = "waiting for the folder '" + dir_.string() + "': another run is writing there";
    // A guard against a hang when the note is lost, not a measure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!said() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(said()) << "no note \"" << waiting << "\" within 5 s";
    EXPECT_FALSE(held) << "taken while the other run held it";
    ::close(other);
    run.join();
    EXPECT_TRUE(held);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], waiting);
}

// A folder this user may write but not read (its own, mode 0333) cannot be opened to
// be locked: said once for it under any name, with what to do; a readable one is not.
TEST_F(OutputFoldersTest, AnUnreadableFolderIsSaidUnlockable) {
    const std::filesystem::path drop = dir_ / "drop";
    std::filesystem::create_directory(drop);
    ::chmod(drop.c_str(), 0333);
    const int opened = ::open(drop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0) {
        ::close(opened);
        ::chmod(drop.c_str(), 0755);
        GTEST_SKIP() << "this user opens any folder (root)";
    }
    const std::vector<std::string> notes =
        wh::app::UnlockableFolders({(drop / "g.obj").string(), At("v.png"), (dir_ / "drop/../drop/g.mtl").string()});
    ::chmod(drop.c_str(), 0755);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "the outputs in '" + drop.string() +
                            "' cannot be locked against another run writing them at once: cannot open the folder: "
                            "Permission denied; write them into a folder you can read, or run one at a time");
}

}  // namespace
