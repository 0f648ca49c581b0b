// Growth planning over a generated city block: samples per second for 1M and 4M
// samples, with the process's peak memory. The baseline is the 1M run of the same
// program: its rate against the 4M rate shows how planning scales with the sample
// count.
#include "common/hash.h"
#include "common/vec_math.h"
#include "growth/plan/growth_planner.h"
#include "growth/generator/point_views.h"
#include "growth/measure/surface_sampler.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace wh {
namespace {

void AddQuad(TargetTriangles& t, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, uint32_t id) {
    for (const Vec3& p : {a, b, c, a, c, d}) {
        t.triangles.push_back(p.x);
        t.triangles.push_back(p.y);
        t.triangles.push_back(p.z);
    }
    t.materialIds.push_back(id);
    t.materialIds.push_back(id);
}

// A box with walls, a flat top and no bottom.
void AddBox(TargetTriangles& t, const Vec3& lo, const Vec3& hi, uint32_t wallId, uint32_t topId) {
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    for (int i = 0; i < 4; ++i) AddQuad(t, c[i], c[(i + 1) % 4], c[4 + (i + 1) % 4], c[4 + i], wallId);
    AddQuad(t, c[4], c[5], c[6], c[7], topId);
}

// 8 x 8 buildings of 12 to 40 m on 20 m plots, with ground tiles of hard ground,
// paving and lawn, and a few cars in the streets. Metres.
TargetTriangles CityBlock() {
    TargetTriangles t;
    const uint32_t groundIds[3] = {1, 2, 39};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const float x = 10.0f * static_cast<float>(i), y = 10.0f * static_cast<float>(j);
            AddQuad(t, {x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0},
                    groundIds[Lowbias32(static_cast<uint32_t>(i * 16 + j)) % 3]);
        }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const uint32_t h = Lowbias32(static_cast<uint32_t>(1000 + i * 8 + j));
            const float x = 20.0f * static_cast<float>(i) + 4.0f, y = 20.0f * static_cast<float>(j) + 4.0f;
            AddBox(t, {x, y, 0}, {x + 12, y + 12, 12.0f + 28.0f * Unit01(h)}, 4, 5);
            AddBox(t, {x - 3.0f, y + 1, 0.3f}, {x - 1.2f, y + 5.5f, 1.7f}, 31, 31);  // a car by the kerb
        }
    return t;
}

// Plausible fields without the GPU: open ground and roofs see the sky, walls less,
// with per-sample variation from the position hash.
Fields SyntheticFields(const Sample& s) {
    const Vec3 p = SamplePosition(s);
    const uint32_t h = Lowbias32(Lowbias32(static_cast<uint32_t>(FloatBits(p.x))) ^
                                 static_cast<uint32_t>(FloatBits(p.y) + 3u * FloatBits(p.z)));
    const float r = Unit01(h);
    Fields f{};
    f.side = 1.0f;
    f.height = p.z;
    if (s.normal[2] > 0.5f) {
        f.skyView = 0.5f + 0.5f * r;
        f.rain = 0.6f + 0.4f * r;
        f.sun = 0.2f + 0.7f * r;
        f.open = 0.3f + 0.7f * r;
    } else {
        f.skyView = 0.3f + 0.2f * r;
        f.rain = 0.1f + 0.2f * r;
        f.sun = 0.6f * r;
        f.open = 0.2f + 0.4f * r;
        f.drop = r < 0.5f ? 0.0f : p.z;
        f.streaks = r < 0.1f ? 0.5f : 0.0f;
    }
    return f;
}

struct Scene {
    TargetTriangles targets;
    whbvh::TriangleBvh bvh;
    std::vector<Sample> samples;
    std::vector<Fields> fields;
    float density = 1.0f;
};

const Scene& SceneOf(size_t sampleCount) {
    static std::map<size_t, Scene> scenes;
    Scene& scene = scenes[sampleCount];
    if (!scene.samples.empty()) return scene;
    scene.targets = CityBlock();
    double area = 0.0;
    const std::vector<float>& tri = scene.targets.triangles;
    for (size_t i = 0; i + 9 <= tri.size(); i += 9) {
        const Vec3 a(tri[i], tri[i + 1], tri[i + 2]), b(tri[i + 3], tri[i + 4], tri[i + 5]),
            c(tri[i + 6], tri[i + 7], tri[i + 8]);
        area += 0.5 * Length(Cross(b - a, c - a));
    }
    scene.density = static_cast<float>(static_cast<double>(sampleCount) / area);
    ScatterSurfaceSamples(tri, 1.0f, scene.density, scene.samples, 0.01f);
    scene.fields.reserve(scene.samples.size());
    for (const Sample& s : scene.samples) scene.fields.push_back(SyntheticFields(s));
    whbvh::BvhBuildAndReorder(scene.bvh, tri);
    return scene;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void PlanCityBlock(benchmark::State& state) {
    const Scene& scene = SceneOf(static_cast<size_t>(state.range(0)));
    PlannerSettings settings;
    settings.sampleDensity = scene.density;
    GrowthPlan plan;
    std::string error;
    for (auto _ : state) {
        if (!PlanGrowth(scene.targets, scene.samples, scene.fields, scene.bvh, 1.0f, settings, plan, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(plan.plants.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.samples.size()));
    state.counters["samples"] = static_cast<double>(scene.samples.size());
    state.counters["plants"] = static_cast<double>(plan.plants.size());
    state.counters["vines"] = static_cast<double>(plan.vines.size());
    state.counters["thinning"] = plan.thinning;
    double planBytes = static_cast<double>(plan.plants.size() * sizeof(PlannedPlant));
    for (const PlannedVine& v : plan.vines) planBytes += static_cast<double>(sizeof v + v.path.size() * sizeof(StrokePoint));
    state.counters["planMB"] = planBytes / (1024.0 * 1024.0);
    state.counters["peakMB"] = PeakMegabytes();
}
BENCHMARK(PlanCityBlock)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace wh

BENCHMARK_MAIN();
