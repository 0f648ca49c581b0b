#include "growth/plan/grown_mesh.h"

#include "common/fork_join.h"
#include "common/fork_join_test_control.h"
#include "common/hash.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_generator.h"
#include "growth/generator/vine_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace wh {
namespace {

constexpr int32_t kWildGrass = 0;
constexpr int32_t kIvy = 6;
constexpr int32_t kMossClumps = 10;

PlannedPlant Plant(int32_t brush, float x, float birth, float growthTime, uint32_t seed = 11) {
    PlannedPlant p;
    p.brush = brush;
    p.position = {x, 0.5f * x, 0.0f};
    p.normal = {0.0f, 0.0f, 1.0f};
    p.seed = seed;
    p.scale = 1.3f;
    p.birth = birth;
    p.growthTime = growthTime;
    return p;
}

StrokePoint Point(float x, float y, float z) { return {{x, y, z}, {0.0f, -1.0f, 0.0f}}; }

// A vine up a wall whose segments turn, so that no segment lies on another's line;
// segment lengths 1, 1, 2, 1 keep the cut points exact.
PlannedVine WallVine(float x0, float birth, float rate) {
    PlannedVine v;
    v.brush = kIvy;
    v.path = {Point(x0, 0, 0), Point(x0, 0, 1), Point(x0 + 1, 0, 1), Point(x0 + 1, 0, 3), Point(x0, 0, 3)};
    v.seed = 77;
    v.scale = 1.0f;
    v.birth = birth;
    v.growthRate = rate;
    return v;
}

void ExpectSameMesh(const PlantMesh& a, const PlantMesh& b) {
    ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.colours, b.colours);
    EXPECT_EQ(a.parts, b.parts);
}

PlantMesh Grown(const GrowthPlan& plan, float year, unsigned threads, float upm = 1.0f) {
    PlantMesh mesh;
    BuildGrownMesh(plan, year, upm, mesh, threads);
    return mesh;
}

// Mostly cheap moss and grass with some ivy, born over the years: enough items for
// the worker path, small enough to stay quick under the sanitizers.
GrowthPlan MixedPlan(size_t plants, size_t vines) {
    GrowthPlan plan;
    for (size_t i = 0; i < plants; ++i) {
        const uint32_t h = Lowbias32(static_cast<uint32_t>(i));
        const int32_t brush = (h & 7) == 0 ? kWildGrass : kMossClumps;
        plan.plants.push_back(Plant(brush, 0.37f * static_cast<float>(i), 4.0f * Unit01(h), 1.0f + Unit01(h >> 3),
                                    static_cast<uint32_t>(i)));
    }
    for (size_t i = 0; i < vines; ++i) plan.vines.push_back(WallVine(2.0f * static_cast<float>(i), 0.5f, 0.8f));
    return plan;
}

TEST(GrownMesh, GrowthCurveThresholds) {
    struct Case {
        float birth, growthTime, year;
        std::optional<float> growth;  // none: the plant adds nothing
    };
    const Case cases[] = {
        {5.0f, 10.0f, 4.0f, std::nullopt},                        // not born yet
        {5.0f, 10.0f, 5.0f, std::nullopt},                        // age 0
        {5.0f, 10.0f, 5.3f, std::nullopt},                        // g = 0.0296, below 0.03
        {5.0f, 10.0f, 5.4f, 1.0f - std::exp(-0.4f / 10.0f)},      // g = 0.0392
        {0.0f, 0.0f, 0.0003f, std::nullopt},                      // growth time 0 counts as 0.01
        {0.0f, 0.0f, 0.0004f, 1.0f - std::exp(-0.0004f / 0.01f)},
        {0.0f, 2.0f, 40.0f, 1.0f - std::exp(-40.0f / 2.0f)},      // saturated
    };
    for (const Case& c : cases) {
        GrowthPlan plan;
        plan.plants.push_back(Plant(kWildGrass, 1.0f, c.birth, c.growthTime));
        const PlantMesh mesh = Grown(plan, c.year, 1);
        SCOPED_TRACE(testing::Message() << "birth " << c.birth << " growth " << c.growthTime << " year " << c.year);
        if (!c.growth) {
            EXPECT_EQ(mesh.TriangleCount(), 0u);
            continue;
        }
        const PlannedPlant& p = plan.plants[0];
        const float position[3] = {p.position.x, p.position.y, p.position.z};
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        PlantMesh expected;
        const float g = PlantGrowthAt(c.year - c.birth, c.growthTime);
        EXPECT_NEAR(g, *c.growth, 1e-6f);
        BuildPlant(BuiltInBrushes()[kWildGrass], position, normal, p.seed, 1.0f, g * p.scale, expected);
        ExpectSameMesh(mesh, expected);
    }
    EXPECT_LT(PlantGrowthAt(0.3f, 10.0f), kMinPlantGrowth);
    EXPECT_GE(PlantGrowthAt(0.4f, 10.0f), kMinPlantGrowth);
}

