/*
 * Tests the CPU build of the sky and ground lighting grid from a density grid, and its trilinear
 * sampling. UniformGrid builds a real density grid, then overwrites every voxel byte through
 * BrickByteOffset. A test can therefore set an exact uniform density whatever the cloud parameters
 * would give. Separate tests check the grid dimensions on an empty box, depth shading in a dense
 * one, and results that match across thread counts. Others cover fallbacks for NaN parameters, the
 * refusal of cancelled or empty input, and sampling at cell centres with clamped edges.
 */
#include "engines/cloud/gi_grid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace olcloud;

CloudParams Defaults() {
    CloudParams p;
    // Params start from InitCloudParams so that each test changes only the fields it cares about.
    InitCloudParams(&p);
    return p;
}

RenderSettings Settings(int32_t giQuality) {
    RenderSettings s;
    InitRenderSettings(&s);
    s.giQuality = giQuality;
    return s;
}

// A built grid over `box` with a uniform density byte everywhere.
DensityGrid UniformGrid(const GridBox& box, uint8_t byte) {
    CloudParams p = Defaults();
    p.baseAltitude = 1e6f;  // the layer lies far above the box: the fill is all zero
    DensityGrid g;
    std::string error;
    EXPECT_TRUE(BuildDensityGrid(p, box, 0.2f, 20000, false, nullptr, &g, &error, 2)) << error;
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x) g.voxels[BrickByteOffset(g, x, y, z)] = byte;
    return g;
}

TEST(GiGrid, EmptyGridSeesTheWholeSkyAndTheGround) {
    // Long and narrow, so that the axis limits keep the cell count small.
    const GridBox box{{-10000, -10, 500}, {10000, 10, 1500}};
    const DensityGrid density = UniformGrid(box, 0);
    GiGrid gi;
    std::string error;
    ASSERT_TRUE(BuildGiGridCpu(density, Defaults(), Settings(0), nullptr, &gi, &error, 3)) << error;
    EXPECT_EQ(gi.valid, 1);
    // 20000 x 20 x 1000 m over 120,000 cells: s = cbrt(4e8 / 1.2e5) = 14.94 m
    EXPECT_EQ(gi.nx, 256);
    EXPECT_EQ(gi.ny, 2);
    EXPECT_EQ(gi.nz, 67);
    EXPECT_EQ(gi.origin, box.min);
    for (size_t i = 0; i < gi.sky.size(); ++i) {
        ASSERT_NEAR(gi.sky[i], 1.0f, 1e-5f);  // the nine weights sum to 1
        // With no density anywhere, the ground term is exactly 1 in every cell.
        ASSERT_EQ(gi.ground[i], 1.0f);
    }
    const GiSample s = SampleGiGrid(gi, 0.0f, 0.0f, 1000.0f);
    EXPECT_NEAR(s.sky, 1.0f, 1e-5f);
    EXPECT_NEAR(s.ground, 1.0f, 1e-5f);
}

TEST(GiGrid, DenseCloudShadesSkyMoreDeepInsideAndThreadsAgree) {
    const GridBox box{{0, 0, 0}, {8000, 40, 400}};
    const DensityGrid density = UniformGrid(box, 255);
    CloudParams p = Defaults();
    p.thickness = 400.0f;
    GiGrid one, many;
    std::string error;
    // The last argument is the thread count. Results from one and four threads must be
    // bit-identical, which EXPECT_EQ on whole vectors checks.
    ASSERT_TRUE(BuildGiGridCpu(density, p, Settings(0), nullptr, &one, &error, 1)) << error;
    ASSERT_TRUE(BuildGiGridCpu(density, p, Settings(0), nullptr, &many, &error, 4)) << error;
    EXPECT_EQ(one.sky, many.sky);
    EXPECT_EQ(one.ground, many.ground);
    // Both samples lie at the box's middle in x and y. At 395 m and 5 m they sit near the top and
    // the bottom of the 400 m deck.
    const GiSample top = SampleGiGrid(one, 4000.0f, 20.0f, 395.0f);
    const GiSample bottom = SampleGiGrid(one, 4000.0f, 20.0f, 5.0f);
    EXPECT_LT(top.sky, 1.0f);
    EXPECT_LT(bottom.sky, top.sky);
    EXPECT_GT(bottom.ground, top.ground);
    EXPECT_GT(bottom.sky, 0.0f);
}

