#include "apps/growth_pipeline.h"

#include "apps/city_block.h"
#include "apps/city_materials.h"
#include "common/vec_math.h"
#include "growth/plan/grown_mesh.h"
#include "growth/generator/point_views.h"
#include "growth/bvh/triangle_bvh.h"
#include "platform/cuda/cuda_test_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace wh::app {
namespace {

constexpr uint32_t kNoSurface = std::numeric_limits<uint32_t>::max();

// The material id of the target surface right behind a point with its normal.
uint32_t SurfaceUnder(const whbvh::TriangleBvh& bvh, const TargetTriangles& targets, const Vec3& p, const Vec3& n) {
    float t = 0.0f;
    Vec3 hitNormal;
    int32_t triangle = -1;
    const Vec3 dir = Normalize(n) * -1.0f;
    if (!whbvh::BvhRayCast(bvh, p - dir * 0.05f, dir, t, hitNormal, triangle) || t > 0.1f) return kNoSurface;
    return targets.materialIds[static_cast<size_t>(triangle)];
}

GrowOptions SmallRun() {
    GrowOptions o;
    o.block = SmallCityBlock();
    o.pointsPerSqMetre = 0.5f;
    o.budget = 1e5;
    o.year = 30.0f;
    o.threads = 2;
    return o;
}

class GrowthPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { cpu::testcontrol::Reset(); }
    void TearDown() override { cpu::testcontrol::Reset(); }
};