// The vine is built along the path cut where it has grown to.
PlantMesh VineAlong(const PlannedVine& v, std::vector<StrokePoint> path, float upm = 1.0f) {
    PlantMesh mesh;
    BuildVineWithWind(BuiltInBrushes()[kIvy], path, v.seed, upm, v.scale, 1.0f, mesh);
    return mesh;
}

TEST(GrownMesh, VineIsCutOnTheSegmentItHasGrownInto) {
    // Grows 0.5 m a year from year 2 along segments of 1, 1, 2 and 1 m.
    const PlannedVine vine = WallVine(0.0f, 2.0f, 0.5f);
    GrowthPlan plan;
    plan.vines.push_back(vine);
    auto at = [](float x, float z) { return Point(x, 0, z); };
    const std::vector<StrokePoint>& p = vine.path;

    // Year 8, 3 m: the middle of the third segment, (1, 0, 2), and not a point on the
    // line of the first segment.
    ExpectSameMesh(Grown(plan, 8.0f, 1), VineAlong(vine, {p[0], p[1], p[2], at(1, 2)}));
    // Year 3, 0.5 m: the middle of the first segment.
    ExpectSameMesh(Grown(plan, 3.0f, 1), VineAlong(vine, {p[0], at(0, 0.5f)}));
    // Year 6, exactly 2 m: ends on the third point.
    ExpectSameMesh(Grown(plan, 6.0f, 1), VineAlong(vine, {p[0], p[1], p[2]}));
    // Fully grown: the whole path.
    ExpectSameMesh(Grown(plan, 40.0f, 1), VineAlong(vine, p));

    // In scene units of 1 cm the vine grows the same metres.
    PlannedVine cm = vine;
    for (StrokePoint& s : cm.path)
        for (float& c : s.position) c *= 100.0f;
    GrowthPlan cmPlan;
    cmPlan.vines.push_back(cm);
    ExpectSameMesh(Grown(cmPlan, 8.0f, 1, 100.0f),
                   VineAlong(cm, {cm.path[0], cm.path[1], cm.path[2], at(100, 200)}, 100.0f));

    // Before and at its birth year a vine adds nothing; so does a one-point path.
    EXPECT_EQ(Grown(plan, 1.0f, 1).TriangleCount(), 0u);
    EXPECT_EQ(Grown(plan, 2.0f, 1).TriangleCount(), 0u);
    plan.vines[0].path.resize(1);
    EXPECT_EQ(Grown(plan, 40.0f, 1).TriangleCount(), 0u);
}

TEST(GrownMesh, SameMeshOnAnyThreadCount) {
    const GrowthPlan plan = MixedPlan(2400, 60);
    const PlantMesh one = Grown(plan, 6.0f, 1);
    EXPECT_GT(one.TriangleCount(), 10000u);
    for (unsigned threads : {4u, 32u, 0u}) {
        SCOPED_TRACE(threads);
        ExpectSameMesh(Grown(plan, 6.0f, threads), one);
    }
    // Threads that cannot be started leave their chunks to the calling thread.
    testcontrol::SetFailThreadStarts(true);
    const PlantMesh failed = Grown(plan, 6.0f, 8);
    testcontrol::SetFailThreadStarts(false);
    ExpectSameMesh(failed, one);
}

