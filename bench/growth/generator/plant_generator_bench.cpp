// Plant generation speed in triangles per second for the heaviest built-in brush:
// one plant at a time, then many plants on one thread against the fork-join helper's
// pool. Prints the many-thread / one-thread ratio at the end.
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_generator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const wh::Brush& HeaviestBrush() {
    const auto& table = wh::BuiltInBrushes();
    size_t best = 0, bestTriangles = 0;
    const float at[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    for (size_t i = 0; i < table.size(); ++i) {
        wh::PlantMesh m;
        wh::BuildPlant(table[i], at, up, 1, 1.0f, 1.0f, m);
        if (m.TriangleCount() > bestTriangles) { bestTriangles = m.TriangleCount(); best = i; }
    }
    return table[best];
}

void OnePlant(benchmark::State& state) {
    const wh::Brush& brush = HeaviestBrush();
    const float at[3] = {1, 2, 0}, up[3] = {0, 0, 1};
    wh::PlantMesh mesh;
    uint32_t seed = 0;
    size_t triangles = 0;
    for (auto _ : state) {
        mesh.positions.clear();
        mesh.colours.clear();
        mesh.parts.clear();
        wh::BuildPlant(brush, at, up, seed++, 1.0f, 1.0f, mesh);
        triangles += mesh.TriangleCount();
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(triangles));
    state.SetLabel(brush.name);
}
BENCHMARK(OnePlant);

// Many plants, each into its own mesh (as the grown mesh builds its chunks).
void ManyPlants(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));  // 0: hardware count
    const wh::Brush& brush = HeaviestBrush();
    constexpr size_t kPlants = 512;
    std::vector<wh::PlantMesh> meshes(kPlants);
    auto buildAll = [&] {
        wh::ParallelChunks(kPlants, 8, wh::ResolveThreadCount(threads), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                wh::PlantMesh& m = meshes[i];
                m.positions.clear();
                m.colours.clear();
                m.parts.clear();
                const float at[3] = {static_cast<float>(i % 32), static_cast<float>(i / 32), 0};
                const float up[3] = {0, 0, 1};
                wh::BuildPlant(brush, at, up, static_cast<uint32_t>(i), 1.0f, 1.0f, m);
            }
        });
    };
    buildAll();  // untimed: grow every mesh once, so runs compare generation, not first-touch allocation
    size_t triangles = 0;
    for (auto _ : state) {
        buildAll();
        for (const auto& m : meshes) triangles += m.TriangleCount();
    }
    state.SetItemsProcessed(static_cast<int64_t>(triangles));
    state.counters["threads"] = wh::ResolveThreadCount(threads);
}
BENCHMARK(ManyPlants)->Arg(1)->Arg(0)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wh::BuiltInBrushes();  // build the table before any worker reads it
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    whbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double one = reporter.Rate("ManyPlants/1/");
    const double many = reporter.Rate("ManyPlants/0/");
    if (one > 0.0 && many > 0.0) {
        std::printf("ManyPlants: %u threads / 1 thread = %.2fx (%.3g vs %.3g triangles/s)\n",
                    wh::HardwareThreadCount(), many / one, many, one);
    }
    return 0;
}
