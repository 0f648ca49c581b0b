/*
 * Checks how a DensityGrid is sized from cloud params, a box, a quality and a voxel budget, how
 * voxels are laid out in 8×8×8 bricks of two bytes each, how SampleBrickGrid blends them, how the
 * occupancy mask dilates, and that BuildDensityGrid fills voxels with the quantised model density
 * whatever the thread count. Hand-built grids are sized with SizeDensityGrid and then written
 * directly, without running a build.
 */
#include "engines/cloud/density_grid.h"

#include "engines/cloud/cloud_density.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace olcloud;

CloudParams Defaults() {
    CloudParams p;
    InitCloudParams(&p);
    return p;
}

// Params whose detail size is exactly 1 m, so that quality 1 gives 1 m voxels.
CloudParams UnitDetail() {
    CloudParams p = Defaults();
    p.noiseScale = 1.0f;
    p.octaves = 1;
    p.erosion = 0.0f;
    return p;
}

// A sized grid with zeroed storage, for tests that write voxels by hand.
DensityGrid HandGrid(float density, int nx, int ny, int nz) {
    // A 2^30 budget means no reduction, so quality 1 over a box n m long gives n voxels per axis.
    CloudParams p = UnitDetail();
    p.density = density;
    DensityGrid g;
    std::string error;
    EXPECT_TRUE(SizeDensityGrid(p, GridBox{{0, 0, 0}, {static_cast<float>(nx), static_cast<float>(ny),
                                                       static_cast<float>(nz)}},
                                1.0f, 1u << 30, &g, nullptr, &error))
        << error;
    // Zeroed storage for every brick; the second byte of each voxel stays 0 unless a test sets it.
    g.voxels.assign(static_cast<size_t>(g.bricksX) * g.bricksY * g.bricksZ * kBrickBytes, 0);
    return g;
}

TEST(SizeDensityGrid, BudgetScalesEveryAxisByTheCubeRoot) {
    DensityGrid g;
    bool reduced = false;
    std::string error;
    ASSERT_TRUE(SizeDensityGrid(UnitDetail(), GridBox{{-200, -200, 1000}, {200, 200, 1100}}, 1.0f, 1000000, &g,
                                &reduced, &error));
    EXPECT_TRUE(reduced);
    // 400 x 400 x 100 = 16 million voxels, k = cbrt(1 / 16) = 0.39685
    EXPECT_EQ(g.nx, 158);
    EXPECT_EQ(g.ny, 158);
    EXPECT_EQ(g.nz, 39);
    EXPECT_EQ(g.bricksX, 20);
    EXPECT_EQ(g.bricksZ, 5);
    EXPECT_FLOAT_EQ(g.voxel.x, 400.0f / 158.0f);
    EXPECT_FLOAT_EQ(g.voxel.z, 100.0f / 39.0f);
    EXPECT_EQ(g.origin, (wh::Vec3{-200, -200, 1000}));
    EXPECT_EQ(g.densityScale, 1.0f);

    // A budget exactly equal to the 16 million voxels needs no reduction.
    ASSERT_TRUE(SizeDensityGrid(UnitDetail(), GridBox{{0, 0, 0}, {400, 400, 100}}, 1.0f, 16000000, &g, &reduced,
                                &error));
    EXPECT_FALSE(reduced);
    EXPECT_EQ(g.nx, 400);
    EXPECT_EQ(g.nz, 100);
}

