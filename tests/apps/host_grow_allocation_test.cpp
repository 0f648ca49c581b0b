// The growth job through the host when the plant object runs out of memory for its
// mesh: this program fails every allocation of at least a chosen size. The run fails
// naming the stage, instead of handing on the empty mesh the host got.
#include "../failing_allocations.h"
#include "apps/host_grow.h"

#include <gtest/gtest.h>

namespace {

using failing_allocations::failFrom;

TEST(HostGrowAllocation, APlantMeshOutOfMemoryFailsTheRunNamingTheStage) {
  wh::app::GrowOptions options;
  options.block = wh::app::SmallCityBlock();
  options.pointsPerSqMetre = 0.5f;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  ASSERT_GT(run.mesh.TriangleCount(), 500000u);

  // Measuring and planning the small block need far less than the grown mesh.
  failFrom = 16u << 20;
  const bool ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error);
  failFrom = 0;
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "the plant object: Out of memory while growing the plants: the plants are not shown.");
  EXPECT_EQ(run.mesh.TriangleCount(), 0u);
}

}  // namespace
