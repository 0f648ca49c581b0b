// A run's set of outputs as its renames may meet it, for the tests of writing a set
// whole or putting it back.
#pragma once

#include "apps/files/atomic_file.h"
#include "apps/files/atomic_file_test_control.h"

#include "tests/apps/folder_per_test.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace whtest {

// What a folder holds, below it too, by name: each file's mode and bytes, each link's
// target. Temporaries are names like any other.
inline std::map<std::string, std::string> Held(const std::filesystem::path& dir) {
    std::map<std::string, std::string> held;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::ostringstream what;
        if (S_ISLNK(st.st_mode)) what << "link to " << std::filesystem::read_symlink(entry.path()).string();
        else if (S_ISDIR(st.st_mode)) what << "folder";
        else what << "mode " << std::oct << (st.st_mode & 07777) << ": " << ReadFile(entry.path());
        held[name] = what.str();
    }
    return held;
}

// Files to replace (one private), a new name, and a file reached through a link in
// another folder. The test controls go back to their defaults after each test.
class RenameSetFixture : public FolderPerTest {
protected:
    struct Output {
        const char* name;  // as written, in the test's folder
        const char* file;  // the file that holds it, with its old bytes; null for a new name
        std::string text;
    };
    const std::vector<Output> outputs_ = {
        {"g.obj", "g.obj", "old obj"}, {"g.mtl", nullptr, ""}, {"v.png", "real/v.png", "old png"},
        {"P.whp", "P.whp", "old paint"}};

    // The old files, made afresh; their inodes, by name.
    std::map<std::string, ino_t> MakeOld() {
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(entry.path());
        std::filesystem::create_directories(dir_ / "real");
        std::filesystem::create_symlink("real/v.png", dir_ / "v.png");
        std::map<std::string, ino_t> inodes;
        for (const Output& o : outputs_) {
            if (o.file == nullptr) continue;
            std::ofstream(dir_ / o.file) << o.text;
            inodes[o.file] = Inode(dir_ / o.file);
        }
        ::chmod((dir_ / "P.whp").c_str(), 0600);
        return inodes;
    }
    static ino_t Inode(const std::filesystem::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_ino;
    }
    // The inodes of the old files as they are now, by name.
    std::map<std::string, ino_t> Inodes() const {
        std::map<std::string, ino_t> inodes;
        for (const Output& o : outputs_)
            if (o.file != nullptr) inodes[o.file] = Inode(dir_ / o.file);
        return inodes;
    }
    std::vector<wh::app::FileContents> Set() const {
        std::vector<wh::app::FileContents> set;
        for (const Output& o : outputs_) set.emplace_back((dir_ / o.name).string(), std::string("new ") + o.name);
        return set;
    }
    void TearDown() override {
        wh::app::testcontrol::SetRenameError(nullptr);
        wh::app::testcontrol::SetNoExchange(false);
        wh::app::testcontrol::SetBeforeRename(nullptr);
        wh::app::testcontrol::SetKeepSignErrors(0, 0);
        FolderPerTest::TearDown();
    }
};

}  // namespace whtest
