// The control group's memory room, read from hierarchies laid out in a scratch folder
// that the process's cgroup and mountinfo files name as /proc would.
#include "common/proc_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wh::CgroupVersion;
// Short names for the two hierarchy kinds, so the case tables below stay compact.
constexpr CgroupVersion V1 = CgroupVersion::V1;
constexpr CgroupVersion V2 = CgroupVersion::V2;

// One group's files, named by its hierarchy's kind: memory.max and memory.current (v2),
// memory.limit_in_bytes and memory.usage_in_bytes (v1); memory.stat in both.
struct GroupFiles {
  // Relative to the scratch folder; "fs" is the folder the host strings mount a hierarchy on, so
  // "fs/box" is group /box there.
  const char* dir;  // under the scratch folder
  CgroupVersion version;
  // Written as given plus a newline; an empty string makes an empty, unreadable limit file rather
  // than none.
  const char* limit;  // nullptr: no such file
  const char* usage;
  // Written as given with no newline added; left null, the group has no memory.stat.
  const char* stat = nullptr;
};

// One scenario: the files to lay out and what CgroupMemoryRoomBytes should answer. room and
// version are only checked when limited is true.
struct Case {
  const char* name;
  const char* mountInfo;  // '@' stands for the scratch folder; nullptr: no mountinfo file
  // The process's cgroup file text, one "id:controllers:path" line per hierarchy, with 0:: for v2.
  const char* procCgroup;
  std::vector<GroupFiles> groups;
  bool limited;
  uint64_t room = 0;
  CgroupVersion version = V2;
};

// Hosts as mountinfo shows them, the cgroup folder at @/fs (/sys/fs/cgroup).
constexpr const char* kV2Host =
    "30 23 0:26 / @/fs rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// A v1 host: a tmpfs at fs with separate cpu and memory hierarchies mounted beneath it, so v1
// groups live under fs/memory.
constexpr const char* kV1Host =
    "32 23 0:29 / @/fs rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / @/fs/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / @/fs/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n";
// Both kinds at once: v1 cpu, memory and a named hierarchy under fs, and the v2 hierarchy at
// fs/unified.
constexpr const char* kHybridHost =
    "32 23 0:29 / @/fs rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / @/fs/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / @/fs/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 32 0:38 / @/fs/systemd rw,relatime - cgroup cgroup rw,name=systemd\n"
    "42 32 0:39 / @/fs/unified rw,relatime - cgroup2 cgroup2 rw\n";

// 8 GB limit, 7 GB in use of which 5 GB is inactive page cache: a working set of 2 GB.
constexpr const char* k8GB = "8000000000";
constexpr const char* k7GB = "7000000000";
// The v2 inactive_file is what is taken off memory.current: 7e9 - 5e9 = 2e9 in use, 8e9 - 2e9 =
// 6e9 of room.
constexpr const char* kV2Cache = "anon 2000000000\nfile 5000000000\nactive_file 0\ninactive_file 5000000000\n";
// v1 carries both the group's own lines and the total_ lines that include its children; the cases
// below show total_inactive_file is the one subtracted.
constexpr const char* kV1Cache =
    "cache 5000000000\nrss 2000000000\ninactive_file 5000000000\ntotal_cache 5000000000\n"
    "total_inactive_file 5000000000\n";
// What a v1 group without a limit reads (4 kB and 64 kB pages).
constexpr const char* kV1NoLimit = "9223372036854771712";
constexpr const char* kV1NoLimit64k = "9223372036854710272";

