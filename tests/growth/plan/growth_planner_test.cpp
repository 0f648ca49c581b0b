#include "growth/plan/growth_planner.h"

#include "growth/generator/brush.h"
#include "growth/generator/point_views.h"
#include "tests/growth/plan/wall_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace wh {
namespace {

using testing::AddGround;
using testing::AddQuad;
using testing::AddWallWithRoof;
using testing::MakeSample;
using testing::OpenFields;

// Hand-made samples and fields over a few target triangles whose ids pick the
// categories; the BVH holds the same triangles.
struct PlannerFixture {
    TargetTriangles targets;
    whbvh::TriangleBvh bvh;
    std::vector<Sample> samples;
    std::vector<Fields> fields;
    PlannerSettings settings;
    GrowthPlan plan;
    std::string error;

    // One triangle per id, far below everything else, so that ids can be picked per sample.
    int32_t AddIdTriangle(uint32_t id) {
        const float x = static_cast<float>(targets.materialIds.size());
        const float tri[9] = {x, -1000, -1000, x + 0.5f, -1000, -1000, x, -999.5f, -1000};
        targets.triangles.insert(targets.triangles.end(), tri, tri + 9);
        targets.materialIds.push_back(id);
        return static_cast<int32_t>(targets.materialIds.size() - 1);
    }

    // A grid of n x n upward samples on surfaces of the given id, one square metre each.
    void AddGrid(uint32_t id, int n, const Fields& f = OpenFields(), float z = 0.0f) {
        const int32_t tri = AddIdTriangle(id);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                samples.push_back(MakeSample({static_cast<float>(i), static_cast<float>(j), z}, {0, 0, 1}, tri, 1.0f));
                fields.push_back(f);
            }
    }

    bool Plan(float unitsPerMetre = 1.0f) {
        whbvh::BvhBuildAndReorder(bvh, targets.triangles);
        return PlanGrowth(targets, samples, fields, bvh, unitsPerMetre, settings, plan, error);
    }
};

TEST(SurfaceCategory, CityMaterialIds) {
    const std::pair<uint32_t, SurfaceKind> cases[] = {
        {0, kSurfaceOther},       {3, kSurfaceOther},      {41, kSurfaceOther},     {70, kSurfaceOther},
        {137, kSurfaceOther},     {100000, kSurfaceOther}, {4, kSurfaceWall},       {28, kSurfaceWall},
        {30, kSurfaceWall},       {55, kSurfaceWall},      {60, kSurfaceWall},      {61, kSurfaceOther},
        {13, kSurfaceBare},       {14, kSurfaceBare},      {5, kSurfaceRoof},       {16, kSurfaceRoof},
        {19, kSurfaceRoof},       {1, kSurfaceHardGround}, {8, kSurfaceHardGround}, {12, kSurfaceHardGround},
        {2, kSurfacePaving},      {9, kSurfaceSoftGround}, {40, kSurfaceSoftGround}, {69, kSurfaceSoftGround},
        {39, kSurfaceLawn},       {71, kSurfaceLawn},      {136, kSurfaceLawn},     {18, kSurfaceBalcony},
        {31, kSurfaceVehicle},    {34, kSurfaceVehicle},   {35, kSurfaceOther},     {54, kSurfaceOther},
    };
    for (const auto& [id, category] : cases) EXPECT_EQ(SurfaceCategory(id), category) << "id " << id;
}

