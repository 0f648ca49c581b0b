/*
 * Checks the olcloud density model against fixed rules and worked numbers: the coverage map and
 * its per-cell cache, the height profile of each cloud type, and SampleCloudDensity with its
 * altitude limits, extent fade, extra layers, footprint, shape field and density map. Every test
 * starts from InitCloudParams defaults and changes only the fields under test. Exact comparisons
 * also hold the model to bit-identical results across threads and between the cached and direct
 * paths.
 */
#include "engines/cloud/cloud_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "engines/cloud/coverage_cache.h"

namespace {

using namespace olcloud;

// Every test starts from these defaults.
CloudParams Defaults() {
    CloudParams p;
    InitCloudParams(&p);
    return p;
}

// Largest density over a vertical line through the layer.
float MaxOverColumn(const CloudParams& p, float x, float y, float footprint = 0.0f) {
    // 61 heights from the base up to 1.5 thicknesses, so the column's top and the empty air above
    // it are both sampled.
    float best = 0.0f;
    for (int i = 0; i <= 60; ++i) {
        const float z = p.baseAltitude + p.thickness * 1.5f * static_cast<float>(i) / 60.0f;
        best = std::max(best, SampleCloudDensity(x, y, z, p, footprint));
    }
    return best;
}

TEST(CoverageMap, OffGivesOnesAndOnStaysInItsRange) {
    CloudParams p = Defaults();
    // Strength 0 switches the map off: both factors are exactly 1 anywhere.
    p.coverageStrength = 0.0f;
    const CoveragePair off = CoverageMap(1234.0f, -987.0f, p);
    EXPECT_EQ(off.coverage, 1.0f);
    EXPECT_EQ(off.height, 1.0f);

    p = Defaults();
    // With strength s, coverage stays in [1 - s, 1 + 0.6 s] and height in (0, bound]; Clamp01F
    // keeps the bounds right for strengths outside [0, 1].
    const float bound = CoverageHeightBound(p);
    for (int i = 0; i < 200; ++i) {
        const CoveragePair c = CoverageMap(static_cast<float>(i) * 937.0f, static_cast<float>(i) * -411.0f, p);
        EXPECT_GE(c.coverage, 1.0f - Clamp01F(p.coverageStrength) - 1e-6f);
        EXPECT_LE(c.coverage, 1.0f + 0.6f * Clamp01F(p.coverageStrength) + 1e-6f);
        EXPECT_GT(c.height, 0.0f);
        EXPECT_LE(c.height, bound);
    }
}

TEST(CoverageCache, MatchesAFreshComputationAfterParametersChange) {
    CloudParams p = Defaults();
    // Cells are at least 1 m; a cell's cached value must equal the direct map at its centre, (c +
    // 0.5) × g. The INT32_MIN cell checks extreme indices too.
    const float g = std::max(p.cellSize, 1.0f);
    auto direct = [&](int32_t cx, int32_t cy, const CloudParams& q) {
        return CoverageMap((static_cast<float>(cx) + 0.5f) * g, (static_cast<float>(cy) + 0.5f) * g, q).coverage;
    };
    const int32_t cells[][2] = {{0, 0}, {-1, 3}, {7, -7}, {-2147483647 - 1, 5}, {123456, -654321}};
    for (const auto& c : cells) EXPECT_EQ(CoverageMapCached(c[0], c[1], p, CoverageCacheKey(p)), direct(c[0], c[1], p));

    // Every field that moves the map changes the key, so no stale value comes back.
    const uint32_t before = CoverageCacheKey(p);
    CloudParams moved = p;
    moved.time = 30.0f;
    EXPECT_NE(CoverageCacheKey(moved), before);
    CloudParams reseeded = p;
    reseeded.seed = 8;
    EXPECT_NE(CoverageCacheKey(reseeded), before);
    // Under each changed parameter set, the cached value on this thread and on a new one must
    // equal the direct value exactly.
    for (const CloudParams* q : {&moved, &reseeded}) {
        for (const auto& c : cells) {
            const float here = CoverageMapCached(c[0], c[1], *q, CoverageCacheKey(*q));
            float fresh = -1.0f;
            std::thread t([&] { fresh = CoverageMapCached(c[0], c[1], *q, CoverageCacheKey(*q)); });
            t.join();
            EXPECT_EQ(here, fresh);
            EXPECT_EQ(here, direct(c[0], c[1], *q));
        }
    }
}

TEST(HeightProfile, EveryTypeStaysInRangeAndVanishesAtTheBase) {
    // -1 and 7 lie outside the named types and must still stay in [0, 1]; every type but 5 is zero
    // at the base.
    for (int32_t type = -1; type <= 7; ++type) {
        for (int i = 0; i <= 100; ++i) {
            const float v = HeightProfile(static_cast<float>(i) / 100.0f, type);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        if (type != 5) {
            EXPECT_EQ(HeightProfile(0.0f, type), 0.0f) << type;
        }
    }
    EXPECT_GT(HeightProfile(0.5f, 1), 0.9f);
    EXPECT_NEAR(HeightProfile(0.0f, 5), 1.0f, 1e-6f);  // the low fog type is densest at the base
}

TEST(CloudDensity, AltitudeLimitsGiveZero) {
    const CloudParams p = Defaults();
    EXPECT_EQ(SampleCloudDensity(0.0f, 0.0f, p.baseAltitude - 0.01f, p, 0.0f), 0.0f);
    EXPECT_EQ(CloudShapeDensity(0.0f, 0.0f, p.baseAltitude - 50.0f, p, 0.0f), 0.0f);
    // CoverageHeightBound is the largest height factor, so nothing can lie above this top.
    const float top = p.baseAltitude + p.thickness * CoverageHeightBound(p);
    EXPECT_EQ(CloudShapeDensity(0.0f, 0.0f, top + 1.0f, p, 0.0f), 0.0f);
    // Above the column's own top (height factor of the coverage map) is empty too.
    for (int i = 0; i < 20; ++i) {
        const float x = static_cast<float>(i) * 1733.0f, y = static_cast<float>(i) * -977.0f;
        const float columnTop = p.baseAltitude + p.thickness * CoverageMap(x, y, p).height;
        EXPECT_EQ(CloudShapeDensity(x, y, columnTop + 0.5f, p, 0.0f), 0.0f);
    }
}

TEST(CloudDensity, DefaultLayerHasCloudAndSkyAndIsBounded) {
    const CloudParams p = Defaults();
    int cloudy = 0, clear = 0;
    // 40 columns; a peak above 0.05 counts as cloud. The defaults must give both cloud and sky and
    // never exceed p.density.
    for (int i = 0; i < 40; ++i) {
        const float v = MaxOverColumn(p, static_cast<float>(i) * 613.0f, static_cast<float>(i) * 211.0f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, p.density);
        (v > 0.05f ? cloudy : clear)++;
    }
    EXPECT_GT(cloudy, 0);
    EXPECT_GT(clear, 0);
}

TEST(CloudDensity, NonFinitePointsGiveZero) {
    const CloudParams p = Defaults();
    // Non-finite coordinates give 0, with or without a footprint.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(SampleCloudDensity(nan, 0.0f, 1200.0f, p, 0.0f), 0.0f);
    EXPECT_EQ(SampleCloudDensity(0.0f, inf, 1200.0f, p, 4.0f), 0.0f);
    EXPECT_EQ(SampleCloudDensity(0.0f, 0.0f, -inf, p, 0.0f), 0.0f);
}

TEST(CloudDensity, TypesWithoutCellsIgnoreTheCellParameters) {
    // Cell size, lobe size, wobble and lean are changed; over 200 points at 0.1 to 0.74 of the
    // thickness, types with cumulus cells must differ somewhere and the others nowhere.
    for (int32_t type : {0, 1, 3, 5}) {
        CloudParams a = Defaults();
        a.cloudType = type;
        a.coverage = 0.9f;
        CloudParams b = a;
        b.cellSize = 777.0f;
        b.lobeSize = 333.0f;
        b.wobble = 0.0f;
        b.lean = 1.5f;
        int differ = 0;
        for (int i = 0; i < 200; ++i) {
            const float x = static_cast<float>(i % 20) * 151.0f, y = static_cast<float>(i / 20) * 173.0f;
            const float z = a.baseAltitude + a.thickness * (0.1f + 0.04f * static_cast<float>(i % 17));
            if (SampleCloudDensity(x, y, z, a, 0.0f) != SampleCloudDensity(x, y, z, b, 0.0f)) ++differ;
        }
        if (HasCumulusCells(type)) {
            EXPECT_GT(differ, 0) << "type " << type;
        } else {
            EXPECT_EQ(differ, 0) << "type " << type;
        }
    }
}

TEST(CloudDensity, ExtentFadeAtAKnownPoint) {
    // Type 3, full coverage and no warp keep the shape fixed, so only the fade scales it. The band
    // is edgeFade × extent = 120 m: x = 950 lies 50 m inside, giving Smooth(50/120) times the
    // unfaded density; at the edge and past it density is 0.
    CloudParams p = Defaults();
    p.cloudType = 3;  // no cells, so the extent only fades
    p.coverage = 1.0f;
    p.domainWarp = 0.0f;
    p.extentX = 1000.0f;
    p.extentY = 1000.0f;
    p.edgeFade = 0.12f;
    int checked = 0;
    for (int i = 0; i <= 80; ++i) {
        const float z = p.baseAltitude + p.thickness * static_cast<float>(i) / 80.0f;
        const float inner = CloudShapeDensity(950.0f, 0.0f, z, p, 0.0f);
        EXPECT_FLOAT_EQ(SampleCloudDensity(950.0f, 0.0f, z, p, 0.0f), Smooth(50.0f / 120.0f) * inner);
        EXPECT_EQ(SampleCloudDensity(1000.0f, 0.0f, z, p, 0.0f), 0.0f);
        EXPECT_EQ(SampleCloudDensity(0.0f, -1000.5f, z, p, 0.0f), 0.0f);
        if (inner > 0.0f) ++checked;
    }
    EXPECT_GT(checked, 0);  // the fade was seen on real density
}

TEST(CloudDensity, ExtraLayersTakeTheLargerDensity) {
    // The second layer is built by ExtraLayerParams from the layer2 fields and weighted by
    // layer2Density; the sample, taken 40% into layer 2, is exactly the larger of it and the main
    // layer.
    CloudParams p = Defaults();
    p.domainWarp = 0.0f;
    p.layer2Density = 0.8f;
    p.layer2Coverage = 1.0f;
    int seen = 0;
    for (int i = 0; i < 60; ++i) {
        const float x = static_cast<float>(i) * 401.0f, y = 37.0f * static_cast<float>(i);
        const float z = p.layer2Base + 0.4f * p.layer2Thickness;
        const CloudParams layer = ExtraLayerParams(p, p.layer2Type, p.layer2Base, p.layer2Thickness,
                                                   p.layer2Coverage, p.layer2NoiseScale);
        const float expected = std::max(CloudShapeDensity(x, y, z, p, 0.0f), CloudShapeDensity(x, y, z, layer, 0.0f) * 0.8f);
        EXPECT_EQ(SampleCloudDensity(x, y, z, p, 0.0f), expected);
        if (expected > 0.0f) ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST(CloudDensity, FootprintAndAnvilStayFiniteAndBounded) {
    // Type 4 (anvil, per the table below), 6000 m thick, with footprints up to 400, sampled up to
    // 5800 m above the base: always finite and within [0, density].
    CloudParams p = Defaults();
    p.cloudType = 4;
    p.thickness = 6000.0f;
    for (float footprint : {0.0f, 2.0f, 30.0f, 400.0f}) {
        for (int i = 0; i < 30; ++i) {
            const float x = static_cast<float>(i) * 977.0f, z = p.baseAltitude + static_cast<float>(i) * 200.0f;
            const float v = SampleCloudDensity(x, -300.0f, z, p, footprint);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, p.density);
        }
    }
}

// Values from a separate single-precision model of the same formulas (every operation
// rounded to float in the written order), so a changed constant, seed or operation
// order in the cells, lobes, noise, carving, erosion, warp or extra layers shows up.
// Twist is 0 so that no library trigonometry enters.
TEST(CloudDensity, MatchesIndependentlyComputedValues) {
    // Each row: type, time and footprint to set, the point, and the reference density, compared
    // within 1e-5.
    struct Case {
        int32_t type;
        float time, footprint, x, y, z, expected;
    };
    const Case layer[] = {
        {1, 100.0f, 5.0f, -1822.56006f, -6557.0f, 1059.30005f, 0.638284028f},   // cells, carving, erosion
        {4, 0.0f, 0.0f, -12886.9297f, -2981.0f, 1206.90002f, 0.627759933f},     // anvil layers and cap
        {4, 0.0f, 3.0f, -6728.1499f, -14430.0f, 1197.0f, 0.776732922f},         // anvil lobes, turning
        {3, 20.0f, 8.0f, -8797.25977f, 2182.0f, 1348.19995f, 0.622982144f},     // no cells
        {6, 0.0f, 2.0f, -10232.5596f, 9133.0f, 1068.30005f, 0.864765584f},      // small cells
    };
    for (const Case& c : layer) {
        SCOPED_TRACE(c.type);
        CloudParams p = Defaults();
        p.cloudType = c.type;
        p.time = c.time;
        p.twist = 0.0f;
        EXPECT_NEAR(CloudShapeDensity(c.x, c.y, c.z, p, c.footprint), c.expected, 1e-5f);
    }

    // Extent fade, a three-octave domain warp moving with the wind, two extra layers.
    CloudParams p = Defaults();
    p.twist = 0.0f;
    p.time = 30.0f;
    p.extentX = 9000.0f;
    p.extentY = 7000.0f;
    p.warpOctaves = 3;
    p.warpWithWind = 1;
    p.warpRise = 2.0f;
    p.warpVertical = 0.7f;
    p.layer2Density = 0.8f;
    p.layer2Base = 1200.0f;
    p.layer3Density = 0.6f;
    p.layer3Base = 1000.0f;
    // One point checks all these settings together through SampleCloudDensity.
    EXPECT_NEAR(SampleCloudDensity(-4912.2998f, 2244.0f, 2127.6001f, p, 6.0f), 0.559635341f, 1e-5f);
}

TEST(CloudDensity, ThreadsSeeTheSameValues) {
    // 200 samples on this thread and on another must match exactly.
    CloudParams p = Defaults();
    std::vector<float> mine, theirs;
    for (int i = 0; i < 200; ++i)
        mine.push_back(SampleCloudDensity(static_cast<float>(i) * 97.0f, 13.0f, 1100.0f + static_cast<float>(i), p, 5.0f));
    std::thread t([&] {
        for (int i = 0; i < 200; ++i)
            theirs.push_back(
                SampleCloudDensity(static_cast<float>(i) * 97.0f, 13.0f, 1100.0f + static_cast<float>(i), p, 5.0f));
    });
    t.join();
    EXPECT_EQ(mine, theirs);
}

TEST(ShapeDensity, SignedDistanceGridSampling) {
    // 3 x 2 x 2 voxels holding d = x index - 1 (m, voxel 2 m), origin at (10, 0, 0).
    std::vector<float> field;
    // Stored x fastest, then y, then z.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) field.push_back(static_cast<float>(x) - 1.0f);
    CloudParams p = Defaults();
    p.useShape = 1;
    p.shapeDims[0] = 3;
    p.shapeDims[1] = 2;
    p.shapeDims[2] = 2;
    p.shapeOrigin[0] = 10.0f;
    p.shapeVoxel = 2.0f;
    // With no data the sampler gives the 1e9 sentinel.
    EXPECT_EQ(SampleShapeSDF(p, 11.0f, 1.0f, 1.0f), 1e9f);  // no data
    p.shapeData = field.data();
    // Samples sit on grid points i × voxel from the origin: x = 11 is halfway from index 0 (-1) to
    // index 1 (0), giving -0.5.
    EXPECT_FLOAT_EQ(SampleShapeSDF(p, 11.0f, 1.0f, 1.0f), -0.5f);
    EXPECT_FLOAT_EQ(SampleShapeSDF(p, 14.0f, 2.0f, 2.0f), 1.0f);  // last voxel, inside the grid
    // Outside: clamped grid value plus the distance to the grid (3 m in x, 4 m in y).
    EXPECT_FLOAT_EQ(SampleShapeSDF(p, 7.0f, 6.0f, 0.0f), -1.0f + 5.0f);
    p.shapeDims[2] = 1;  // a flat grid cannot be interpolated
    EXPECT_EQ(SampleShapeSDF(p, 11.0f, 1.0f, 1.0f), 1e9f);
}

TEST(DensityMap, ScalesTheProfile) {
    // Type 3, full coverage and no warp, as in the extent test. The 4 × 4 map spans -5000..5000 m
    // in x and y (origin -5000, 1/10000 per metre), so every sample falls inside; all-zero data
    // must erase density and all-one data leave it exactly unchanged.
    CloudParams p = Defaults();
    p.cloudType = 3;
    p.coverage = 1.0f;
    p.domainWarp = 0.0f;
    const std::vector<float> zeros(16, 0.0f), ones(16, 1.0f);
    CloudParams withZeros = p, withOnes = p;
    for (CloudParams* q : {&withZeros, &withOnes}) {
        q->useDensityMap = 1;
        q->mapDims[0] = 4;
        q->mapDims[1] = 4;
        q->mapOrigin[0] = -5000.0f;
        q->mapOrigin[1] = -5000.0f;
        q->mapInvSize[0] = 1.0f / 10000.0f;
        q->mapInvSize[1] = 1.0f / 10000.0f;
    }
    withZeros.mapData = zeros.data();
    withOnes.mapData = ones.data();
    int seen = 0;
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i) * 211.0f - 4000.0f, z = p.baseAltitude + 0.5f * p.thickness;
        const float plain = SampleCloudDensity(x, 100.0f, z, p, 0.0f);
        EXPECT_EQ(SampleCloudDensity(x, 100.0f, z, withZeros, 0.0f), 0.0f);
        EXPECT_EQ(SampleCloudDensity(x, 100.0f, z, withOnes, 0.0f), plain);
        if (plain > 0.0f) ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
