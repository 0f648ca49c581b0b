// The control group's memory room, read from a hierarchy laid out in a temporary folder.
#include "common/proc_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct GroupFiles {
  const char* dir;  // under the hierarchy's root
  const char* max;  // nullptr: no memory.max file
  const char* current;
};

class CgroupRoomTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wh_cgroup_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The process's cgroup file and its groups' files; the room it reads.
  bool Room(const std::string& procCgroup, const std::vector<GroupFiles>& groups, uint64_t& bytes) {
    std::ofstream(dir_ / "cgroup") << procCgroup;
    for (const GroupFiles& g : groups) {
      const fs::path d = dir_ / "root" / g.dir;
      fs::create_directories(d);
      if (g.max) std::ofstream(d / "memory.max") << g.max << "\n";
      if (g.current) std::ofstream(d / "memory.current") << g.current << "\n";
    }
    return wh::CgroupMemoryRoomBytes((dir_ / "cgroup").string(), (dir_ / "root").string(), bytes);
  }

  fs::path dir_;
};

TEST_F(CgroupRoomTest, TheTightestLimitOnTheWayUpBinds) {
  const struct {
    const char* name;
    const char* procCgroup;
    std::vector<GroupFiles> groups;
    bool limited;
    uint64_t room;
  } cases[] = {
      {"a limit on the process's own group", "0::/jobs/run\n", {{"jobs/run", "4000", "1000"}}, true, 3000},
      {"no limit anywhere", "0::/jobs/run\n", {{"jobs", "max", "5000"}, {"jobs/run", "max", "1000"}}, false, 0},
      {"a tighter parent", "0::/jobs/run\n", {{"jobs", "6000", "5500"}, {"jobs/run", "4000", "1000"}}, true, 500},
      {"a limit at the root of the hierarchy", "0::/run\n", {{"", "9000", "1000"}, {"run", "max", "10"}}, true, 8000},
      {"more in use than the limit", "0::/run\n", {{"run", "1000", "1200"}}, true, 0},
      {"v1 controllers beside the v2 line", "4:memory:/elsewhere\n0::/run\n", {{"run", "2048", "48"}}, true, 2000},
      {"only v1 controllers", "4:memory:/run\n", {{"run", "2048", "48"}}, false, 0},
      {"a limit whose use cannot be read", "0::/run\n", {{"run", "2048", nullptr}}, false, 0},
      {"a damaged limit", "0::/run\n", {{"run", "12ab", "48"}}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    uint64_t bytes = 0;
    ASSERT_EQ(Room(c.procCgroup, c.groups, bytes), c.limited);
    if (c.limited) {
      EXPECT_EQ(bytes, c.room);
    }
  }
}

TEST_F(CgroupRoomTest, NoCgroupFileMeansNoLimit) {
  uint64_t bytes = 0;
  EXPECT_FALSE(wh::CgroupMemoryRoomBytes((dir_ / "missing").string(), (dir_ / "root").string(), bytes));
}

}  // namespace
