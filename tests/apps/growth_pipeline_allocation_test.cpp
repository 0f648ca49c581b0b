// The growth job's stages when memory runs out in one that has no catch of its own:
// this program fails allocations from the moment a chosen stage starts. The run fails
// naming the stage and what it can lower, instead of a bare "out of memory".
#include "apps/growth_pipeline.h"
#include "tests/apps/failing_at_stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace wh::app {
namespace {

// The first allocation as the stage starts fails. What the run can lower follows what
// the stage holds: samples follow the targets' area, plants weigh from the plan on.
// Measuring catches its own and marks it out of memory, and says the same.
TEST(GrowthPipelineAllocation, AStageOutOfMemoryIsNamedWithWhatToLower) {
    const std::string lawn = ::testing::TempDir() + "wh_pipeline_allocation_lawn.obj";
    std::ofstream(lawn) << "v 0 0 0\nv 40 0 0\nv 40 40 0\nv 0 40 0\nusemtl 39\nf 1 2 3 4\n";
    const std::string fewerPlants = "grow fewer plants (an earlier --year or a lower --budget)";
    struct Case {
        const char* stage;  // as the run shows it starting
        bool fromFile;
        std::string error;  // T: the run's target triangles
    };
    const Case cases[] = {
        {"reading the targets", false, "reading the targets: out of memory: give the run more memory"},
        {"sampling", false, "sampling: out of memory. It holds T target triangles: give the run more memory"},
        {"sampling", true,
         "sampling: out of memory. It holds T target triangles: give fewer or smaller targets (--targets)"},
        {"measuring", false, "measuring: out of memory. It holds T target triangles: give the run more memory"},
        {"planning the growth", false, "planning: out of memory. It holds T target triangles: " + fewerPlants},
        {"planning the growth", true,
         "planning: out of memory. It holds T target triangles: " + fewerPlants +
             " or give fewer or smaller targets (--targets)"},
        {"growing", false, "growing: out of memory. It holds T target triangles: " + fewerPlants},
        {"growing", true,
         "growing: out of memory. It holds T target triangles: " + fewerPlants +
             " or give fewer target triangles (--targets)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + (c.fromFile ? ", targets from a file" : ""));
        GrowOptions options;
        options.block = SmallCityBlock();
        options.pointsPerSqMetre = 0.5f;
        options.budget = 1e5;
        options.threads = 2;
        if (c.fromFile) options.targetsPath = lawn;
        GrowRun run;
        std::string error;
        ASSERT_TRUE(RunGrowPipeline(options, run, error)) << error;
        std::string want = c.error;
        if (const std::size_t at = want.find(" T "); at != std::string::npos)
            want.replace(at + 1, 1, Count(run.targets.materialIds.size()));

        bool ok = true;
        {
            whtest::FailingAtStage failing(c.stage, 1, 0);
            ok = RunGrowPipeline(options, run, error, failing.Line());
            EXPECT_TRUE(failing.Reached());
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, want);
        EXPECT_EQ(run.mesh.TriangleCount(), 0u);
    }
    std::remove(lawn.c_str());
}

}  // namespace
}  // namespace wh::app