// Each test gets a scratch folder named after the process id, removed afterwards.
class CgroupRoomTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wh_cgroup_" + std::to_string(::getpid()));
    // Clears whatever an earlier interrupted run with the same id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Lays the case out in a fresh scratch folder and reads its room.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Every case starts from an empty folder, so one case's files cannot answer another's.
      TearDown();
      SetUp();
      if (c.mountInfo) {
        std::string text = c.mountInfo;
        // Each '@' becomes the scratch path, so the mount points in the text name real folders
        // created below.
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
          text.replace(at, 1, dir_.string());
        // Only written when given, which is how "no mountinfo" leaves the file absent.
        std::ofstream(dir_ / "mountinfo") << text;
      }
      std::ofstream(dir_ / "cgroup") << c.procCgroup;
      for (const GroupFiles& g : c.groups) {
        const fs::path d = dir_ / g.dir;
        fs::create_directories(d);
        // File names follow the group's own kind, not the host's, so a case can put v1 files where
        // a v2 hierarchy is mounted.
        const bool v2 = g.version == V2;
        if (g.limit) std::ofstream(d / (v2 ? "memory.max" : "memory.limit_in_bytes")) << g.limit << "\n";
        if (g.usage) std::ofstream(d / (v2 ? "memory.current" : "memory.usage_in_bytes")) << g.usage << "\n";
        if (g.stat) std::ofstream(d / "memory.stat") << g.stat;
      }
      uint64_t bytes = 0;
      // Seeded with the kind not expected, so a passing version check shows the call wrote it.
      CgroupVersion version = c.version == V1 ? V2 : V1;
      const bool limited =
          wh::CgroupMemoryRoomBytes((dir_ / "cgroup").string(), (dir_ / "mountinfo").string(), bytes, version);
      EXPECT_EQ(limited, c.limited);
      // A wrong limited answer is already reported above; room and version mean nothing when no
      // limit was found.
      if (limited && c.limited) {
        EXPECT_EQ(bytes, c.room);
        EXPECT_EQ(version, c.version);
      }
    }
  }

  fs::path dir_;
};

// Room is the limit minus the working set (use minus inactive_file), floored at zero, and the
// smallest room over the group and its ancestors wins. In "a tighter parent" the parent gives 6000
// - (5500 - 100) = 600 and the child 4000 - 1000 = 3000, so 600; "max" sets no bound. Inactive
// cache beyond use counts the use as zero: 1000 - 0.
TEST_F(CgroupRoomTest, V2CountsTheWorkingSetAndTheTightestLimitOnTheWayUpBinds) {
  Check({
      {"the page cache the kernel reclaims is not in use", kV2Host, "0::/box\n", {{"fs/box", V2, k8GB, k7GB, kV2Cache}},
       true, 6000000000},
      {"a limit on the process's own group", kV2Host, "0::/jobs/run\n", {{"fs/jobs/run", V2, "4000", "1000"}}, true,
       3000},
      {"no limit anywhere", kV2Host, "0::/jobs/run\n",
       {{"fs/jobs", V2, "max", "5000"}, {"fs/jobs/run", V2, "max", "1000"}}, false},
      {"a tighter parent", kV2Host, "0::/jobs/run\n",
       {{"fs/jobs", V2, "6000", "5500", "inactive_file 100\n"}, {"fs/jobs/run", V2, "4000", "1000"}}, true, 600},
      {"a limit at the root of the hierarchy", kV2Host, "0::/run\n",
       {{"fs", V2, "9000", "1000"}, {"fs/run", V2, "max", "10"}}, true, 8000},
      {"more in use than the limit", kV2Host, "0::/run\n", {{"fs/run", V2, "1000", "1200"}}, true, 0},
      {"more inactive cache than use: none in use", kV2Host, "0::/run\n",
       {{"fs/run", V2, "1000", "200", "inactive_file 300\n"}}, true, 1000},
      {"v1 controllers beside the v2 line", kV2Host, "4:memory:/elsewhere\n0::/run\n",
       {{"fs/run", V2, "2048", "48"}}, true, 2000},
  });
}

