// Cost of the cloud density model per sample and of the CPU grid stages, each on one
// thread and on all hardware threads (the ratio of the two is the figure to watch).
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/cloud/cloud_density.h"
#include "engines/cloud/density_grid.h"
#include "engines/cloud/gi_grid.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace olcloud;

// Starts from InitCloudParams' defaults and changes only the cloud type, so every case shares the
// other settings; only type 4 is also made thicker.
CloudParams Deck(int type) {
    CloudParams p;
    InitCloudParams(&p);
    p.cloudType = type;
    if (type == 4) p.thickness = 8000.0f;  // a storm tower
    return p;
}

// The default deck's box: 20 km square over the layer and its coverage headroom.
GridBox DeckBox(const CloudParams& p) {
    return GridBox{{-10000.0f, -10000.0f, p.baseAltitude},
                   {10000.0f, 10000.0f, p.baseAltitude + p.thickness * CoverageHeightBound(p)}};
}

// Args: cloud type, footprint (m), threads (0 = all).
void SampleDensity(benchmark::State& state) {
    const CloudParams p = Deck(static_cast<int>(state.range(0)));
    const auto footprint = static_cast<float>(state.range(1));
    const unsigned threads = wh::ResolveThreadCount(static_cast<unsigned>(state.range(2)));
    const GridBox box = DeckBox(p);
    // 65536 = 64 x 32 x 32, one sample per lattice point: i & 63 gives x, bits 6 to 10 give y and
    // i >> 11 gives z (at most 31). For example, i = 2113 = 2048 + 64 + 1 gives fx = 1/64, fy =
    // 1/32, fz = 1/32; no fraction reaches 1, so the box's far faces are never sampled.
    constexpr size_t kSamples = 1u << 16;
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        // Each index lies in exactly one range, so the threads write disjoint parts of out and
        // need no lock.
        wh::ParallelRanges(kSamples, threads, 0, [&](size_t b, size_t e, unsigned) {
            for (size_t i = b; i < e; ++i) {
                // A 64 x 32 x 32 lattice of points through the box.
                const float fx = static_cast<float>(i & 63) / 64.0f, fy = static_cast<float>((i >> 6) & 31) / 32.0f;
                const float fz = static_cast<float>(i >> 11) / 32.0f;
                out[i] = SampleCloudDensity(box.min.x + fx * (box.max.x - box.min.x),
                                            box.min.y + fy * (box.max.y - box.min.y),
                                            box.min.z + fz * (box.max.z - box.min.z), p, footprint);
            }
        });
        benchmark::DoNotOptimize(out.data());
    }
    // Iterations times this value, divided by the elapsed time and then inverted, gives seconds
    // per 1e-9 samples, which is nanoseconds per sample. For example, 6.5 ms per iteration over
    // 65536 samples is about 99 ns.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(kSamples) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    // The resolved count, not the 0 passed in, so the all-threads rows show the real number.
    state.counters["threads"] = threads;
}
BENCHMARK(SampleDensity)
    ->ArgNames({"type", "footprint", "threads"})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({4, 0, 1})
    ->Args({4, 0, 0})
    ->Args({1, 20, 1})
    ->Args({1, 20, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same budget goes to every grid build in this file, so all stages work on grids made the same
// way.
constexpr uint64_t kGridBudget = 2000000;

// Grid stages on the default deck; arg: threads (0 = all).
void GridFill(benchmark::State& state) {
    const CloudParams p = Deck(1);
    // Passed on unresolved; the builder receives 0 for the all-threads case.
    const unsigned threads = static_cast<unsigned>(state.range(0));
    DensityGrid g;
    std::string error;
    for (auto _ : state) {
        if (!BuildDensityGrid(p, DeckBox(p), 1.0f, kGridBudget, false, nullptr, &g, &error, threads))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(g.voxels.data());
    }
    // Taken from the last build's grid.
    state.counters["voxels"] = static_cast<double>(g.nx) * g.ny * g.nz;
}
BENCHMARK(GridFill)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void GridOccupancy(benchmark::State& state) {
    const CloudParams p = Deck(1);
    DensityGrid g;
    std::string error;
    // The grid is built once on all threads outside the timed loop, so only the mask is timed.
    if (!BuildDensityGrid(p, DeckBox(p), 1.0f, kGridBudget, false, nullptr, &g, &error, 0)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        BuildOccupancyMask(g, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(g.occupancy.data());
    }
}
BENCHMARK(GridOccupancy)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Arg 0: threads (0 = all); arg 1: GI quality.
void GridGi(benchmark::State& state) {
    const CloudParams p = Deck(1);
    DensityGrid g;
    std::string error;
    // Built untimed on all threads, as for the occupancy case; only the GI stage runs per
    // iteration.
    if (!BuildDensityGrid(p, DeckBox(p), 1.0f, kGridBudget, false, nullptr, &g, &error, 0)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderSettings settings;
    InitRenderSettings(&settings);
    // Only quality 1 is registered, so both rows differ only in threads.
    settings.giQuality = static_cast<int32_t>(state.range(1));
    GiGrid gi;
    for (auto _ : state) {
        if (!BuildGiGridCpu(g, p, settings, nullptr, &gi, &error,
                            static_cast<unsigned>(state.range(0))))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(gi.sky.data());
    }
    state.counters["cells"] = static_cast<double>(gi.nx) * gi.ny * gi.nz;
}
BENCHMARK(GridGi)->Args({1, 1})->Args({0, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// RunWithRatios runs the registered cases and fills the reporter. A failed run exits with 1 before
// any row is printed.
int main(int argc, char** argv) {
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    const std::string all = std::to_string(wh::HardwareThreadCount());
    const struct {
        const char *label, *one, *many;
    } stages[] = {{"density grid fill", "GridFill/1/", "GridFill/0/"},
                  {"GI grid", "GridGi/1/1/", "GridGi/0/1/"},
                  {"occupancy mask", "GridOccupancy/1/", "GridOccupancy/0/"}};
    for (const auto& s : stages) {
        const double one = reporter.Time(s.one), many = reporter.Time(s.many);
        // A stage whose time is missing prints no row. The ratio is one-thread time over
        // many-thread time, with a goal of 0.8 per thread: for example, 12.8x on 16 threads.
        if (one > 0.0 && many > 0.0)
            whbench::PrintRow(std::string(s.label) + ", " + all + " threads against 1", whbench::Ms(many),
                              whbench::Ms(one), one / many, whbench::AtLeast(0.8 * wh::HardwareThreadCount(), " (0.8 per thread)"));
    }
    return 0;
}
