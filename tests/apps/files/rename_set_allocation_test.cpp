// Memory running out while a run writes its set of outputs: its own program, which
// replaces operator new to fail a chosen allocation.
#include "tests/failing_allocations.h"

#include "apps/files/atomic_file.h"
#include "apps/files/atomic_file_test_control.h"

#include "tests/apps/files/rename_set_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

class RenameSetAllocationTest : public whtest::RenameSetFixture {
protected:
    void TearDown() override {
        failing_allocations::failIn = 0;
        RenameSetFixture::TearDown();
    }
};

// Each allocation from the first rename on fails in turn, over a set of outputs in a
// folder whose path no short string holds. Between two renames a caller's code may
// allocate (a note it prints): here a hook that does, whose allocation fails in its
// turn too. Each time the set fails at that output as a failed rename does, and the
// old set is as it was, the very files with their bytes and modes, with no temporary;
// once no allocation is left to fail, the new set is in place.
TEST_F(RenameSetAllocationTest, AnAllocationFailingDuringTheRenamesLeavesTheOldSet) {
    ASSERT_GT(dir_.string().size(), std::string().capacity());
    const std::vector<wh::app::FileContents> set = Set();
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " from the first rename on failing");
        const std::map<std::string, ino_t> inodes = MakeOld();
        const std::map<std::string, std::string> old = whtest::Held(dir_);
        std::vector<std::string> said;
        said.reserve(set.size());
        wh::app::testcontrol::SetBeforeRename([&said, n](std::size_t i) {
            if (i == 0) failing_allocations::failIn = n;
            said.push_back(std::string(64, 'x'));
        });
        std::string error;
        bool written = false;
        try {
            written = wh::app::WriteFilesAtomically(set, error);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "out of memory escaped the renames";
        }
        wh::app::testcontrol::SetBeforeRename(nullptr);
        const bool failed = failing_allocations::failIn.exchange(0) == 0;
        if (!failed) {
            EXPECT_TRUE(written) << error;
            for (const auto& o : outputs_) EXPECT_EQ(whtest::ReadFile(dir_ / o.name), std::string("new ") + o.name);
            break;
        }
        EXPECT_FALSE(written);
        ASSERT_LT(said.size(), set.size());
        EXPECT_EQ(error,
                  "cannot replace '" + set[said.size()].path + "': Cannot allocate memory; nothing was replaced");
        EXPECT_EQ(whtest::Held(dir_), old);
        EXPECT_EQ(Inodes(), inodes);
    }
    EXPECT_GT(static_cast<std::size_t>(n), set.size()) << "every rename met a failing allocation";
}

// Each allocation of the whole write fails in turn, before the renames too: the write
// fails, or memory running out escapes it for the caller to say; either way the old
// set is as it was, with no temporary.
TEST_F(RenameSetAllocationTest, AnAllocationFailingAnywhereInTheWriteLeavesTheOldSet) {
    const std::vector<wh::app::FileContents> set = Set();
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        const std::map<std::string, ino_t> inodes = MakeOld();
        const std::map<std::string, std::string> old = whtest::Held(dir_);
        std::string error;
        bool written = false;
        failing_allocations::failIn = n;
        try {
            written = wh::app::WriteFilesAtomically(set, error);
        } catch (const std::bad_alloc&) {
        }
        if (failing_allocations::failIn.exchange(0) != 0) {
            EXPECT_TRUE(written) << error;
            break;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(whtest::Held(dir_), old);
        EXPECT_EQ(Inodes(), inodes);
    }
    EXPECT_GT(n, 10) << "the write allocates";
}

}  // namespace