// v1 subtracts total_inactive_file. In "a parent's limit binds" jobs gives 4e9 - (3.5e9 - 1e9) =
// 1.5e9; its own inactive_file of 0 is not used, and the near-2^63 limits count as none.
// Controllers may share a line and a mount; with no memory mount, or files of the wrong kind, no
// limit is found.
TEST_F(CgroupRoomTest, V1CountsTheWorkingSetAndTheTightestLimitOnTheWayUpBinds) {
  Check({
      {"the page cache the kernel reclaims is not in use", kV1Host, "5:cpu:/\n4:memory:/box\n",
       {{"fs/memory/box", V1, k8GB, k7GB, kV1Cache}}, true, 6000000000, V1},
      {"no limit reads as a value near 2^63", kV1Host, "4:memory:/jobs/run\n",
       {{"fs/memory", V1, kV1NoLimit, "9000"},
        {"fs/memory/jobs", V1, kV1NoLimit64k, "5000"},
        {"fs/memory/jobs/run", V1, kV1NoLimit, "1000"}},
       false},
      // A parent's own inactive_file leaves out its children's cache; total_inactive_file
      // holds it, as usage_in_bytes holds their use.
      {"a parent's limit binds, its children's cache not in use", kV1Host, "4:memory:/jobs/run\n",
       {{"fs/memory", V1, kV1NoLimit, "9000000000"},
        {"fs/memory/jobs", V1, "4000000000", "3500000000", "inactive_file 0\ntotal_inactive_file 1000000000\n"},
        {"fs/memory/jobs/run", V1, kV1NoLimit, "3000000000",
         "inactive_file 1000000000\ntotal_inactive_file 1000000000\n"}},
       true, 1500000000, V1},
      {"the controller among others on its line and mount",
       "36 32 0:33 / @/fs/cpu,memory rw - cgroup cgroup rw,cpu,memory\n", "4:cpu,memory:/run\n",
       {{"fs/cpu,memory/run", V1, "4000", "1000"}}, true, 3000, V1},
      {"the controller not mounted", kV1Host, "4:memory:/run\n", {{"fs/run", V1, "4000", "1000"}}, false},
      {"v1 files in a v2 hierarchy", kV2Host, "0::/run\n", {{"fs/run", V1, "4000", "1000"}}, false},
  });
}

// Group paths map through the mount's root: a mount of /docker/abc at fs/memory puts /docker/abc
// at fs/memory itself, so /docker/abc/sub is fs/memory/sub (2000 - 1500 = 500, below the 3000
// above it). The folders with 100 of room would win if paths were joined naively. A group outside
// the root, or above it via "..", reads the mount point; of two mounts the deeper root holds the
// group whatever the order; \040 is a space.
TEST_F(CgroupRoomTest, EachHierarchyIsFoundWhereItIsMounted) {
  Check({
      // This machine's layout: v1 controllers under the cgroup folder, v2 under unified.
      {"hybrid: the v1 memory controller", kHybridHost,
       "9:name=systemd:/\n4:memory:/process_api/job\n1:cpu:/\n0::/\n",
       {{"fs/memory/process_api/job", V1, "2000000000", "500000000", "total_inactive_file 100000000\n"}},
       true, 1600000000, V1},
      {"hybrid: the memory controller on the v2 hierarchy",
       "33 32 0:30 / @/fs/cpu rw - cgroup cgroup rw,cpu\n42 32 0:39 / @/fs/unified rw - cgroup2 cgroup2 rw\n",
       "1:cpu:/\n0::/box\n", {{"fs/unified/box", V2, "4000", "1000"}}, true, 3000},
      {"a container's mount whose root is its group",
       "36 32 0:33 /docker/abc @/fs/memory ro - cgroup cgroup rw,memory\n", "4:memory:/docker/abc\n",
       {{"fs/memory", V1, "4000", "1000"}, {"fs/memory/docker/abc", V1, "100", "0"}}, true, 3000, V1},
      {"a group below the mount's root",
       "36 32 0:33 /docker/abc @/fs/memory ro - cgroup cgroup rw,memory\n", "4:memory:/docker/abc/sub\n",
       {{"fs/memory", V1, "4000", "1000"}, {"fs/memory/sub", V1, "2000", "1500"},
        {"fs/memory/docker/abc/sub", V1, "100", "0"}},
       true, 500, V1},
      {"a group outside the mount's root: the mount point", "30 23 0:26 /docker/abc @/fs rw - cgroup2 cgroup2 rw\n",
       "0::/system.slice/other\n", {{"fs", V2, "4000", "1000"}, {"fs/system.slice/other", V2, "100", "0"}}, true, 3000},
      {"a namespace's path above its root: the mount point", kV2Host, "0::/../sibling\n",
       {{"fs", V2, "4000", "1000"}, {"sibling", V2, "100", "0"}}, true, 3000},
      {"of two mounts, the one holding the group deepest (listed last)",
       "30 23 0:26 / @/fs rw - cgroup2 cgroup2 rw\n31 23 0:26 /box @/box rw - cgroup2 cgroup2 rw\n",
       "0::/box/run\n", {{"box/run", V2, "4000", "1000"}, {"fs/box/run", V2, "100", "0"}}, true, 3000},
      {"of two mounts, the one holding the group deepest (listed first)",
       "31 23 0:26 /box @/box rw - cgroup2 cgroup2 rw\n30 23 0:26 / @/fs rw - cgroup2 cgroup2 rw\n",
       "0::/box/run\n", {{"box/run", V2, "4000", "1000"}, {"fs/box/run", V2, "100", "0"}}, true, 3000},
      {"a mount point with a space", "30 23 0:26 / @/cgroup\\040fs rw - cgroup2 cgroup2 rw\n", "0::/run\n",
       {{"cgroup fs/run", V2, "4000", "1000"}}, true, 3000},
  });
}

