// The grown mesh of a large plan: about 1M plants and 10k ivy vines, built at years
// 5, 20 and 50, on one thread and on every hardware thread. Items are plants plus
// vines; the triangle rate is a counter. Prints the all-threads / one-thread ratio per
// year at the end.
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "common/hash.h"
#include "growth/generator/brush.h"
#include "growth/plan/grown_mesh.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kPlants = 1000000;
constexpr size_t kVines = 10000;
constexpr int kVinePoints = 24;  // 0.25 m apart: 5.75 m of path

struct Share {
    int32_t brush;
    float upTo;  // cumulative share of the plants
    float growthTime;
};

// Mostly small plants, as a thinned city plan is: moss, flowers and grass, with a
// few bushes and trees that cost thousands of triangles each.
constexpr Share kMix[] = {
    {10, 0.86f, 2.0f},   // Moss Clumps
    {3, 0.93f, 1.2f},    // Dandelions
    {0, 0.97f, 1.0f},    // Wild Grass
    {13, 0.985f, 2.5f},  // Tall Grass
    {2, 0.9975f, 1.2f},  // Weeds
    {7, 0.9995f, 5.0f},  // Bush
    {8, 1.0f, 14.0f},    // Young Tree
};

const wh::GrowthPlan& LargePlan() {
    static const wh::GrowthPlan plan = [] {
        wh::GrowthPlan p;
        p.plants.reserve(kPlants);
        for (size_t i = 0; i < kPlants; ++i) {
            const uint32_t h = wh::Lowbias32(static_cast<uint32_t>(i) + 1u);
            const float r = wh::Unit01(h);
            const Share* s = kMix;
            while (r >= s->upTo && s + 1 != std::end(kMix)) ++s;
            wh::PlannedPlant plant;
            plant.brush = s->brush;
            plant.position = {static_cast<float>(i % 1000) * 0.7f, static_cast<float>(i / 1000) * 0.7f, 0.0f};
            plant.normal = {0.0f, 0.0f, 1.0f};
            plant.seed = h;
            plant.scale = 0.8f + 0.4f * wh::Lowbias01(h ^ 0x5151u);
            plant.birth = 40.0f * wh::Lowbias01(h ^ 0xB177u);  // births spread over 40 years
            plant.growthTime = s->growthTime;
            p.plants.push_back(plant);
        }
        for (size_t v = 0; v < kVines; ++v) {
            const uint32_t h = wh::Lowbias32(static_cast<uint32_t>(v) ^ 0x9E3779B9u);
            wh::PlannedVine vine;
            vine.brush = 6;  // Ivy
            const float x = static_cast<float>(v % 100) * 3.0f, y = static_cast<float>(v / 100) * 3.0f;
            for (int k = 0; k < kVinePoints; ++k) {
                const float z = 0.25f * static_cast<float>(k);
                vine.path.push_back({{x + 0.1f * static_cast<float>(k % 3), y, z}, {0.0f, -1.0f, 0.0f}});
            }
            vine.seed = h;
            vine.birth = 2.0f + 20.0f * wh::Unit01(h);
            vine.growthRate = 0.2f + 0.3f * wh::Lowbias01(h ^ 0x2222u);
            p.vines.push_back(std::move(vine));
        }
        return p;
    }();
    return plan;
}

void BuildGrownMesh(benchmark::State& state) {
    const auto year = static_cast<float>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));  // 0: the hardware count
    const wh::GrowthPlan& plan = LargePlan();
    size_t triangles = 0;
    // Rebuilt into the same emptied mesh, as a holder of the grown mesh does when the
    // year changes: its memory is kept from one build to the next.
    wh::PlantMesh mesh;
    for (auto _ : state) {
        mesh.positions.clear();
        mesh.colours.clear();
        mesh.parts.clear();
        wh::BuildGrownMesh(plan, year, 1.0f, mesh, threads);
        triangles = mesh.TriangleCount();
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (plan.plants.size() + plan.vines.size())));
    state.counters["threads"] = wh::ResolveThreadCount(threads);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(triangles * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BuildGrownMesh)
    ->ArgsProduct({{5, 20, 50}, {1, 0}})
    ->ArgNames({"year", "threads"})
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wh::BuiltInBrushes();
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    for (int year : {5, 20, 50}) {
        auto rate = [&](int threads) {
            const std::string prefix =
                "BuildGrownMesh/year:" + std::to_string(year) + "/threads:" + std::to_string(threads) + "/";
            return reporter.Rate(prefix);
        };
        const double one = rate(1), all = rate(0);
        if (one > 0.0 && all > 0.0) {
            std::printf("BuildGrownMesh year %d: %u threads / 1 thread = %.2fx\n", year, wh::HardwareThreadCount(),
                        all / one);
            whbench::PrintRow("grown mesh, year " + std::to_string(year) + ", " +
                                  std::to_string(wh::HardwareThreadCount()) + " threads against 1",
                              whbench::PerSecond(all, "items"), whbench::PerSecond(one, "items"), all / one,
                              whbench::AtLeast(0.7 * wh::HardwareThreadCount(), " (0.7 per thread)"));
        }
    }
    return 0;
}
