// The outputs' folders, locked while a write renames into them: a run that finds one
// held waits, and past a while says which folder and why.
#include "apps/files/output_folders.h"

#include "tests/apps/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class OutputFoldersTest : public whtest::ScratchFolderTest {};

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
    while (!said()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(held) << "taken while the other run held it";
    ::close(other);
    run.join();
    EXPECT_TRUE(held);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "waiting for the folder '" + dir_.string() + "': another run is writing there");
}

}  // namespace