// Unreadable or malformed limit or use files, or no usable line, give no limit; a damaged or
// incomplete memory.stat only drops the cache deduction (1000 - 200 = 800); a level with an empty
// limit is skipped and the limited level below still gives 3000.
TEST_F(CgroupRoomTest, MissingOrDamagedFilesClaimNoRoom) {
  Check({
      {"no mountinfo", nullptr, "0::/run\n", {{"fs/run", V2, "4000", "1000"}}, false},
      {"no cgroup line of either kind", kHybridHost, "1:cpu:/\n", {{"fs/memory", V1, "4000", "1000"}}, false},
      {"damaged cgroup lines", kHybridHost, "garbage\n4:memory\n::\n0::\n0::run\n",
       {{"fs/unified", V2, "4000", "1000"}, {"fs/memory", V1, "4000", "1000"}}, false},
      {"damaged mountinfo lines", "garbage\n- cgroup2\n1 2 3 4 5 6 - \n30 23 0:26 / @/fs rw - cgroup\n",
       "0::/run\n4:memory:/run\n", {{"fs/run", V2, "4000", "1000"}, {"fs/run", V1, "4000", "1000"}}, false},
      {"a damaged limit", kV2Host, "0::/run\n", {{"fs/run", V2, "12ab", "48"}}, false},
      {"a limit whose use cannot be read", kV2Host, "0::/run\n", {{"fs/run", V2, "2048", nullptr}}, false},
      {"a damaged v1 use", kV1Host, "4:memory:/run\n", {{"fs/memory/run", V1, "2048", "-1"}}, false},
      {"a damaged memory.stat: the whole use counts", kV2Host, "0::/run\n",
       {{"fs/run", V2, "1000", "200", "inactive_file lots\n"}}, true, 800},
      {"a v1 memory.stat without total_inactive_file: the whole use counts", kV1Host, "4:memory:/run\n",
       {{"fs/memory/run", V1, "1000", "200", "inactive_file 200\n"}}, true, 800, V1},
      {"a damaged level above a limited one", kV2Host, "0::/jobs/run\n",
       {{"fs/jobs", V2, "", "5000"}, {"fs/jobs/run", V2, "4000", "1000"}}, true, 3000},
  });
}

// Neither file exists: the call returns false rather than failing.
TEST_F(CgroupRoomTest, NoCgroupFileMeansNoLimit) {
  uint64_t bytes = 0;
  CgroupVersion version = V2;
  EXPECT_FALSE(
      wh::CgroupMemoryRoomBytes((dir_ / "missing").string(), (dir_ / "missing").string(), bytes, version));
}

}  // namespace
