// Bolt generation for the heaviest storm the lightning allows: 12 whole strikes in a
// frame, full branching, every bolt at its node budget, over a storm cell in every
// column of the deck. The cold run (empty strike cache, every bolt built) is the
// baseline; the warm run shows what reusing bolts across frames saves.
#include "engines/lightning/lightning.h"
#include "engines/lightning/strike_cache.h"

#include <benchmark/benchmark.h>

namespace {

using namespace owgpu;

struct BigStorm {
    olcloud::VdbGrid grid;
    std::vector<CloudLayer> layers;
    RenderSettings settings;
    Camera camera;

    BigStorm() {
        // 40 km square of dense cloud from 1 to 9 km: 676 storm cells.
        grid.dims[0] = 26;
        grid.dims[1] = 26;
        grid.dims[2] = 12;
        grid.voxelSize = 1600.0;
        grid.data.assign(26 * 26 * 12, 1.0f);
        CloudLayer layer;
        layer.boxMin = {-800.0f, -800.0f, 1000.0f};
        layer.boxMax = {40800.0f, 40800.0f, 9000.0f};
        layer.toWorldRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        layer.toLocalRows = layer.toWorldRows;
        layer.grid = &grid;
        layers.assign(4, layer);
        InitRenderSettings(&settings);
        settings.ltOn = 1;
        settings.ltMode = 1;
        settings.ltPerFrame = 12;
        settings.ltBranches = 1.0f;
        settings.ltGroundRatio = 0.5f;
        camera.origin = {20000.0f, -30000.0f, 1000.0f};
        camera.forward = {0.0f, -1.0f, 0.0f};
        camera.up = {0.0f, 0.0f, 1.0f};
    }
};

void ScheduleFrame(benchmark::State& state, bool cold) {
    BigStorm storm;
    StrikeOutput out;
    int frame = 0;
    size_t segments = 0;
    for (auto _ : state) {
        if (cold) ProcessStrikeCache().Clear();
        ScheduleStrikes(storm.settings, storm.layers, storm.camera, static_cast<float>(frame % 4) / 30.0f, &out,
                        nullptr, 0);
        segments = out.segments.size();
        benchmark::DoNotOptimize(out.segments.data());
        ++frame;
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["strikes"] = out.strikeCount;
}

void StormFrameColdCache(benchmark::State& state) { ScheduleFrame(state, true); }
void StormFrameWarmCache(benchmark::State& state) { ScheduleFrame(state, false); }
BENCHMARK(StormFrameColdCache)->Unit(benchmark::kMillisecond);
BENCHMARK(StormFrameWarmCache)->Unit(benchmark::kMillisecond);

// One bolt of the farthest cloud-to-cloud reach with full branching: the budget bound.
void LargestBolt(benchmark::State& state) {
    Bolt bolt;
    uint32_t seed = 1;
    for (auto _ : state) {
        uint32_t rng = seed++;
        BuildBolt(&rng, {0.0f, 0.0f, 3000.0f}, false, 0.0f, {15000.0f, 0.0f, 3000.0f}, 1.0f, 10.5f, &bolt, nullptr,
                  {});
        benchmark::DoNotOptimize(bolt.nodes.data());
    }
    state.counters["nodes"] = static_cast<double>(bolt.nodes.size());
}
BENCHMARK(LargestBolt)->Unit(benchmark::kMicrosecond);

// The storm-cell scan over external grids, the part of a frame that no cache skips.
void StormCellScan(benchmark::State& state) {
    BigStorm storm;
    std::vector<StormCell> cells;
    for (auto _ : state) {
        FindStormCells(storm.layers, &cells);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(StormCellScan)->Unit(benchmark::kMicrosecond);

// The same scan over procedural anvil clouds, one thread against the pool (arg 0).
void ProceduralStormCellScan(benchmark::State& state) {
    CloudLayer layer;
    layer.params.cloudType = 4;
    layer.params.coverage = 0.8f;
    layer.params.baseAltitude = 1000.0f;
    layer.params.thickness = 6000.0f;
    layer.boxMin = {-20000.0f, -20000.0f, 1000.0f};
    layer.boxMax = {20000.0f, 20000.0f, 9700.0f};
    layer.toWorldRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<CloudLayer> layers(4, layer);
    std::vector<StormCell> cells;
    for (auto _ : state) {
        FindStormCells(layers, &cells, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(ProceduralStormCellScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
