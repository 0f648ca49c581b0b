// A fresh folder per test for the tests of the files a run reads and writes, named
// after the suite, the process and the test, and removed afterwards. A death test's
// child, started afresh, works in its parent's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace whtest {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FolderPerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const pid_t owner = GTEST_FLAG_GET(internal_run_death_test).empty() ? ::getpid() : ::getppid();
        const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("wh_" + std::string(test.test_suite_name()) + "_" + std::to_string(owner) + "_" + test.name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    size_t FileCount() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    }
    std::string At(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

}  // namespace whtest