TEST(PlannerBrushIds, FindsTheBuiltInBrushesByName) {
    const PlannerBrushIndices ids = PlannerBrushIds();
    const int32_t got[] = {ids.wildGrass, ids.dryGrass, ids.weeds, ids.dandelions, ids.redPoppies, ids.fern,
                           ids.ivy,       ids.bush,     ids.youngTree, ids.deadTree, ids.mossClumps, ids.tallGrass};
    const int32_t want[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

TEST(TrianglesPerPlant, MeanOfEightPlantsPerBrush) {
    EXPECT_EQ(TrianglesPerPlant(-1), 0.0f);
    EXPECT_EQ(TrianglesPerPlant(14), 0.0f);
    // A grass tuft of "Wild Grass": 14 blades of 2 x 5 - 1 triangles, whatever the seed.
    EXPECT_FLOAT_EQ(TrianglesPerPlant(0), 14.0f * 9.0f);
    // Trees cost far more than grass.
    EXPECT_GT(TrianglesPerPlant(8), 20.0f * TrianglesPerPlant(0));
    EXPECT_EQ(TrianglesPerPlant(8), TrianglesPerPlant(8));
}

TEST(TrianglesPerPlant, ThreadsShareOneCache) {
    // Each test runs in a process of its own, so the cache is built here by whichever
    // thread comes first while the others wait for it.
    std::vector<std::vector<float>> seen(4, std::vector<float>(14));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            for (int32_t b = 0; b < 14; ++b) seen[t][static_cast<size_t>(b)] = TrianglesPerPlant(b);
        });
    for (std::thread& t : threads) t.join();
    for (size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    for (float v : seen[0]) EXPECT_GT(v, 0.0f);
}

TEST(PlanGrowth, SkipsClosedSkyAndBarrenCategories) {
    struct Case {
        uint32_t id;
        float skyView;
        bool grows;
    };
    const Case cases[] = {
        {39, 1.0f, true},   {39, 0.02f, true}, {39, 0.019f, false}, {13, 1.0f, false},
        {14, 1.0f, false},  {0, 1.0f, false},  {77, 1.0f, true},    {41, 1.0f, false},
    };
    for (const Case& c : cases) {
        PlannerFixture fx;
        Fields f = OpenFields();
        f.skyView = c.skyView;
        fx.AddGrid(c.id, 3, f);
        ASSERT_TRUE(fx.Plan());
        EXPECT_EQ(!fx.plan.plants.empty(), c.grows) << "id " << c.id << " sky " << c.skyView;
        EXPECT_EQ(fx.plan.estimate > 0.0, c.grows);
    }
}

TEST(PlanGrowth, TriangleIndexOutsideTheTargetsGrowsNothing) {
    PlannerFixture fx;
    fx.AddGrid(39, 2);
    for (Sample& s : fx.samples) s.triangle = 1000;
    fx.samples[0].triangle = -1;
    ASSERT_TRUE(fx.Plan());
    EXPECT_TRUE(fx.plan.plants.empty());
    EXPECT_EQ(fx.plan.estimate, 0.0);
}

TEST(PlanGrowth, FieldsAndSamplesOfDifferentLengthsAreAnError) {
    PlannerFixture fx;
    fx.AddGrid(39, 2);
    fx.fields.pop_back();
    fx.plan.plants.resize(3);
    EXPECT_FALSE(fx.Plan());
    EXPECT_FALSE(fx.error.empty());
    EXPECT_TRUE(fx.plan.plants.empty());
    EXPECT_EQ(fx.plan.thinning, 1.0f);
}

TEST(PlanGrowth, AreaFalloffFadesTheEstimate) {
    // The same sample with the area centre moved: f = 1, 0.5 at 12.5 m, nothing from 15 m.
    struct Case {
        float distance;
        double factor;
    };
    const Case cases[] = {{0.0f, 1.0}, {9.0f, 1.0}, {12.5f, 0.5}, {15.0f, 0.0}, {30.0f, 0.0}};
    double full = 0.0;
    for (const Case& c : cases) {
        PlannerFixture fx;
        fx.AddGrid(39, 1);
        fx.settings.trees = 0.0f;  // keep every row independent of the position hash
        fx.settings.areaRadius = 10.0f;
        fx.settings.areaFalloff = 0.5f;
        fx.settings.areaCentre[0] = c.distance * 2.0f;  // scene units of 0.5 m
        ASSERT_TRUE(fx.Plan(2.0f));
        if (c.distance == 0.0f) full = fx.plan.estimate;
        EXPECT_NEAR(fx.plan.estimate, full * c.factor, full * 1e-5) << c.distance;
    }
    EXPECT_GT(full, 0.0);
}

TEST(PlanGrowth, ThinsToTheBudget) {
    PlannerFixture fx;
    fx.AddGrid(39, 20);
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.thinning, 1.0f);
    const double estimate = fx.plan.estimate;
    const size_t full = fx.plan.plants.size();
    ASSERT_GT(full, 1000u);

    fx.settings.budget = static_cast<float>(estimate / 2.0);
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.estimate, estimate);  // the estimate is made before thinning
    EXPECT_NEAR(fx.plan.thinning, 0.5f, 1e-6f);
    EXPECT_NEAR(static_cast<double>(fx.plan.plants.size()) / static_cast<double>(full), 0.5, 0.05);

    fx.settings.budget = std::nextafter(static_cast<float>(estimate), 1e30f);  // within the budget: no thinning
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.thinning, 1.0f);
    EXPECT_EQ(fx.plan.plants.size(), full);
}

