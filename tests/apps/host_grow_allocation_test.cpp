// The growth job through the host when the plant object runs out of memory for its
// mesh, the buildings for their aging, or any other step: this program fails every
// allocation of at least a chosen size, or a chosen one by its turn. The run fails
// naming the stage and what to lower, instead of handing on the empty mesh the host
// got or saying no more than "out of memory".
#include "apps/host_grow.h"
#include "tests/apps/failing_at_stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using failing_allocations::failFrom;
using failing_allocations::failIn;

// A plant scene on the host, grown once with nothing failing, for a test to fail the
// allocations of a later stage.
struct GrownScene {
  wh::app::HostSession session;
  wh::app::PlantScene scene;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
};

void Grow(const wh::app::GrowOptions& options, GrownScene& g) {
  std::string error;
  ASSERT_TRUE(wh::app::SetUpPlantScene(options, WILDHOLD_PLUGIN_PATH, g.session, g.run, g.host, g.scene, error))
      << error;
  ASSERT_TRUE(wh::app::GrowPlantScene(options, g.scene, g.run, g.host, error)) << error;
}

// The object's own words name the stage; the run adds what it can lower, the budget
// only where it is above the least.
TEST(HostGrowAllocation, APlantMeshOutOfMemoryFailsTheRunNamingTheStageAndWhatToLower) {
  const struct {
    double budget;
    const char* lower;
  } cases[] = {
      {1e6, "an earlier --year"},
      {2e6, "an earlier --year or a lower --budget"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    wh::app::GrowOptions options;
    options.block = wh::app::SmallCityBlock();
    options.pointsPerSqMetre = 0.5f;
    options.budget = c.budget;
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    std::string error;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
    ASSERT_GT(run.mesh.TriangleCount(), 500000u);
    const std::size_t targets = run.targets.materialIds.size();

    // Measuring and planning the small block need far less than the grown mesh.
    failFrom = 16u << 20;
    const bool ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error);
    failFrom = 0;
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "the plant object: Out of memory while growing the plants: the plants are not shown. It grows "
                     "over " + wh::app::Count(targets) + " target triangles: grow fewer plants (" + c.lower + ")");
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }
}

// The job's own copy of the mesh the object handed over (which the OBJ is written
// from) short of memory: the run fails naming the stage and what it can lower.
TEST(HostGrowAllocation, TheJobsCopyOfThePlantMeshOutOfMemoryFailsTheRunNamingTheStage) {
  wh::app::GrowOptions options;
  options.block = wh::app::SmallCityBlock();
  options.pointsPerSqMetre = 0.5f;
  GrownScene g;
  ASSERT_NO_FATAL_FAILURE(Grow(options, g));
  const std::size_t triangles = g.run.triangles;
  ASSERT_GT(triangles, 500000u);

  // The object keeps its mesh from the first build; the copy's positions are the
  // largest block the second asks for.
  failFrom = 9 * sizeof(float) * triangles;
  std::string error;
  const bool ok = wh::app::GrowPlantScene(options, g.scene, g.run, g.host, error);
  failFrom = 0;
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "growing: out of memory while taking the plant object's mesh of " + wh::app::Count(triangles) +
                       " triangles: grow fewer plants (an earlier --year)");
  EXPECT_EQ(g.run.mesh.TriangleCount(), 0u);
}

// Out of memory while the buildings age, wherever it strikes (the host opening the
// rollout, the modifier measuring or aging, the aged meshes read back), fails the run
// naming the stage and what the run can lower, instead of a bare "out of memory" or
// an "aged" mesh the modifier left as it came.
TEST(HostGrowAllocation, AgingOutOfMemoryFailsTheRunNamingTheStage) {
  wh::app::GrowOptions options;
  options.block.shopWindows = options.block.tower = true;  // as --age builds it
  options.pointsPerSqMetre = 0.5f;
  GrownScene g;
  ASSERT_NO_FATAL_FAILURE(Grow(options, g));
  const wh::app::GrowRun& run = g.run;
  std::string error;
  const std::string holds = ". It ages " + wh::app::Count(run.targets.materialIds.size()) +
                            " target triangles with " + wh::app::Count(run.triangles) +
                            " plant triangles held: grow fewer plants (an earlier --year) or age fewer target "
                            "triangles (--targets)";

  struct Case {
    const char* where;
    long turn;         // the allocation that fails, counted from the stage's start
    std::size_t from;  // or every allocation of this many bytes or more
    std::string error;
  };
  const std::string escaped = "aging the buildings: out of memory" + holds;
  const Case cases[] = {
      // Early ones: the stage's own and the host's opening the rollouts.
      {"turn 1", 1, 0, escaped},
      {"turn 10", 10, 0, escaped},
      {"turn 100", 100, 0, escaped},
      // The modifier's per-vertex arrays fail; it catches that itself.
      {"2 MB", 0, 2u << 20, "aging the buildings: City: Could not age the mesh: out of memory" + holds},
      // Then also the host's copies of the mesh, which reach the job.
      {"1 MB", 0, 1u << 20, escaped},
  };
  for (const Case& c : cases) {
    wh::app::HostGrowRun aged;
    failIn = c.turn;
    failFrom = c.from;
    const bool ok = wh::app::AgePlantScene(options, g.scene, run, aged, error);
    failFrom = 0;
    failIn = 0;
    EXPECT_FALSE(ok) << c.where;
    EXPECT_EQ(error, c.error) << c.where;
    EXPECT_TRUE(aged.aged.empty()) << c.where;
  }

  // With the memory back, the next press ages them.
  wh::app::HostGrowRun aged;
  ASSERT_TRUE(wh::app::AgePlantScene(options, g.scene, run, aged, error)) << error;
  ASSERT_FALSE(aged.agingStatus.empty());
  EXPECT_EQ(aged.agingStatus[0].rfind(L"Year 30.0", 0), 0u);
}

