// The CPU cloud engine on the default deck of `wildhold sky` at 640 x 360: whole
// frames at 4 and 16 samples on one thread and on all, the grid stage alone (near
// and far density grids with occupancy, and the GI grid) so the frame splits into
// grid build and march, and the finish per megapixel. Prints the ratios at the end.
#include "bench/ratio_reporter.h"
#include "apps/sky_scene.h"
#include "common/fork_join.h"
#include "engines/cpu/cpu_renderer.h"
#include "engines/cloud/density_grid.h"
#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/cloud/gi_grid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

RenderJob BenchJob() { return wh::app::MakeDefaultSkyJob(640, 360, false, false); }

void Frame(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const RenderJob job = BenchJob();
    for (auto _ : state) {
        RenderResult result;
        std::string error;
        if (!owcpu::RenderFrameCpu(job, samples, &result, nullptr, nullptr, &error, threads)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.image.data());
    }
    state.counters["threads"] = wh::ResolveThreadCount(threads);
}
BENCHMARK(Frame)
    ->ArgNames({"samples", "threads"})
    ->Args({4, 0})
    ->Args({16, 0})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The grids the engine builds for the default deck before it marches: the deck is
// wider than 2.4 near ranges, so a near grid around the camera and a far grid over it all.
void Grids(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const RenderJob job = BenchJob();
    const CloudDeck& deck = job.volumes[0].decks[0];
    RenderSettings s = job.settings;
    const uint64_t budget = owcpu::CapGridBudgets(&s);
    const owcpu::DeckGridPlan plan =
        owcpu::PlanDeckGrids(deck, wh::Vec3{job.camera[0], job.camera[1], job.camera[2]}, s, budget, 1.0f);
    uint64_t voxels = 0;
    for (auto _ : state) {
        olcloud::DensityGrid nearGrid, farGrid;
        olcloud::GiGrid gi;
        std::string error;
        const bool ok =
            olcloud::BuildDensityGrid(deck.params, plan.nearBox, plan.quality, plan.nearBudget, s.emptySkip != 0,
                                      nullptr, &nearGrid, &error, threads) &&
            (!plan.split ||
             olcloud::BuildDensityGrid(deck.params, plan.wholeBox, 0.5f * plan.quality, plan.farBudget,
                                       s.emptySkip != 0, nullptr, &farGrid, &error, threads)) &&
            (s.gi == 0 || olcloud::BuildGiGridCpu(nearGrid, deck.params, s, nullptr, &gi, &error, threads));
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        voxels = static_cast<uint64_t>(nearGrid.nx) * static_cast<uint64_t>(nearGrid.ny) *
                     static_cast<uint64_t>(nearGrid.nz) +
                 static_cast<uint64_t>(farGrid.nx) * static_cast<uint64_t>(farGrid.ny) *
                     static_cast<uint64_t>(farGrid.nz);
        benchmark::DoNotOptimize(gi.sky.data());
    }
    state.counters["threads"] = wh::ResolveThreadCount(threads);
    state.counters["Mvoxels"] = static_cast<double>(voxels) * 1e-6;
}
BENCHMARK(Grids)->ArgNames({"threads"})->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The finish of one megapixel (2^20 pixels, so the time per iteration is the time
// per megapixel): half cloud, half sky behind, display output.
void FinishMegapixel(benchmark::State& state) {
    const RenderJob job = BenchJob();
    owfinish::FinishConst fc;
    owfinish::BuildFinishParams(&fc, job.settings, owfinish::MakeFloat3(job.sunDir.data()),
                                owfinish::MakeFloat3(job.background.data()));
    constexpr int kPixels = 1 << 20;
    std::vector<float> image(static_cast<size_t>(kPixels) * 4);
    for (int i = 0; i < kPixels; ++i) {
        const float a = (i & 1) != 0 ? 0.0f : 0.25f + 0.75f * static_cast<float>(i % 97) / 96.0f;
        image[static_cast<size_t>(i) * 4 + 0] = 0.8f * a;
        image[static_cast<size_t>(i) * 4 + 1] = 0.7f * a;
        image[static_cast<size_t>(i) * 4 + 2] = 0.6f * a;
        image[static_cast<size_t>(i) * 4 + 3] = a;
    }
    float sink = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i) {
            const float u = static_cast<float>(i & 1023) / 1024.0f - 0.5f;
            const float v = static_cast<float>(i >> 10) / 1024.0f;
            const float n = 1.0f / std::sqrt(u * u + v * v + 1.0f);
            const owfinish::Rgba c =
                owfinish::FinishPixel(fc, &image[static_cast<size_t>(i) * 4], owfinish::Float3{u * n, n, v * n});
            sink += c.r;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPixels);
}
BENCHMARK(FinishMegapixel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    whbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const unsigned all = wh::HardwareThreadCount();
    for (int samples : {4, 16}) {
        const std::string s = std::to_string(samples);
        const double one = reporter.Time("Frame/samples:" + s + "/threads:1/");
        const double many = reporter.Time("Frame/samples:" + s + "/threads:0/");
        if (one > 0.0 && many > 0.0) {
            std::printf("Frame %d samples: 1 thread / %u threads = %.2fx\n", samples, all, one / many);
        }
        // One thread gives the steadier split on a shared machine.
        for (const auto& [frame, grids, label] : {std::tuple{one, reporter.Time("Grids/threads:1/"), 1u},
                                                   std::tuple{many, reporter.Time("Grids/threads:0/"), all}}) {
            if (grids > 0.0 && frame > 0.0) {
                std::printf("Frame %d samples on %u thread(s): grid build %.0f%%, march %.0f%%\n", samples, label,
                            100.0 * grids / frame, 100.0 * (frame - grids) / frame);
            }
        }
    }
    const double gridOne = reporter.Time("Grids/threads:1/");
    const double gridMany = reporter.Time("Grids/threads:0/");
    if (gridOne > 0.0 && gridMany > 0.0) {
        std::printf("Grids: 1 thread / %u threads = %.2fx\n", all, gridOne / gridMany);
    }
    return 0;
}