int32_t Sum(const GrowthPlan& plan, int from, int to) {
    int32_t s = 0;
    for (int i = from; i < to; ++i) s += plan.counters[i];
    return s;
}

TEST(PlanGrowth, PlantLimitKeepsThatManyAndCountsEveryRefusal) {
    PlannerFixture fx;
    fx.AddGrid(39, 6);
    fx.settings.horizon = 1000.0f;  // every plant is born
    ASSERT_TRUE(fx.Plan());
    const int32_t all = static_cast<int32_t>(fx.plan.plants.size());
    ASSERT_GT(all, 100);
    EXPECT_EQ(Sum(fx.plan, 0, kPlannerRoleCount), all);
    EXPECT_EQ(fx.plan.counters[kRefusedCounter], 0);

    fx.settings.plantLimit = 40;
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.plants.size(), 40u);
    EXPECT_EQ(Sum(fx.plan, 0, kPlannerRoleCount), 40);
    EXPECT_EQ(fx.plan.counters[kRefusedCounter], all - 40);

    fx.settings.plantLimit = 0;
    ASSERT_TRUE(fx.Plan());
    EXPECT_TRUE(fx.plan.plants.empty());
    EXPECT_EQ(fx.plan.counters[kRefusedCounter], all);
}

TEST(PlanGrowth, PlantLimitCutsTheUnlimitedPlanWhereItFills) {
    // A short horizon: some plants of a call are born too late and take no room, so a
    // limited plan must still fill up, with exactly the plants the unlimited one starts with.
    auto plan = [](int32_t limit) {
        PlannerFixture fx;
        fx.AddGrid(39, 3);
        fx.settings.horizon = 6.0f;
        fx.settings.plantLimit = limit;
        EXPECT_TRUE(fx.Plan());
        return fx.plan;
    };
    const GrowthPlan all = plan(INT32_MAX);
    const int32_t n = static_cast<int32_t>(all.plants.size());
    ASSERT_GT(n, 20);
    for (int32_t limit = 0; limit < n; ++limit) {
        const GrowthPlan cut = plan(limit);
        ASSERT_EQ(cut.plants.size(), static_cast<size_t>(limit));
        for (int32_t i = 0; i < limit; ++i) {
            EXPECT_EQ(cut.plants[i].seed, all.plants[i].seed) << limit << " " << i;
            EXPECT_EQ(cut.plants[i].position, all.plants[i].position) << limit << " " << i;
        }
        EXPECT_EQ(Sum(cut, 0, kPlannerRoleCount), limit);
        // The plant met at the full plan and every later one of its call born within the
        // horizon are refused: together with the kept ones, the unlimited plan.
        EXPECT_EQ(cut.counters[kRefusedCounter], n - limit) << limit;
    }
}

TEST(PlanGrowth, RefusalsCountOnlyPlantsBornWithinTheHorizon) {
    // A few lawn samples, a limit of one plant and short horizons: many instances of
    // the rows would be born after the horizon, and are not refusals.
    for (float horizon : {1.0f, 2.0f, 3.0f, 4.0f}) {
        auto plan = [horizon](int32_t limit) {
            PlannerFixture fx;
            fx.AddGrid(39, 2);
            fx.settings.horizon = horizon;
            fx.settings.plantLimit = limit;
            EXPECT_TRUE(fx.Plan());
            return fx.plan;
        };
        const int32_t born = static_cast<int32_t>(plan(INT32_MAX).plants.size());
        ASSERT_GT(born, 1) << horizon;
        const GrowthPlan one = plan(1);
        EXPECT_EQ(one.plants.size(), 1u);
        EXPECT_EQ(one.counters[kRefusedCounter], born - 1) << horizon;
    }
}

TEST(PlanGrowth, HugeDensityStopsAtThePlantLimit) {
    PlannerFixture fx;
    fx.AddGrid(39, 2);
    fx.settings.grass = 1e30f;
    fx.settings.budget = 1e38f;
    fx.settings.plantLimit = 100;
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.plants.size(), 100u);
    EXPECT_EQ(fx.plan.counters[kRefusedCounter], INT32_MAX);  // saturates, never wraps

    // A huge row that no plant of can be born in within the horizon ends at once.
    fx.settings.grass = 1.0f;
    fx.settings.meadow = 1e30f;  // tall grass starts at year 2
    fx.settings.horizon = 1.0f;
    fx.settings.plantLimit = 4000000;
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.counters[kRoleMeadow], 0);
    EXPECT_EQ(fx.plan.counters[kRefusedCounter], 0);
}

