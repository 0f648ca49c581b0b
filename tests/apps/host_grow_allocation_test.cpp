// The growth job through the host when the plant object runs out of memory for its
// mesh: this program fails every allocation of at least a chosen size. The run fails
// naming the stage, instead of handing on the empty mesh the host got.
#include "apps/host_grow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations of this many bytes or more fail; 0: none fails.
std::atomic<std::size_t> gFailFrom{0};

}  // namespace

void* operator new(std::size_t n) {
  const std::size_t from = gFailFrom.load();
  if (from != 0 && n >= from) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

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
  gFailFrom = 16u << 20;
  const bool ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error);
  gFailFrom = 0;
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "the plant object: Out of memory while growing the plants: the plants are not shown.");
  EXPECT_EQ(run.mesh.TriangleCount(), 0u);
}

}  // namespace
