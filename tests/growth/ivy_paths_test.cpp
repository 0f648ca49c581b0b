/*
 * Tests for ivy growth over a wall: WalkVine steps a single path over the surface, and
 * GrowIvyClimb and GrowIvyCurtains append planned vines to a GrowthPlan. IvyScene builds a wall
 * with a roof, a wide ground, a BVH over them and an IvyRun that points at that BVH and plan. Each
 * test calls the growth functions on the run, then reads the path or the plan's vines and ivy
 * counter.
 */
#include "growth/ivy_paths.h"

#include "growth/brush.h"
#include "growth/point_views.h"
#include "tests/growth/wall_fixture.h"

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

// Brush index put in run.ivyBrush; the climb test expects every planned vine to carry it.
constexpr int32_t kIvy = 6;

// run keeps raw pointers to this object's bvh and plan, so a scene must stay where it was built: a
// copy or move would leave run pointing at the old members.
struct IvyScene {
    TargetTriangles targets;
    TriangleBvh bvh;
    GrowthPlan plan;
    IvyRun run;

    explicit IvyScene(float halfWidth, float wallHeight, float horizon = 50.0f) {
        AddWallWithRoof(targets, halfWidth, wallHeight);
        AddGround(targets, 4 * halfWidth);
        // Built only after both the wall and the ground are added, so the walks can find either.
        BvhBuildAndReorder(bvh, targets.triangles);
        run.bvh = &bvh;
        run.unitsPerMetre = 1.0f;
        run.horizon = horizon;
        run.ivyBrush = kIvy;
        run.plan = &plan;
    }
};

// A point on the wall plane y = 0 with its normal along -Y, the normal the walk tests expect each
// path point to keep.
Sample WallSample(float x, float z) { return MakeSample({x, 0.0f, z}, {0.0f, -1.0f, 0.0f}, 0, 1.0f); }

TEST(WalkVine, ClimbsToTheRoofAndStopsThere) {
    IvyScene scene(20.0f, 6.0f);
    std::vector<StrokePoint> path;
    Vec3 end, endNormal;
    // A positive fourth argument climbs; the start at z = 5 leaves 1 m of wall below the roof at z
    // = 6.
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
    // 1 m in 0.25 m steps is four steps, plus the start point: five points.
    ASSERT_EQ(path.size(), 5u);
    EXPECT_LT(path.back().position[2], 10.0f - 0.5f);

    // Nothing within 1 m behind the start: only the start point.
    path.clear();
    Vec3 end;
    // Started 3 m in front of the wall, so the walk finds no surface and end stays at the start.
    WalkVine(scene.run, {0, -3, 10}, {0, -1, 0}, 1.0f, 0.0f, 3u, 10.0f, path, &end, nullptr);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(end, Vec3(0, -3, 10));

    // Off the end of the wall sideways.
    path.clear();
    // 0.1 m from the wall's edge at x = 20 with a drift of 0.9, the walk leaves the wall within
    // three steps.
    WalkVine(scene.run, {19.9f, 0, 10}, {0, -1, 0}, 1.0f, 0.9f, 3u, 10.0f, path, nullptr, nullptr);
    EXPECT_LT(path.size(), 4u);
}

TEST(GrowIvyClimb, MakesAtMost24VinesWithBranchesLeaningBothWays) {
    IvyScene scene(300.0f, 200.0f, 400.0f);
    GrowIvyClimb(scene.run, WallSample(0, 2), 1.0f, 77u, 0.0f, 10.0f);
    // A 300 m by 200 m wall leaves room to reach the cap, and the ivy counter rises once per
    // climb, not once per vine.
    ASSERT_EQ(scene.plan.vines.size(), static_cast<size_t>(kMaxVinesPerClimb));
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 1);
    int left = 0, right = 0;
    for (const PlannedVine& v : scene.plan.vines) {
        EXPECT_EQ(v.brush, kIvy);
        EXPECT_GE(v.path.size(), 3u);
        EXPECT_EQ(v.growthRate, 10.0f);
        // Branches are told apart by an exact scale of 0.85; the main stem has 1.0.
        if (v.scale == 0.85f) {  // a branch: its first step follows its drift
            (v.path[1].position[0] > v.path[0].position[0] ? right : left)++;
            EXPECT_GT(v.birth, 0.0f);
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_EQ(scene.plan.vines[0].scale, 1.0f);  // the main stem comes first
}

TEST(GrowIvyClimb, ShortWallOrLateBirthGivesNothing) {
    IvyScene scene(20.0f, 2.3f);
    GrowIvyClimb(scene.run, WallSample(0, 2), 1.0f, 5u, 0.0f, 1.0f);  // wall ends 0.3 m up
    EXPECT_TRUE(scene.plan.vines.empty());
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 0);

    IvyScene tall(20.0f, 20.0f, 10.0f);
    // With a horizon of 10 and a birth of 9.8, only 0.2 m is left to grow.
    GrowIvyClimb(tall.run, WallSample(0, 2), 1.0f, 5u, 9.8f, 1.0f);  // 0.2 m to grow
    EXPECT_TRUE(tall.plan.vines.empty());
}

TEST(GrowIvyCurtains, HangsStrandsFromTheTopOfTheWall) {
    IvyScene scene(30.0f, 8.0f);
    GrowIvyCurtains(scene.run, WallSample(0, 1), 1.0f, 1234u, 2.0f, 1.0f);
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 1);
    ASSERT_FALSE(scene.plan.vines.empty());
    EXPECT_LE(scene.plan.vines.size(), 7u);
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
    // The sample sits 0.4 m below the top of the 8 m wall, so no strands hang and the counter
    // stays at zero.
    GrowIvyCurtains(scene.run, WallSample(0, 7.6f), 1.0f, 1234u, 2.0f, 1.0f);
    EXPECT_TRUE(scene.plan.vines.empty());
    EXPECT_EQ(scene.plan.counters[kRoleIvy], 0);
}

TEST(IvyPaths, SameInputsGiveSameVines) {
    // Two identical scenes take the same calls, so every seed and path point must match exactly.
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