TEST(SizeDensityGrid, DetailSizeQualityAndLimits) {
    struct Case {
        const char* what;
        float noiseScale;
        int32_t octaves;
        float erosion;
        float quality;
        float extent;
        int32_t expected;
    };
    // The count is the extent over the voxel edge, rounded up and held between the floor and 2048:
    // 1802 / (300 / 2.02^4 = 18.02) = 100.01 gives 101, while 3000 / 300 gives exactly 10. Quality
    // divides the edge (300 / 4 = 75), and the 5 m box still gets 2 voxels.
    const Case cases[] = {
        {"box smaller than the detail", 300.0f, 1, 0.0f, 1.0f, 5.0f, 2},
        {"one octave: detail is the noise scale", 300.0f, 1, 0.0f, 1.0f, 3000.0f, 10},
        {"five octaves: 300 / 2.02^4", 300.0f, 5, 0.0f, 1.0f, 1802.0f, 101},
        {"erosion detail is finer", 300.0f, 1, 0.45f, 1.0f, 540.0f, 10},  // 0.18 x 300 = 54
        {"quality divides the edge", 300.0f, 1, 0.0f, 4.0f, 3000.0f, 40},
        {"quality below 1 counts as 1", 300.0f, 1, 0.0f, 0.5f, 3000.0f, 10},
        {"edge never below 0.25 m", 1.0f, 1, 0.0f, 100.0f, 10.0f, 40},
        {"at most 2048 per axis", 1.0f, 1, 0.0f, 1.0f, 5000.0f, 2048},
    };
    for (const Case& c : cases) {
        CloudParams p = Defaults();
        p.noiseScale = c.noiseScale;
        p.octaves = c.octaves;
        p.erosion = c.erosion;
        p.density = 3.0f;
        DensityGrid g;
        std::string error;
        ASSERT_TRUE(SizeDensityGrid(p, GridBox{{0, 0, 0}, {c.extent, 1.0f, 1.0f}}, c.quality, 1ull << 40, &g, nullptr,
                                    &error))
            << c.what;
        EXPECT_EQ(g.nx, c.expected) << c.what;
        // densityScale follows p.density.
        EXPECT_EQ(g.densityScale, 3.0f);
    }
}

TEST(SizeDensityGrid, NanDeckFieldsTakeTheirFloors) {
    // A corrupt deck must still give a small, sane grid: a NaN noise scale once made
    // every count INT_MIN, which then wrapped the brick and voxel counts.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each of these fields is set to NaN in turn.
    for (float CloudParams::*field : {&CloudParams::noiseScale, &CloudParams::erosionScale, &CloudParams::density}) {
        CloudParams p = Defaults();
        p.*field = nan;
        DensityGrid g;
        std::string error;
        ASSERT_TRUE(SizeDensityGrid(p, GridBox{{0, 0, 0}, {1000, 1000, 500}}, 1.0f, 1000000, &g, nullptr, &error));
        for (int32_t n : {g.nx, g.ny, g.nz}) {
            EXPECT_GE(n, kGridMinCount);
            EXPECT_LE(n, kGridMaxCount);
        }
        EXPECT_EQ(g.densityScale, 1.0f);
    }
}

TEST(SizeDensityGrid, RefusesEmptyInvertedAndNonFiniteBoxes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Zero width, inverted, NaN or infinite corners, and finite corners whose difference
    // overflows: both sizing and a full build refuse with an error text and leave valid at 0.
    const GridBox boxes[] = {
        {{0, 0, 0}, {0, 10, 10}},     {{0, 0, 0}, {10, -1, 10}}, {{nan, 0, 0}, {10, 10, 10}},
        {{0, 0, 0}, {10, 10, inf}},   {{-inf, 0, 0}, {10, 10, 10}},
        {{-3e38f, 0, 0}, {3e38f, 10, 10}},  // finite corners, infinite extent
    };
    for (const GridBox& box : boxes) {
        DensityGrid g;
        std::string error;
        EXPECT_FALSE(SizeDensityGrid(Defaults(), box, 1.0f, 1000000, &g, nullptr, &error));
        EXPECT_FALSE(error.empty());
        error.clear();
        EXPECT_FALSE(BuildDensityGrid(Defaults(), box, 1.0f, 1000000, true, nullptr, &g, &error, 2));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(g.valid, 0);
    }
}

TEST(BrickGrid, AddressingIsABijectionOntoTheBricks) {
    // 17 × 9 × 10 voxels need 3 × 2 × 2 bricks of 8. Offsets must be even, in range and distinct.
    const DensityGrid g = HandGrid(1.0f, 17, 9, 10);
    ASSERT_EQ(g.bricksX, 3);
    ASSERT_EQ(g.bricksY, 2);
    ASSERT_EQ(g.bricksZ, 2);
    std::set<size_t> seen;
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x) {
                const size_t o = BrickByteOffset(g, x, y, z);
                EXPECT_EQ(o % 2, 0u);
                EXPECT_LT(o + 1, g.voxels.size());
                EXPECT_TRUE(seen.insert(o).second);
            }
    // Brick order: x, then y, then z; inside a brick x, then y, then z.
    EXPECT_EQ(BrickByteOffset(g, 8, 0, 0), 1024u);
    EXPECT_EQ(BrickByteOffset(g, 0, 8, 0), 3u * 1024u);
    EXPECT_EQ(BrickByteOffset(g, 0, 0, 8), 6u * 1024u);
    // Voxel (1, 1, 1) is number 1 + 8 + 64 = 73 in brick 0, at byte 146.
    EXPECT_EQ(BrickByteOffset(g, 1, 1, 1), 2u * (64 + 8 + 1));
}