TEST(PlanGrowth, PaceScalesBirthsAndGrowthTimes) {
    PlannerFixture slow, fast;
    for (PlannerFixture* fx : {&slow, &fast}) {
        fx->AddGrid(6, 1);  // nothing: id 6 is other
        fx->AddGrid(39, 5);
        fx->settings.horizon = 1000.0f;
    }
    fast.settings.pace = 2.0f;
    ASSERT_TRUE(slow.Plan());
    ASSERT_TRUE(fast.Plan());
    ASSERT_EQ(slow.plan.plants.size(), fast.plan.plants.size());
    ASSERT_FALSE(slow.plan.plants.empty());
    for (size_t i = 0; i < slow.plan.plants.size(); ++i) {
        const PlannedPlant& a = slow.plan.plants[i];
        const PlannedPlant& b = fast.plan.plants[i];
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.seed, b.seed);
        EXPECT_FLOAT_EQ(b.birth, a.birth / 2.0f);
        EXPECT_FLOAT_EQ(b.growthTime, a.growthTime / 2.0f);
    }
}

TEST(PlanGrowth, NothingIsBornAfterTheHorizon) {
    PlannerFixture fx;
    fx.AddGrid(39, 10);
    fx.settings.horizon = 0.2f;  // treated as 0.5
    ASSERT_TRUE(fx.Plan());
    EXPECT_EQ(fx.plan.horizon, 0.2f);
    ASSERT_FALSE(fx.plan.plants.empty());
    for (const PlannedPlant& p : fx.plan.plants) {
        EXPECT_LE(p.birth, 0.5f);
        EXPECT_EQ(p.role, kRoleGrass);  // tall grass, bushes and trees start later
    }
}

TEST(PlanGrowth, PlantsCarryTheirRowsAndStayNearTheirSample) {
    PlannerFixture fx;
    fx.AddGrid(39, 8);
    fx.settings.plantSize = 2.0f;
    ASSERT_TRUE(fx.Plan(10.0f));  // 1 m2 samples at 10 units per metre: jitter up to 5 units
    ASSERT_FALSE(fx.plan.plants.empty());
    for (const PlannedPlant& p : fx.plan.plants) {
        EXPECT_GE(p.position.x, -5.0f);
        EXPECT_LE(p.position.x, 12.0f);
        EXPECT_EQ(p.position.z, 0.0f);
        EXPECT_EQ(p.normal, Vec3(0, 0, 1));
        EXPECT_GE(p.brush, 0);
        EXPECT_LT(p.brush, 14);
        EXPECT_LE(p.birth, 50.0f);
        switch (p.role) {
            case kRoleGrass:  // lawn grass: size 1.2
                EXPECT_TRUE(p.brush == 0 || p.brush == 1);
                EXPECT_GE(p.scale, 0.8f * 1.2f * 2.0f - 1e-5f);
                EXPECT_LE(p.scale, 1.2f * 1.2f * 2.0f + 1e-5f);
                EXPECT_FLOAT_EQ(p.growthTime, 1.0f);
                break;
            case kRoleMeadow: EXPECT_EQ(p.brush, 13); break;
            case kRoleBushes: EXPECT_EQ(p.brush, 7); break;
            case kRoleTrees: EXPECT_TRUE(p.brush == 8 || p.brush == 9); break;
            default: ADD_FAILURE() << "role " << p.role << " on a lawn";
        }
    }
}

TEST(PlanGrowth, EqualInputsGiveEqualPlansAndTheSeedChangesThem) {
    auto run = [](int32_t seed) {
        PlannerFixture fx;
        fx.AddGrid(1, 6);
        fx.AddGrid(2, 4, OpenFields(), 1.0f);
        fx.settings.seed = seed;
        EXPECT_TRUE(fx.Plan());
        return fx.plan;
    };
    const GrowthPlan a = run(7), b = run(7), c = run(8);
    ASSERT_EQ(a.plants.size(), b.plants.size());
    for (size_t i = 0; i < a.plants.size(); ++i) {
        EXPECT_EQ(a.plants[i].position, b.plants[i].position);
        EXPECT_EQ(a.plants[i].seed, b.plants[i].seed);
        EXPECT_EQ(a.plants[i].brush, b.plants[i].brush);
        EXPECT_EQ(a.plants[i].birth, b.plants[i].birth);
    }
    EXPECT_EQ(a.counters, b.counters);
    EXPECT_EQ(a.estimate, b.estimate);
    bool differs = a.plants.size() != c.plants.size();
    for (size_t i = 0; !differs && i < a.plants.size(); ++i) differs = a.plants[i].seed != c.plants[i].seed;
    EXPECT_TRUE(differs);
}

