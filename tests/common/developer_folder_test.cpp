/*
 * Tests the developer log. Appends reach a file only when the developer folder existed at the
 * first check after it was pointed somewhere, and that answer is kept until the folder is set
 * again. Appends from many threads never split or merge lines. Each test gets its own folder under
 * the temp directory, named by process id, and TearDown unpoints the folder and deletes it.
 */
#include "common/developer_folder.h"

#include "common/developer_folder_test_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DeveloperFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wh_devfolder_" + std::to_string(::getpid()));
        // Removed first so that each test starts with no folder, even when an earlier run left one
        // behind.
        fs::remove_all(dir_);
    }
    void TearDown() override {
        wh::testcontrol::SetDeveloperFolder("");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(DeveloperFolderTest, WritesOnlyWhenTheFolderExistedAtTheFirstTest) {
    wh::testcontrol::SetDeveloperFolder(dir_.string());
    EXPECT_FALSE(wh::DeveloperFolderExists());
    wh::AppendDeveloperLog("render_debug.txt", "lost\n");
    // The answer is remembered: creating the folder later changes nothing until repointed.
    fs::create_directories(dir_);
    EXPECT_FALSE(wh::DeveloperFolderExists());
    wh::AppendDeveloperLog("render_debug.txt", "still lost\n");
    EXPECT_FALSE(fs::exists(dir_ / "render_debug.txt"));

    // Setting the folder again, now that it exists, makes the next check look afresh and find it.
    wh::testcontrol::SetDeveloperFolder(dir_.string());
    EXPECT_TRUE(wh::DeveloperFolderExists());
    wh::AppendDeveloperLog("render_debug.txt", "one\n");
    wh::AppendDeveloperLog("render_debug.txt", "two\n");
    EXPECT_EQ(ReadAll(dir_ / "render_debug.txt"), "one\ntwo\n");
    // A file that cannot be opened is skipped without a word.
    wh::AppendDeveloperLog("no_such_sub/x.txt", "x\n");
    wh::AppendDeveloperLog(nullptr, "x\n");
}

TEST_F(DeveloperFolderTest, ConcurrentWritersKeepLinesWhole) {
    fs::create_directories(dir_);
    wh::testcontrol::SetDeveloperFolder(dir_.string());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) wh::AppendDeveloperLog("log.txt", std::string(40, char('a' + t)) + "\n");
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(ReadAll(dir_ / "log.txt"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), 40u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        ++count;
    }
    // 8 threads of 200 lines each give 1600 lines of 40 letters, so a lost or torn line changes
    // the count or a line's length.
    EXPECT_EQ(count, 1600);
}

}  // namespace