TEST(BrickGrid, TrilinearSamplesOfALinearFieldAcrossBrickBorders) {
    DensityGrid g = HandGrid(2.0f, 20, 18, 12);
    // Byte = 5 x + 3 y + 2 z at each voxel: trilinear blending reproduces it exactly
    // wherever all eight corners lie in the grid, one brick or several.
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x) {
                const size_t o = BrickByteOffset(g, x, y, z);
                // The largest value, 5·19 + 3·17 + 2·11 = 168, fits a byte; the positions below
                // straddle the brick borders at 8 and 16.
                g.voxels[o] = static_cast<uint8_t>(5 * x + 3 * y + 2 * z);
                g.voxels[o + 1] = 255;
            }
    const float scale = 2.0f / 255.0f;
    for (float x : {0.5f, 3.3f, 7.5f, 7.9f, 8.0f, 8.5f, 15.75f, 16.2f, 19.5f}) {
        for (float y : {0.5f, 7.7f, 8.25f, 17.5f}) {
            for (float z : {0.5f, 6.1f, 8.5f, 11.5f}) {
                // Voxel centres sit at i + 0.5, so position x reads index x - 0.5; one byte step
                // is density / 255.
                const float expected = (5.0f * (x - 0.5f) + 3.0f * (y - 0.5f) + 2.0f * (z - 0.5f)) * scale;
                EXPECT_NEAR(SampleBrickGrid(g, x, y, z), expected, 1e-4f) << x << " " << y << " " << z;
            }
        }
    }
}

TEST(BrickGrid, FarFaceBlendsWithAnOutsideCornerAndOutsideIsZero) {
    DensityGrid g = HandGrid(1.0f, 16, 16, 16);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) g.voxels[BrickByteOffset(g, x, y, z)] = 204;
    const float full = 204.0f / 255.0f;
    EXPECT_NEAR(SampleBrickGrid(g, 8.0f, 8.0f, 8.0f), full, 1e-6f);
    // At 16.0 the sample lies halfway between the last centre (15.5) and an outside neighbour
    // taken as 0, so it reads half; at the far corner all three axes halve it to 1/8. Once both
    // neighbours on an axis are outside (16.6, -0.6), and for NaN or huge positions, it reads 0.
    EXPECT_NEAR(SampleBrickGrid(g, 16.0f, 8.0f, 8.0f), 0.5f * full, 1e-6f);      // far face, i = n - 1
    EXPECT_NEAR(SampleBrickGrid(g, 0.0f, 8.0f, 8.0f), 0.5f * full, 1e-6f);       // near face, i = -1
    EXPECT_NEAR(SampleBrickGrid(g, 16.0f, 16.0f, 16.0f), 0.125f * full, 1e-6f);  // far corner
    EXPECT_EQ(SampleBrickGrid(g, 16.6f, 8.0f, 8.0f), 0.0f);
    EXPECT_EQ(SampleBrickGrid(g, 8.0f, -0.6f, 8.0f), 0.0f);
    EXPECT_EQ(SampleBrickGrid(g, std::numeric_limits<float>::quiet_NaN(), 8.0f, 8.0f), 0.0f);
    EXPECT_EQ(SampleBrickGrid(g, 8.0f, 8.0f, 1e30f), 0.0f);
}

TEST(Occupancy, MarksAreDilatedByOneBrick) {
    struct Case {
        const char* what;
        int x, y, z;
        size_t expected;
    };
    // 40³ voxels make 5 bricks per axis, one 8 m occupancy cell per brick. A marked brick and its
    // neighbours are set: 3 × 3 × 3 = 27 in the middle; voxel 24 starts brick 3, so bricks 1..4
    // are marked in x, 4 × 3 × 3 = 36; at the corner dilation is clipped to 2 × 2 × 2 = 8.
    const Case cases[] = {
        {"voxel inside a middle brick", 20, 20, 20, 27},
        {"first voxel of a brick also marks the brick before", 24, 20, 20, 36},
        {"corner brick", 2, 2, 0, 8},
    };
    for (const Case& c : cases) {
        DensityGrid g = HandGrid(1.0f, 40, 40, 40);
        g.voxels[BrickByteOffset(g, c.x, c.y, c.z)] = 255;
        BuildOccupancyMask(g, 3);
        ASSERT_EQ(g.cellsX, 5);
        EXPECT_FLOAT_EQ(g.cellSize.x, 8.0f);
        size_t count = 0;
        for (uint8_t v : g.occupancy) count += v;
        EXPECT_EQ(count, c.expected) << c.what;
    }
    // With no density, no cell is marked.
    DensityGrid empty = HandGrid(1.0f, 40, 40, 40);
    BuildOccupancyMask(empty, 2);
    for (uint8_t v : empty.occupancy) EXPECT_EQ(v, 0);
}