TEST(PlanGrowth, WallsGrowIvyWhereTheyFaceSideways) {
    PlannerFixture fx;
    AddWallWithRoof(fx.targets, 40.0f, 12.0f);
    Fields f = OpenFields();
    f.sun = 0.0f;
    f.drop = 0.0f;
    for (int i = 0; i < 12; ++i) {
        fx.samples.push_back(MakeSample({-30.0f + 5.0f * static_cast<float>(i), 0, 1.0f}, {0, -1, 0}, 0, 10.0f));
        fx.fields.push_back(f);
    }
    ASSERT_TRUE(fx.Plan());
    EXPECT_GT(fx.plan.estimate, 0.0);
    EXPECT_FALSE(fx.plan.vines.empty());
    EXPECT_GE(fx.plan.counters[kRoleIvy], 12);  // every climb chance is above 1
    EXPECT_TRUE(fx.plan.plants.empty());
    for (const PlannedVine& v : fx.plan.vines) {
        EXPECT_EQ(v.brush, 6);
        EXPECT_GE(v.path.size(), 3u);
        EXPECT_LE(v.birth, 50.0f);
    }

    // Pace 2: climbs are born twice as early and grow twice as fast.
    PlannerFixture fast = fx;
    fx.settings.budget = fast.settings.budget = 1e38f;
    fast.settings.pace = 2.0f;
    ASSERT_TRUE(fx.Plan());
    ASSERT_TRUE(fast.Plan());
    ASSERT_FALSE(fast.plan.vines.empty());
    EXPECT_EQ(fast.plan.vines[0].growthRate, 2.0f * fx.plan.vines[0].growthRate);
    EXPECT_EQ(fast.plan.vines[0].birth, 0.5f * fx.plan.vines[0].birth);

    // Faces that look up, or hang high over the floor, grow no ivy.
    for (auto tweak : {+[](Sample& s, Fields&) { s.normal[1] = 0.0f; s.normal[2] = 1.0f; },
                       +[](Sample&, Fields& fl) { fl.drop = 0.9f; }}) {
        PlannerFixture other = fx;
        for (size_t i = 0; i < other.samples.size(); ++i) tweak(other.samples[i], other.fields[i]);
        ASSERT_TRUE(other.Plan());
        EXPECT_TRUE(other.plan.vines.empty());
        EXPECT_EQ(other.plan.estimate, 0.0);
    }
}

TEST(PlanGrowth, PlantsBesideVehiclesStandOnTheGroundBelow) {
    PlannerFixture fx;
    AddGround(fx.targets, 20.0f);
    Fields f = OpenFields();
    f.drop = 1.0f;
    fx.settings.onCars = 10.0f;
    const int32_t car = fx.AddIdTriangle(31);
    // A vehicle side facing -x, 1 m above the ground.
    fx.samples.push_back(MakeSample({2, 3, 1}, {-1, 0, 0}, car, 1.0f));
    fx.fields.push_back(f);
    ASSERT_TRUE(fx.Plan());
    ASSERT_FALSE(fx.plan.plants.empty());
    for (const PlannedPlant& p : fx.plan.plants) {
        EXPECT_EQ(p.role, kRoleVehicles);
        EXPECT_TRUE(p.brush == 5 || p.brush == 7);
        EXPECT_NEAR(p.position.x, 1.3f, 1e-5f);
        EXPECT_NEAR(p.position.y, 3.0f, 1e-5f);
        EXPECT_NEAR(p.position.z, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(p.normal.z), 1.0f, 1e-5f);
    }

    // With the ground more than 3 m below the probe, nothing is placed beside it.
    fx.samples[0].position[2] = 2.5f;
    ASSERT_TRUE(fx.Plan());
    EXPECT_TRUE(fx.plan.plants.empty());
    EXPECT_GT(fx.plan.estimate, 0.0);  // the estimate counts the row without the ray
}

}  // namespace
}  // namespace wh