TEST_F(GrowthPipelineTest, GrowsTheGeneratedBlockWithinItsBudget) {
    const GrowOptions options = SmallRun();
    GrowRun run;
    std::string error;
    ASSERT_TRUE(RunGrowPipeline(options, run, error)) << error;

    // Samples: the pond's are dropped, every other one is measured.
    EXPECT_GT(run.sampling.waterDropped, 0u);
    EXPECT_EQ(run.sampling.kept, run.samples.size());
    EXPECT_EQ(run.fields.size(), run.samples.size());
    for (const Sample& s : run.samples) ASSERT_NE(run.targets.materialIds[static_cast<size_t>(s.triangle)], kCityWater);
    EXPECT_EQ(run.fieldsSummary.backSide, 0.0f);  // the block's faces look outwards

    // Plants stand on the ground and roofs; lawns carry grass, meadow, bushes or trees
    // and roofs moss. Walls carry ivy only.
    whbvh::TriangleBvh bvh;
    whbvh::BvhBuildAndReorder(bvh, run.targets.triangles);
    size_t onLawn = 0, mossOnRoofs = 0;
    for (const PlannedPlant& p : run.plan.plants) {
        ASSERT_NE(p.role, kRoleIvy);
        ASSERT_GT(p.normal.z, 0.5f);
        const uint32_t id = SurfaceUnder(bvh, run.targets, p.position, p.normal);
        if (id == kCityLawn) {
            ++onLawn;
            EXPECT_TRUE(p.role == kRoleGrass || p.role == kRoleMeadow || p.role == kRoleBushes || p.role == kRoleTrees)
                << p.role;
        }
        if (id == kCityRoof && p.role == kRoleMoss) ++mossOnRoofs;
    }
    EXPECT_GT(onLawn, 20u);
    EXPECT_GT(mossOnRoofs, 0u);
    // Ivy starts on masonry walls; branches may fork off over the windows.
    ASSERT_FALSE(run.plan.vines.empty());
    size_t onMasonry = 0;
    for (const PlannedVine& v : run.plan.vines) {
        const StrokePoint& start = v.path.front();
        EXPECT_LT(std::abs(start.normal[2]), 0.3f);
        const uint32_t id = SurfaceUnder(bvh, run.targets, PointPosition(start), PointNormal(start));
        EXPECT_TRUE(id == kCityMasonry || id == kCityGlass) << id;
        onMasonry += id == kCityMasonry ? 1 : 0;
    }
    EXPECT_GT(onMasonry, run.plan.vines.size() / 2);

    // The plan was thinned to the budget, and the mesh at the horizon comes out near it.
    EXPECT_LT(run.plan.thinning, 1.0f);
    const auto triangles = static_cast<double>(run.mesh.TriangleCount());
    EXPECT_GT(triangles, 0.5 * options.budget);
    EXPECT_LT(triangles, 1.25 * options.budget);

    // The same mesh on one thread.
    PlantMesh single;
    BuildGrownMesh(run.plan, options.year, 1.0f, single, 1);
    EXPECT_EQ(single.positions, run.mesh.positions);
    EXPECT_EQ(single.parts, run.mesh.parts);

    const std::string report = FormatGrowReport(run, options);
    for (const char* line : {"targets   generated city block (1 x 1 blocks)", "samples   ", "fields    means: sky view",
                             "plan      ", "  plants  weeds ", "mesh      ", "time      targets "})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST_F(GrowthPipelineTest, SamplingDropsWaterAndThinsToThePointLimit) {
    // A 20 x 20 m lawn and a 10 x 10 m pond.
    TargetTriangles t;
    auto quad = [&](float x0, float x1, float y1, uint32_t id) {
        t.triangles.insert(t.triangles.end(), {x0, 0, 0, x1, 0, 0, x1, y1, 0, x0, 0, 0, x1, y1, 0, x0, y1, 0});
        t.materialIds.insert(t.materialIds.end(), {id, id});
    };
    quad(0, 20, 20, kCityLawn);
    quad(30, 40, 10, kCityWater);

    std::vector<Sample> samples;
    SampleStats stats;
    SampleTargets(t, 1.0f, 4.0f, 1000000, samples, stats);
    EXPECT_DOUBLE_EQ(stats.areaSqMetres, 500.0);
    EXPECT_FLOAT_EQ(stats.density, 4.0f);
    EXPECT_GT(stats.waterDropped, 300u);
    EXPECT_EQ(stats.kept, stats.scattered - stats.waterDropped);
    double lawn = 0.0;
    for (const Sample& s : samples) lawn += s.weight;
    EXPECT_NEAR(lawn, 400.0, 0.01);

    // The density asked for is lowered to fit the point limit before scattering, and
    // what is still above it is thinned; each kept sample stands for the ones it replaces.
    SampleTargets(t, 1.0f, 4.0f, 1000, samples, stats);
    EXPECT_FLOAT_EQ(stats.density, 2.0f);
    EXPECT_EQ(stats.kept, samples.size());
    EXPECT_LE(samples.size(), 1000u);
    lawn = 0.0;
    for (const Sample& s : samples) lawn += s.weight;
    EXPECT_NEAR(lawn, 400.0, 2.0);

    // In centimetres the same surface gives the same area.
    TargetTriangles cm = t;
    for (float& c : cm.triangles) c *= 100.0f;
    SampleTargets(cm, 100.0f, 4.0f, 1000000, samples, stats);
    EXPECT_NEAR(stats.areaSqMetres, 500.0, 0.01);
}

// The report holds vast areas without a cast that could overflow, names the share of
// the area too small to sample when it is large, and says why nothing was planned.
TEST_F(GrowthPipelineTest, ReportSaysWhatWasSkippedAndWhyNothingWasPlanned) {
    GrowRun run;
    // A lawn triangle of 0.5 m2 and 400 of 0.005 m2: 80% of the area gets no sample.
    auto add = [&](float size, uint32_t id) {
        run.targets.triangles.insert(run.targets.triangles.end(), {0, 0, 0, size, 0, 0, 0, size, 0});
        run.targets.materialIds.push_back(id);
    };
    add(1.0f, kCityLawn);
    for (int i = 0; i < 400; ++i) add(0.1f, kCityLawn);
    std::vector<Sample> samples;
    SampleTargets(run.targets, 1.0f, 4.0f, 1000, samples, run.sampling);
    EXPECT_NEAR(run.sampling.smallAreaSqMetres, 2.0, 1e-4);
    run.samples = samples;
    run.fields.assign(samples.size(), Fields{});  // all enclosed: sky view 0
    std::string report = FormatGrowReport(run, SmallRun());
    EXPECT_NE(report.find("; 80% of the target area lies in triangles under 0.01 m2, which get no samples\n"),
              std::string::npos) << report;
    EXPECT_NE(report.find("          nothing was planned: every sample on growing ground is enclosed"),
              std::string::npos) << report;

    struct Case {
        uint32_t id;
        const char* why;
    };
    const Case cases[] = {
        {0, "the targets carry no city material ids"},
        {kCityGlass, "no sample lies on a city material that plants grow on"},
    };
    for (const Case& c : cases) {
        std::fill(run.targets.materialIds.begin(), run.targets.materialIds.end(), c.id);
        EXPECT_EQ(WhyNothingPlanned(run).rfind(c.why, 0), 0u) << WhyNothingPlanned(run);
    }
    for (Fields& f : run.fields) f.skyView = 1.0f;
    std::fill(run.targets.materialIds.begin(), run.targets.materialIds.end(), kCityLawn);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(WhyNothingPlanned(run), "the 2 samples on open growing ground drew no plant at this year and these amounts");
    run.plan.vines.emplace_back();
    EXPECT_EQ(WhyNothingPlanned(run), "");

    run.sampling.areaSqMetres = 2e38;  // beyond any whole number the report could cast to
    report = FormatGrowReport(run, SmallRun());
    EXPECT_NE(report.find(" triangles, 2e+38 m2\n"), std::string::npos) << report;
}

TEST_F(GrowthPipelineTest, FailuresNameTheirStageAndLeaveNoMesh) {
    struct Case {
        const char* what;
        GrowOptions options;
        std::string error;
    };
    std::vector<Case> cases;
    GrowOptions o = SmallRun();
    o.year = 200.5f;
    cases.push_back({"year", o, "--year must be between 0 and 200 years"});
    o = SmallRun();
    o.year = -1.0f;
    cases.push_back({"negative year", o, "--year must be between 0 and 200 years"});
    o = SmallRun();
    o.budget = 999.0;
    cases.push_back({"budget", o, "--budget must be between 1,000 and 300,000,000 triangles"});
    o = SmallRun();
    o.targetsPath = "no/such/targets.obj";
    cases.push_back({"missing file", o, "cannot read 'no/such/targets.obj': "});
    for (const Case& c : cases) {
        GrowRun run;
        std::string error;
        EXPECT_FALSE(RunGrowPipeline(c.options, run, error)) << c.what;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(run.mesh.TriangleCount(), 0u);
    }

    // Targets that are all water leave nothing to measure: refused, as the host run is.
    const std::string pond = ::testing::TempDir() + "wh_pond.obj";
    std::FILE* f = std::fopen(pond.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nusemtl 41\nf 1 2 3 4\n", f);
    std::fclose(f);
    o = SmallRun();
    o.targetsPath = pond;
    GrowRun pondRun;
    std::string pondError;
    EXPECT_FALSE(RunGrowPipeline(o, pondRun, pondError));
    EXPECT_EQ(pondError.rfind("sampling: the targets have no surface to grow on", 0), 0u) << pondError;
    EXPECT_EQ(pondRun.sampling.waterDropped, pondRun.sampling.scattered);
    EXPECT_TRUE(pondRun.refused);
    std::remove(pond.c_str());

    // Without a device the measuring stage fails with the runtime's reason.
    cpu::testcontrol::SetDeviceCount(0);
    GrowRun run;
    std::string error;
    EXPECT_FALSE(RunGrowPipeline(SmallRun(), run, error));
    EXPECT_EQ(error, "measuring: no CUDA device");
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
}

// Measuring on a device too small for the samples fails the run in the measuring's
// words and, as memory ran out, with what the run can lower: a device's memory cannot
// be given more, so over the block, targets smaller than it.
TEST_F(GrowthPipelineTest, MeasuringOutOfDeviceMemorySaysWhatToLower) {
    cpu::testcontrol::SetDeviceMemory(100000);
    GrowRun run;
    std::string error;
    EXPECT_FALSE(RunGrowPipeline(SmallRun(), run, error));
    const std::string want = "measuring: the device's memory ran out [a-zA-Z' ]+ \\([0-9]+ kB\\)\\. It holds " +
                             Count(run.targets.materialIds.size()) +
                             " target triangles: give targets smaller than the generated block \\(--targets\\)";
    EXPECT_TRUE(std::regex_match(error, std::regex(want))) << error;
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
}

// What a run can lower follows what its step holds: the plants from the plan on (the
// budget only above the least), the targets from a file (fewer or smaller where the
// samples, which follow their area, weigh), else more memory, or for the device's
// memory, which cannot be given, targets smaller than the block; the writing of the
// outputs holds everything. Targets still being read are not yet counted.
TEST(WhatToLowerAtStep, FollowsWhatTheStepHolds) {
    const struct {
        RunStep step;
        bool fromFile, device;
        double budget;
        size_t targets, plants;
        std::string words;
    } cases[] = {
        {RunStep::Writing, false, false, 1e6, 1098, 600000,
         ". It holds 1,098 target triangles and 600,000 plant triangles: grow fewer plants (an earlier --year)"},
        {RunStep::Writing, true, false, 2e6, 2, 70000,
         ". It holds 2 target triangles and 70,000 plant triangles: grow fewer plants (an earlier --year or a lower "
         "--budget) or give fewer target triangles (--targets)"},
        {RunStep::Measuring, true, false, 2e6, 2, 0,
         ". It holds 2 target triangles: give fewer or smaller targets (--targets)"},
        {RunStep::Measuring, true, true, 2e6, 2, 0,
         ". It holds 2 target triangles: give fewer or smaller targets (--targets)"},
        {RunStep::Measuring, false, false, 1e6, 34934, 0,
         ". It holds 34,934 target triangles: give the run more memory"},
        {RunStep::Measuring, false, true, 1e6, 34934, 0,
         ". It holds 34,934 target triangles: give targets smaller than the generated block (--targets)"},
        {RunStep::LoadingPlugin, false, false, 2e6, 1098, 0,
         ". It holds 1,098 target triangles: give the run more memory"},
        {RunStep::ReadingTargets, true, false, 1e6, 5, 0, ": give fewer target triangles (--targets)"},
        {RunStep::ReadingTargets, false, false, 1e6, 0, 0, ": give the run more memory"},
    };
    for (const auto& c : cases) {
        GrowOptions options;
        options.budget = c.budget;
        if (c.fromFile) options.targetsPath = "city.obj";
        GrowRun run;
        run.step = c.step;
        run.targets.materialIds.assign(c.targets, 39);
        run.triangles = c.plants;
        EXPECT_EQ(WhatToLowerAtStep(options, run, 1e6, c.device), c.words)
            << OutOfMemoryIn(c.step) << (c.device ? " on the device" : "");
    }
}

TEST(CityBlock, CarriesTheCityMaterialsTheGrowthNeeds) {
    TargetTriangles t;
    BuildCityBlock(CityBlockOptions{}, t);
    ASSERT_EQ(t.triangles.size(), 9 * t.materialIds.size());
    const std::set<uint32_t> ids(t.materialIds.begin(), t.materialIds.end());
    EXPECT_EQ(ids, (std::set<uint32_t>{kCityRoad, kCityPavement, kCityMasonry, kCityRoof, kCityGlass, kCityLawn,
                                       kCityWater}));

    // Ground and roofs look up, walls sideways; nothing looks down.
    for (size_t i = 0; i < t.materialIds.size(); ++i) {
        const float* p = &t.triangles[i * 9];
        const Vec3 n = Normalize(Cross(Vec3(p[3], p[4], p[5]) - Vec3(p[0], p[1], p[2]),
                                       Vec3(p[6], p[7], p[8]) - Vec3(p[0], p[1], p[2])));
        const uint32_t id = t.materialIds[i];
        if (id == kCityMasonry || id == kCityGlass) {
            ASSERT_LT(std::abs(n.z), 1e-4f) << i;
        } else {
            ASSERT_GT(n.z, 0.999f) << i;
        }
    }

    // The same options give the same block; options out of sense still give a city.
    TargetTriangles again;
    BuildCityBlock(CityBlockOptions{}, again);
    EXPECT_EQ(again.triangles, t.triangles);
    CityBlockOptions odd;
    odd.blocksX = 0;
    odd.blockSize = -5.0f;
    odd.maxFloors = 0;
    TargetTriangles small;
    BuildCityBlock(odd, small);
    EXPECT_FALSE(small.materialIds.empty());
    for (float c : small.triangles) ASSERT_TRUE(std::isfinite(c));
}

// A courtyard is the ground inside a block's ring of buildings: its lawn and pond fill
// it, and a facade closes it to the north. The park and places off the grid have none.
TEST(CityBlock, ACourtyardIsTheLawnAndPondInsideItsBlocksRing) {
    for (const CityBlockOptions& o : {CityBlockOptions{}, SmallCityBlock()}) {
        TargetTriangles t;
        BuildCityBlock(o, t);
        for (int by = -1; by <= o.blocksY; ++by) {
            for (int bx = -1; bx <= o.blocksX; ++bx) {
                SCOPED_TRACE(testing::Message() << bx << ", " << by);
                GroundRect c;
                const bool inGrid = bx >= 0 && by >= 0 && bx < o.blocksX && by < o.blocksY;
                const bool park = o.blocksX == 3 && o.blocksY == 3 && bx == 1 && by == 1;
                ASSERT_EQ(CityCourtyard(o, bx, by, c), inGrid && !park);
                if (!inGrid || park) continue;
                double ground = 0.0;
                size_t northWall = 0;
                for (size_t i = 0; i < t.materialIds.size(); ++i) {
                    const float* p = &t.triangles[i * 9];
                    const float cx = (p[0] + p[3] + p[6]) / 3.0f, cy = (p[1] + p[4] + p[7]) / 3.0f;
                    const uint32_t id = t.materialIds[i];
                    if ((id == kCityLawn || id == kCityWater) && cx > c.x0 && cx < c.x1 && cy > c.y0 && cy < c.y1) {
                        const Vec3 a(p[0], p[1], p[2]), b(p[3], p[4], p[5]), d(p[6], p[7], p[8]);
                        ground += 0.5 * Length(Cross(b - a, d - a));
                    }
                    if (id == kCityMasonry && p[1] == c.y1 && p[4] == c.y1 && p[7] == c.y1 && cx > c.x0 && cx < c.x1)
                        ++northWall;
                }
                EXPECT_NEAR(ground, (c.x1 - c.x0) * (c.y1 - c.y0), 1e-3);
                EXPECT_GT(northWall, 0u);
            }
        }
    }
}

TEST(CityBlock, ForAgingItGetsShopWindowsAndATowerBesideIt) {
    CityBlockOptions o = SmallCityBlock();
    o.shopWindows = true;
    o.tower = true;
    TargetTriangles t;
    BuildCityBlock(o, t);
    const float east = o.streetWidth + (o.blockSize + o.streetWidth) * static_cast<float>(o.blocksX);
    size_t shop = 0;
    float towerTop = 0.0f;
    for (size_t i = 0; i < t.materialIds.size(); ++i) {
        const float* p = &t.triangles[i * 9];
        if (t.materialIds[i] == kCityShopGlass) {
            ++shop;
            for (int k = 0; k < 3; ++k) ASSERT_LE(p[3 * k + 2], 3.0f) << "shop windows are on ground floors";
        }
        if (p[0] > east) towerTop = std::max(towerTop, p[2]);
    }
    EXPECT_GT(shop, 0u);
    EXPECT_GT(towerTop, 40.0f);
}

}  // namespace
}  // namespace wh::app