TEST(BuildDensityGrid, CancelBeforeTheBuildLeavesTheGridInvalid) {
    // Cancel is already set, so the build stops with "cancelled" and valid stays 0.
    std::atomic<bool> cancel{true};
    DensityGrid g;
    std::string error;
    EXPECT_FALSE(BuildDensityGrid(Defaults(), GridBox{{-2000, -2000, 900}, {2000, 2000, 1600}}, 1.0f, 200000, true,
                                  &cancel, &g, &error, 4));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(g.valid, 0);
}

TEST(BuildDensityGrid, ManyThreadsFillBitIdenticallyToOne) {
    const CloudParams p = Defaults();
    const GridBox box{{-3000, -3000, 850}, {3000, 3000, 1700}};
    DensityGrid one, many;
    std::string error;
    std::atomic<bool> cancel{false};
    // The last argument is the thread count: 1 and 5 must give identical bytes and masks.
    // bounds[1] and bounds[5] hold the box's far x and z.
    ASSERT_TRUE(BuildDensityGrid(p, box, 1.0f, 24000, true, &cancel, &one, &error, 1)) << error;
    ASSERT_TRUE(BuildDensityGrid(p, box, 1.0f, 24000, true, &cancel, &many, &error, 5)) << error;
    EXPECT_EQ(one.valid, 1);
    EXPECT_GT(static_cast<size_t>(one.nx) * one.ny * one.nz, 8192u);  // large enough to run threaded
    EXPECT_EQ(one.voxels, many.voxels);
    EXPECT_EQ(one.occupancy, many.occupancy);
    EXPECT_FLOAT_EQ(one.bounds[1], 3000.0f);
    EXPECT_FLOAT_EQ(one.bounds[5], 1700.0f);

    // The grid holds what the model gives at the voxel centres.
    size_t filled = 0, occupied = 0;
    for (int z = 0; z < one.nz; ++z)
        for (int y = 0; y < one.ny; ++y)
            for (int x = 0; x < one.nx; ++x) {
                const size_t o = BrickByteOffset(one, x, y, z);
                // Each voxel must be the quantised model density at its centre, with minVoxel as
                // footprint, and its second byte 255.
                const float d = SampleCloudDensity(one.origin.x + (static_cast<float>(x) + 0.5f) * one.voxel.x,
                                                   one.origin.y + (static_cast<float>(y) + 0.5f) * one.voxel.y,
                                                   one.origin.z + (static_cast<float>(z) + 0.5f) * one.voxel.z, p,
                                                   one.minVoxel);
                ASSERT_EQ(one.voxels[o], QuantiseDensity(d, one.densityScale));
                ASSERT_EQ(one.voxels[o + 1], 255);
                if (one.voxels[o] > 0) ++filled;
            }
    for (uint8_t v : one.occupancy) occupied += v;
    EXPECT_GT(filled, 0u);
    EXPECT_GT(occupied, 0u);
}

TEST(QuantiseDensity, RoundsAndClamps) {
    // Density / scale × 255, rounded to nearest and clamped to [0, 255]; negatives and NaN give 0.
    EXPECT_EQ(QuantiseDensity(0.0f, 1.0f), 0);
    EXPECT_EQ(QuantiseDensity(1.0f, 1.0f), 255);
    EXPECT_EQ(QuantiseDensity(5.0f, 2.0f), 255);
    EXPECT_EQ(QuantiseDensity(-1.0f, 1.0f), 0);
    EXPECT_EQ(QuantiseDensity(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0);
    EXPECT_EQ(QuantiseDensity(1.0f, 2.0f), 128);  // 127.5 rounds up
}

}  // namespace