TEST(GiGrid, NanDeckFieldsFallBackToTheirFloors) {
    const DensityGrid density = UniformGrid(GridBox{{0, 0, 0}, {400, 40, 400}}, 255);
    CloudParams p = Defaults();
    p.thickness = std::numeric_limits<float>::quiet_NaN();
    p.extinction = std::numeric_limits<float>::quiet_NaN();
    GiGrid gi;
    std::string error;
    ASSERT_TRUE(BuildGiGridCpu(density, p, Settings(0), nullptr, &gi, &error, 2)) << error;
    for (size_t i = 0; i < gi.sky.size(); ++i) {
        // Every cell must stay finite even when thickness and extinction are NaN.
        ASSERT_TRUE(std::isfinite(gi.sky[i])) << i;
        ASSERT_TRUE(std::isfinite(gi.ground[i])) << i;
    }
}

TEST(GiGrid, CancelAndInvalidInputAreRefused) {
    const DensityGrid density = UniformGrid(GridBox{{0, 0, 0}, {100, 100, 100}}, 0);
    // The flag is already set, so the build must stop, report "cancelled" and leave the grid
    // invalid.
    std::atomic<bool> cancel{true};
    GiGrid gi;
    std::string error;
    EXPECT_FALSE(BuildGiGridCpu(density, Defaults(), Settings(2), &cancel, &gi, &error, 2));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(gi.valid, 0);
    error.clear();
    // A default DensityGrid holds no voxels. It must be refused with some error text.
    EXPECT_FALSE(BuildGiGridCpu(DensityGrid{}, Defaults(), Settings(2), nullptr, &gi, &error, 2));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(gi.valid, 0);
}

TEST(GiGrid, SamplingIsTrilinearWithClampedEdges) {
    GiGrid gi;
    gi.valid = 1;
    gi.nx = 2;
    gi.ny = 2;
    gi.nz = 4;
    gi.origin = {10, 0, 0};
    // Samples sit at cell centres: in x the centres are 11 and 13, since the origin is 10 and
    // cells are 2 wide. In z the centres are 0.5, 1.5, 2.5 and 3.5.
    gi.cellSize = {2, 1, 1};
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Cells are pushed with x fastest, so sky holds the x index and ground holds the z
                // index.
                gi.sky.push_back(static_cast<float>(x));
                gi.ground.push_back(static_cast<float>(z));
            }
    // x = 12 lies halfway between the centres 11 and 13, so sky is 0.5. Likewise z = 1.25 lies a
    // quarter past centre 0.5... more precisely 0.75 of the way from 0.5 to 1.5, so ground is
    // 0.75.
    EXPECT_FLOAT_EQ(SampleGiGrid(gi, 12.0f, 1.0f, 1.0f).sky, 0.5f);
    EXPECT_FLOAT_EQ(SampleGiGrid(gi, 12.0f, 1.0f, 1.25f).ground, 0.75f);
    EXPECT_FLOAT_EQ(SampleGiGrid(gi, -50.0f, 1.0f, 1.0f).sky, 0.0f);   // clamped low
    EXPECT_FLOAT_EQ(SampleGiGrid(gi, 90.0f, 1.0f, 1.0f).sky, 1.0f);    // clamped high
    EXPECT_FLOAT_EQ(SampleGiGrid(gi, 12.0f, 1.0f, 99.0f).ground, 3.0f);
    // A NaN coordinate ends on the low edge, giving the x = 0 value.
    const GiSample nan = SampleGiGrid(gi, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(nan.sky, 0.0f);
    // An invalid grid answers full sky (1) and no ground (0).
    const GiSample none = SampleGiGrid(GiGrid{}, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(none.sky, 1.0f);
    EXPECT_EQ(none.ground, 0.0f);
}

}  // namespace
