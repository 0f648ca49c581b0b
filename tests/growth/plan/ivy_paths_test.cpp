#include "growth/plan/ivy_paths.h"

#include "common/hash.h"
#include "growth/generator/brush.h"
#include "growth/generator/point_views.h"
#include "tests/growth/plan/wall_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wh {
namespace {

using testing::AddGround;
using testing::AddWallWithRoof;
using testing::MakeSample;
using whbvh::BvhBuildAndReorder;
using whbvh::TriangleBvh;

constexpr int32_t kIvy = 6;

struct IvyScene {
    TargetTriangles targets;
    TriangleBvh bvh;
    GrowthPlan plan;
    IvyRun run;

    explicit IvyScene(float halfWidth, float wallHeight, float horizon = 50.0f) {
        AddWallWithRoof(targets, halfWidth, wallHeight);
        AddGround(targets, 4 * halfWidth);
        BvhBuildAndReorder(bvh, targets.triangles);
        run.bvh = &bvh;
        run.unitsPerMetre = 1.0f;
        run.horizon = horizon;
        run.ivyBrush = kIvy;
        run.plan = &plan;
    }
};

Sample WallSample(float x, float z) { return MakeSample({x, 0.0f, z}, {0.0f, -1.0f, 0.0f}, 0, 1.0f); }

TEST(WalkVine, ClimbsToTheRoofAndStopsThere) {
    IvyScene scene(20.0f, 6.0f);
    std::vector<StrokePoint> path;
    Vec3 end, endNormal;
    WalkVine(scene.run, {0, 0, 5}, {0, -1, 0}, 1.0f, 0.0f, 1u, 100.0f, path, &end, &endNormal);
    // The wall ends 1 m above the start: about four steps, then the roof.
    EXPECT_GE(path.size(), 4u);
    EXPECT_LE(path.size(), 6u);
    for (const StrokePoint& p : path) {
        EXPECT_NEAR(p.position[1], 0.0f, 1e-4f);
        EXPECT_NEAR(p.normal[1], -1.0f, 1e-4f);
        EXPECT_LE(p.position[2], 6.0f);
    }
    EXPECT_GT(end.z, 6.0f);  // stopped on the roof, past the last wall point
    EXPECT_GE(end.y, 0.0f);
    EXPECT_NEAR(endNormal.y, -1.0f, 1e-4f);
}

TEST(WalkVine, StopsAtLengthOrWhereTheWallIsMissing) {
    IvyScene scene(20.0f, 20.0f);
    std::vector<StrokePoint> path;
    // 1 m hanging down the wall: four 0.25 m steps.
    WalkVine(scene.run, {0, 0, 10}, {0, -1, 0}, -1.0f, 0.0f, 3u, 1.0f, path, nullptr, nullptr);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_LT(path.back().position[2], 10.0f - 0.5f);

    // Nothing within 1 m behind the start: only the start point.
    path.clear();
    Vec3 end;
    WalkVine(scene.run, {0, -3, 10}, {0, -1, 0}, 1.0f, 0.0f, 3u, 10.0f, path, &end, nullptr);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(end, Vec3(0, -3, 10));

    // Off the end of the wall sideways.
    path.clear();
    WalkVine(scene.run, {19.9f, 0, 10}, {0, -1, 0}, 1.0f, 0.9f, 3u, 10.0f, path, nullptr, nullptr);
    EXPECT_LT(path.size(), 4u);
}

// Each step's drift is keyed by k = trunc(walked / step) of the walked distance as
// accumulated in float. In feet that differs from a plain step count after a dozen
// steps, so the path shows which key was used.
TEST(WalkVine, DriftIsKeyedByTheWalkedDistanceInSteps) {
    IvyScene scene(300.0f, 200.0f);
    const float upm = 3.2808399f;  // one scene unit is a foot
    scene.run.unitsPerMetre = upm;
    const uint32_t seed = 5u;
    std::vector<StrokePoint> path;
    WalkVine(scene.run, {0, 0, 10}, {0, -1, 0}, 1.0f, 0.0f, seed, 7.5f, path, nullptr, nullptr);
    ASSERT_GE(path.size(), 25u);

    // On a flat wall facing -y each step moves along x by exactly drift x step.
    const float step = 0.25f * upm;
    float walked = 0.0f, drift = 0.0f, x = 0.0f;
    for (size_t i = 1; i < path.size(); ++i) {
        const auto k = static_cast<uint32_t>(walked / step);
        drift = Clamp(drift + (Lowbias01(7u * k + seed) - 0.5f) * 0.45f, -0.95f, 0.95f);
        x += drift * step;
        ASSERT_NEAR(path[i].position[0], x, 1e-4f) << "step " << i;
        walked += step;
    }
}

TEST(GrowIvyClimb, MakesAtMost24VinesWithBranchesLeaningBothWays) {
    IvyScene scene(300.0f, 200.0f, 400.0f);
    GrowIvyClimb(scene.run, WallSample(0, 2), 1.0f, 77u, 0.0f, 10.0f);
    ASSERT_EQ(scene.plan.vines.size(), static_cast<size_t>(kMaxVinesPerClimb));
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 1);
    int left = 0, right = 0;
    for (const PlannedVine& v : scene.plan.vines) {
        EXPECT_EQ(v.brush, kIvy);
        EXPECT_GE(v.path.size(), 3u);
        EXPECT_EQ(v.growthRate, 10.0f);
        if (v.scale == 0.85f) {  // a branch: its first step follows its drift
            (v.path[1].position[0] > v.path[0].position[0] ? right : left)++;
            EXPECT_GT(v.birth, 0.0f);
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_EQ(scene.plan.vines[0].scale, 1.0f);  // the main stem comes first
    EXPECT_EQ(scene.plan.vines[0].seed, Lowbias32(77u ^ 0x1111u));
}

// The main stem branches exactly at its points j whose hash H(131 j + seed) falls at or
// below 0.25 / 1.1 and that lie at least 0.8 m before its end; each branch is born when
// the stem reaches it.
TEST(GrowIvyClimb, MainStemBranchesWhereItsHashAllows) {
    IvyScene scene(300.0f, 200.0f, 20.0f);
    const uint32_t seed = 4242u;
    const float rate = 0.3f;  // 6 m of main stem: few enough vines to stay under the cap
    GrowIvyClimb(scene.run, WallSample(0, 2), 1.0f, seed, 0.0f, rate);
    const std::vector<PlannedVine>& vines = scene.plan.vines;
    ASSERT_FALSE(vines.empty());
    ASSERT_LT(vines.size(), static_cast<size_t>(kMaxVinesPerClimb));
    const PlannedVine& main = vines[0];
    ASSERT_EQ(main.seed, Lowbias32(seed ^ 0x1111u));

    size_t expected = 0;
    for (size_t j = 1; j < main.path.size(); ++j) {
        const uint32_t hj = Lowbias32(131u * static_cast<uint32_t>(j) + seed);
        const float d = 0.25f * static_cast<float>(j);
        const float rj = Unit01(hj);
        // (A branch task shorter than 0.5 m would make no vine.)
        const bool branches =
            rj <= 0.25f / 1.1f && 6.0f - d >= 0.8f && (0.35f + 0.4f * rj) * (6.0f - d) >= 0.5f;
        const PlannedVine* found = nullptr;
        for (const PlannedVine& v : vines)
            if (v.seed == Lowbias32(hj ^ 0x1111u)) found = &v;
        ASSERT_EQ(found != nullptr, branches) << "point " << j;
        if (!found) continue;
        ++expected;
        EXPECT_EQ(PointPosition(found->path[0]), PointPosition(main.path[j])) << "point " << j;
        EXPECT_FLOAT_EQ(found->birth, d / rate) << "point " << j;
        EXPECT_FLOAT_EQ(found->scale, 0.85f);
    }
    EXPECT_GT(expected, 0u);
}

TEST(GrowIvyClimb, ShortWallOrLateBirthGivesNothing) {
    IvyScene scene(20.0f, 2.3f);
    GrowIvyClimb(scene.run, WallSample(0, 2), 1.0f, 5u, 0.0f, 1.0f);  // wall ends 0.3 m up
    EXPECT_TRUE(scene.plan.vines.empty());
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 0);

    IvyScene tall(20.0f, 20.0f, 10.0f);
    GrowIvyClimb(tall.run, WallSample(0, 2), 1.0f, 5u, 9.8f, 1.0f);  // 0.2 m to grow
    EXPECT_TRUE(tall.plan.vines.empty());
}

TEST(GrowIvyCurtains, HangsStrandsFromTheTopOfTheWall) {
    IvyScene scene(30.0f, 8.0f);
    GrowIvyCurtains(scene.run, WallSample(0, 1), 1.0f, 1234u, 2.0f, 1.0f);
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 1);
    // Every strand of this wall is kept: 3 + trunc(5 r) of them, each with its own hash.
    const uint32_t seed = 1234u;
    const size_t strands = 3 + static_cast<size_t>(5.0f * Lowbias01(seed ^ 0x6161u));
    ASSERT_EQ(scene.plan.vines.size(), strands);
    for (size_t i = 0; i < strands; ++i) {
        const uint32_t hi = Lowbias32(seed + 0x5151u * static_cast<uint32_t>(i));
        EXPECT_EQ(scene.plan.vines[i].seed, Lowbias32(hi ^ 0x1111u)) << i;
        EXPECT_FLOAT_EQ(scene.plan.vines[i].birth, 2.0f + 3.0f * Unit01(hi)) << i;
        EXPECT_FLOAT_EQ(scene.plan.vines[i].growthRate, 0.7f + 0.5f * Unit01(hi)) << i;
    }
    for (const PlannedVine& v : scene.plan.vines) {
        EXPECT_GE(v.path.size(), 3u);
        EXPECT_GT(v.path[0].position[2], 7.5f);               // starts at the top
        EXPECT_LT(v.path.back().position[2], v.path[1].position[2]);   // and hangs down
        EXPECT_FLOAT_EQ(v.scale, 0.95f);
        EXPECT_GE(v.birth, 2.0f);
        EXPECT_LT(v.birth, 5.0f);
    }
}