// A grass plant so small that its blade widths are denormal: the count, which reads the
// width from the brush and the scale, foresees no second triangles, the build makes
// them. The workers notice and the plan is built in order instead, with the same mesh.
TEST(GrownMesh, MiscountedItemsFallBackToBuildingInOrder) {
    GrowthPlan plan = MixedPlan(2400, 10);
    plan.plants[1200] = Plant(kWildGrass, 3.0f, 0.0f, 1.0f);
    plan.plants[1200].scale = 1e-37f;
    ASSERT_NE(GrownItemTriangleCount(plan, 1200, 6.0f, 1.0f), [&] {
        PlantMesh m;
        GrowthPlan one;
        one.plants.push_back(plan.plants[1200]);
        BuildGrownMesh(one, 6.0f, 1.0f, m, 1);
        return m.TriangleCount();
    }());
    ExpectSameMesh(Grown(plan, 6.0f, 8), Grown(plan, 6.0f, 1));
}

TEST(GrownMesh, WorkerThreadsFromTwoThousandItems) {
    EXPECT_EQ(GrownMeshChunkCount(0, 4), 1u);
    EXPECT_EQ(GrownMeshChunkCount(1999, 4), 1u);
    EXPECT_EQ(GrownMeshChunkCount(2000, 4), 32u);
    EXPECT_EQ(GrownMeshChunkCount(2000, 1), 1u);
    EXPECT_EQ(GrownMeshChunkCount(2000, 64), 8u * kMaxThreads);
    EXPECT_EQ(GrownMeshChunkCount(2000, 0), HardwareThreadCount() == 1 ? 1u : 8u * HardwareThreadCount());

    // Plants and vines both count as items: 1,990 + 9 and 1,990 + 10.
    for (size_t vines : {9u, 10u}) {
        const GrowthPlan plan = MixedPlan(1990, vines);
        ExpectSameMesh(Grown(plan, 5.0f, 4), Grown(plan, 5.0f, 1));
    }
}

TEST(GrownMesh, AppendsAfterWhatTheMeshHolds) {
    for (size_t plants : {40u, 2100u}) {  // the calling-thread path and the worker path
        SCOPED_TRACE(plants);
        const GrowthPlan plan = MixedPlan(plants, 5);
        const PlantMesh fresh = Grown(plan, 5.0f, 4);
        PlantMesh mesh;
        const float origin[3] = {0, 0, 0}, up[3] = {0, 0, 1};
        BuildPlant(BuiltInBrushes()[3], origin, up, 1, 1.0f, 1.0f, mesh);
        const PlantMesh before = mesh;
        BuildGrownMesh(plan, 5.0f, 1.0f, mesh, 4);
        ASSERT_EQ(mesh.TriangleCount(), before.TriangleCount() + fresh.TriangleCount());
        EXPECT_TRUE(std::equal(before.positions.begin(), before.positions.end(), mesh.positions.begin()));
        EXPECT_TRUE(std::equal(fresh.positions.begin(), fresh.positions.end(),
                               mesh.positions.begin() + static_cast<std::ptrdiff_t>(before.positions.size())));
        EXPECT_TRUE(std::equal(fresh.parts.begin(), fresh.parts.end(),
                               mesh.parts.begin() + static_cast<std::ptrdiff_t>(before.parts.size())));
    }
}

TEST(GrownMesh, BrushIndicesOutsideTheTableAreSkipped) {
    GrowthPlan good;
    good.plants.push_back(Plant(kWildGrass, 1.0f, 0.0f, 1.0f));
    good.vines.push_back(WallVine(0.0f, 0.0f, 1.0f));
    GrowthPlan bad = good;
    for (int32_t brush : {-1, static_cast<int32_t>(kBuiltInBrushCount), 1 << 30}) {
        bad.plants.push_back(Plant(brush, 2.0f, 0.0f, 1.0f));
        PlannedVine v = WallVine(3.0f, 0.0f, 1.0f);
        v.brush = brush;
        bad.vines.push_back(v);
    }
    ExpectSameMesh(Grown(bad, 10.0f, 1), Grown(good, 10.0f, 1));
}

}  // namespace
}  // namespace wh