// Memory running out in a step with no catch of its own (the first allocation as the
// step shows itself fails) fails the run naming the step and what the run can lower
// there: the plants from painting on, targets from a file, else more memory for the
// run; instead of a bare "out of memory".
TEST(HostGrowAllocation, AStepWithNoCatchOfItsOwnOutOfMemoryIsNamedWithWhatToLower) {
  const std::string lawn = ::testing::TempDir() + "wh_allocation_lawn.obj";
  std::ofstream(lawn) << "v 0 0 0\nv 40 0 0\nv 40 40 0\nv 0 40 0\nusemtl 39\nf 1 2 3 4\n";
  struct Case {
    const char* stage;  // as the run shows it starting
    bool fromFile, paint, viewport;
    std::string error;  // T: the run's target triangles, P: the plant triangles it grows
  };
  const Case cases[] = {
      {"reading the targets", false, false, false, "reading the targets: out of memory: give the run more memory"},
      {"reading the targets", true, false, false,
       "reading the targets: out of memory: give fewer target triangles (--targets)"},
      {"measuring", false, false, false,
       "measuring: out of memory. It holds T target triangles: give the run more memory"},
      {"measuring", true, false, false,
       "measuring: out of memory. It holds T target triangles: give fewer or smaller targets (--targets)"},
      {"painting", false, true, false,
       "painting: out of memory. It holds T target triangles: grow fewer plants (an earlier --year)"},
      {"drawing the viewport", false, false, true,
       "drawing the viewport: out of memory. It holds T target triangles and P plant triangles: grow fewer plants (an "
       "earlier --year)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + (c.fromFile ? ", targets from a file" : ""));
    wh::app::GrowOptions options;
    options.block = wh::app::SmallCityBlock();
    options.pointsPerSqMetre = 0.5f;
    options.paint = c.paint;
    if (c.fromFile) options.targetsPath = lawn;
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    wh::app::ViewportPicture viewport;
    std::string error;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, nullptr,
                                       c.viewport ? &viewport : nullptr))
        << error;
    std::string want = c.error;
    for (const auto& [mark, count] : {std::pair{'T', run.targets.materialIds.size()}, std::pair{'P', run.triangles}})
      if (const std::size_t at = want.find(std::string(" ") + mark + " "); at != std::string::npos)
        want.replace(at + 1, 1, wh::app::Count(count));

    bool ok = true;
    {
      whtest::FailingAtStage failing(c.stage, 1, 0);
      ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, failing.Line(),
                                  c.viewport ? &viewport : nullptr);
      EXPECT_TRUE(failing.Reached());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, want);
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }
  std::remove(lawn.c_str());
}

// The paint mode, and a script's stroke, take back a stroke that runs out of memory
// without a word: the run says that memory ran out while painting and what to lower,
// rather than that a stroke answered -1, that they painted nothing, or going on with
// fewer plants than it painted.
TEST(HostGrowAllocation, PaintingOutOfMemoryFailsTheRunSayingWhatToLower) {
  wh::app::GrowOptions options;
  options.block = wh::app::SmallCityBlock();
  options.pointsPerSqMetre = 0.5f;
  options.paint = true;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  const std::string want = "painting: out of memory. It holds " + wh::app::Count(run.targets.materialIds.size()) +
                           " target triangles: grow fewer plants (an earlier --year)";
  // The script's stroke taken back; a dab stroke taken back, the run going on with less.
  for (const std::size_t from : {std::size_t{700} << 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(std::to_string(from) + " bytes or more");
    bool ok = true;
    {
      // Only while painting: the growing after it has the memory it needs.
      whtest::FailingAtStage failing("painting", 0, from, "planning and growing");
      ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, failing.Line());
      EXPECT_TRUE(failing.Reached());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, want);
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }
}

// Memory running out as a paint file loads fails the run naming the step and what to
// lower: as the job reads and places it, and where the plant object keeps it to itself
// (reading the chunk it is handed, or building the painted plants), instead of growing
// without them.
TEST(HostGrowAllocation, OutOfMemoryLoadingAPaintFileFailsTheRun) {
  const std::string file = ::testing::TempDir() + "wh_allocation_paint_" + std::to_string(::getpid()) + ".whp";
  wh::app::GrowOptions options;
  options.block = wh::app::SmallCityBlock();
  options.pointsPerSqMetre = 0.5f;
  options.paint = true;
  options.savePaintPath = file;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  std::ofstream(file, std::ios::binary) << host.paintFile;
  options.paint = false;
  options.savePaintPath.clear();
  options.loadPaintPath = file;
  const std::string want = "loading the paint file (--load-paint): out of memory. It holds " +
                           wh::app::Count(run.targets.materialIds.size()) +
                           " target triangles: grow fewer plants (an earlier --year)";
  struct Case {
    const char* stage;
    long turn;
    std::size_t from;
  };
  // The job's first allocation, the object's first (reading the chunk), and the painted
  // plants' mesh as it passes a megabyte.
  const Case cases[] = {{"placing the paint file", 1, 0},
                        {"building the painted plants", 1, 0},
                        {"building the painted plants", 0, std::size_t{1} << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + ", turn " + std::to_string(c.turn));
    bool ok = true;
    {
      whtest::FailingAtStage failing(c.stage, c.turn, c.from);
      ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, failing.Line());
      EXPECT_TRUE(failing.Reached());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, want);
  }
  std::remove(file.c_str());
}

}  // namespace