TEST(GrowIvyCurtains, NoWallAboveCountsNothing) {
    IvyScene scene(30.0f, 8.0f);
    GrowIvyCurtains(scene.run, WallSample(0, 7.6f), 1.0f, 1234u, 2.0f, 1.0f);
    EXPECT_TRUE(scene.plan.vines.empty());
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 0);
}

TEST(IvyPaths, SameInputsGiveSameVines) {
    IvyScene a(40.0f, 30.0f), b(40.0f, 30.0f);
    for (IvyScene* s : {&a, &b}) {
        GrowIvyClimb(s->run, WallSample(1, 3), 1.0f, 99u, 1.0f, 0.8f);
        GrowIvyCurtains(s->run, WallSample(-2, 4), 1.0f, 98u, 3.0f, 0.5f);
    }
    ASSERT_EQ(a.plan.vines.size(), b.plan.vines.size());
    for (size_t i = 0; i < a.plan.vines.size(); ++i) {
        EXPECT_EQ(a.plan.vines[i].seed, b.plan.vines[i].seed);
        ASSERT_EQ(a.plan.vines[i].path.size(), b.plan.vines[i].path.size());
        for (size_t k = 0; k < a.plan.vines[i].path.size(); ++k)
            EXPECT_EQ(PointPosition(a.plan.vines[i].path[k]), PointPosition(b.plan.vines[i].path[k]));
    }
}

}  // namespace
}  // namespace wh
