// The GPU renderer's Begin on the CPU backend: the bake kernel against the CPU engine's
// grid fill at equal budget and threads, the bake and a quality-2 cloud-light grid on
// one launch thread against all, and whole Begins of 1 and 4 layers cold (empty
// caches) against warm (every grid found). Prints the ratios at the end.
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/cloud/cloud_density.h"
#include "engines/cloud/density_grid.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/gpu/grid_cache.h"
#include "engines/gpu/light_grids.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Voxel budget shared by the bake, the CPU fill and Begin, so all three size their grids alike;
// Begin turns it into millions, 2000000 / 1000000 = 2.
constexpr uint64_t kBudget = 2000000;

// Default parameters with only the seed changed; Layers passes 7, 8, 9, 10 so each of four layers
// gets its own deck.
olcloud::CloudParams Deck(int32_t seed) {
    olcloud::CloudParams p;
    olcloud::InitCloudParams(&p);
    p.seed = seed;
    return p;
}

// The default deck's box: 20 km square over the layer and its coverage headroom.
olcloud::GridBox DeckBox(const olcloud::CloudParams& p) {
    // The top is the base altitude plus the thickness scaled by CoverageHeightBound, so the box
    // height follows the deck's parameters.
    return {{-10000.0f, -10000.0f, p.baseAltitude},
            {10000.0f, 10000.0f, p.baseAltitude + p.thickness * olcloud::CoverageHeightBound(p)}};
}

// Resets both the GPU and the CPU-backend test controls; each benchmark starts with it, and cold
// Begin iterations call it between runs.
void FreshBackend() {
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
}

// Arg: launch threads (0 = all).
void BakeKernel(benchmark::State& state) {
    FreshBackend();
    // Set after FreshBackend so the reset does not undo it.
    cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
    const olcloud::CloudParams p = Deck(7);
    int64_t voxels = 0;
    for (auto _ : state) {
        std::unique_ptr<owgpu::CachedGrid> grid;
        std::string error;
        if (!owgpu::BakeDensityGrid(p, DeckBox(p), 1.0f, kBudget, 1, &grid, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The first dimension is widened to int64 before multiplying, so the product is not formed
        // in a narrower type; the last iteration's count feeds the items rate.
        voxels = int64_t{grid->dims[0]} * grid->dims[1] * grid->dims[2];
        // Each iteration releases its grid before the next bake.
        owgpu::ReleaseCachedGrid(*grid);
    }
    state.SetItemsProcessed(state.iterations() * voxels);
    state.counters["threads"] = wh::ResolveThreadCount(static_cast<unsigned>(state.range(0)));
}
// Two fixed iterations per thread count keep the long bake short; main reads both rows by name.
BENCHMARK(BakeKernel)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The CPU engine's fill of the same grid; arg: threads (0 = all).
void CpuGridFill(benchmark::State& state) {
    const olcloud::CloudParams p = Deck(7);
    olcloud::DensityGrid g;
    for (auto _ : state) {
        std::string error;
        // Empty skip is passed as false, and the same params, box, quality and budget as the bake
        // give an equal-sized grid.
        if (!olcloud::BuildDensityGrid(p, DeckBox(p), 1.0f, kBudget, false, nullptr, &g, &error,
                                       static_cast<unsigned>(state.range(0)))) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(g.voxels.data());
    }
    // Uses the last grid built; it stays zero-sized if the first build failed.
    state.SetItemsProcessed(state.iterations() * int64_t{g.nx} * g.ny * g.nz);
}
BENCHMARK(CpuGridFill)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The quality-2 cloud-light grid (2.4 million cells) over a baked deck; each iteration
// a new extinction scale, so the grid is built again. Arg: launch threads (0 = all).
void LightGrid(benchmark::State& state) {
    FreshBackend();
    const olcloud::CloudParams p = Deck(7);
    std::unique_ptr<owgpu::CachedGrid> grid;
    std::string error;
    // The bake runs untimed and before SetLaunchThreads, so it uses whatever launch threads the
    // reset leaves.
    if (!owgpu::BakeDensityGrid(p, DeckBox(p), 1.0f, kBudget, 1, &grid, &error, nullptr)) {
        state.SkipWithError(error.c_str());
        return;
    }
    cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
    float scale = 1.0f;
    for (auto _ : state) {
        // Each build holds GpuMutex and advances the render counter, as a render would.
        std::lock_guard<std::mutex> lock(owgpu::GpuMutex());
        owgpu::NextRenderCounter();
        scale += 0.001f;
        if (!owgpu::BuildCloudLightGrid(grid.get(), p, make_float3(0.3f, 0.2f, 0.9f), scale, 2, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Cells come from SizeLightGrid for the same kind and quality, not from the built grid.
    state.SetItemsProcessed(state.iterations() * owgpu::SizeLightGrid(*grid, owgpu::LightGridKind::CloudLight, 2).Cells());
    state.counters["threads"] = wh::ResolveThreadCount(static_cast<unsigned>(state.range(0)));
    owgpu::ReleaseCachedGrid(*grid);
}
BENCHMARK(LightGrid)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<CloudLayer> Layers(int count) {
    std::vector<CloudLayer> layers;
    for (int i = 0; i < count; ++i) {
        CloudLayer l;
        l.params = Deck(7 + i);
        const olcloud::GridBox box = DeckBox(l.params);
        l.boxMin = {box.min.x, box.min.y, box.min.z};
        l.boxMax = {box.max.x, box.max.y, box.max.z};
        // Identity rows for both transforms, with a zero fourth row.
        l.toLocalRows = l.toWorldRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // Ids step by 256: 256, 512, 768, 1024 for four layers, each nonzero and distinct.
        l.id = int64_t{i + 1} << 8;
        layers.push_back(l);
    }
    return layers;
}

// Args: layers, warm (1: every grid already cached). All launch threads.
void Begin(benchmark::State& state) {
    FreshBackend();
    const std::vector<CloudLayer> layers = Layers(static_cast<int>(state.range(0)));
    const bool warm = state.range(1) != 0;
    RenderSettings settings;
    InitRenderSettings(&settings);
    // Near and far grids both get 2 million voxels, matching kBudget.
    settings.gridMillions = settings.farMillions = static_cast<int32_t>(kBudget / 1000000);
    FrameParams frame;
    frame.width = 640;
    frame.height = 360;
    // Camera 15 km south of the box centre at 800 m, 5 km outside the 20 km box.
    frame.camera = {0, -15000, 800, 1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::string error;
    auto gpu = std::make_unique<owgpu::GpuRenderer>();
    // The warm case runs one Begin before timing so the timed Begins find their grids.
    if (warm && !gpu->Begin(layers, frame, settings, &error, nullptr)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!warm) {
            // The renderer teardown and backend reset are untimed, so a cold iteration measures
            // only Begin with nothing cached.
            state.PauseTiming();
            gpu.reset();
            FreshBackend();
            gpu = std::make_unique<owgpu::GpuRenderer>();
            state.ResumeTiming();
        }
        if (!gpu->Begin(layers, frame, settings, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Reads the stats of the renderer left after the loop, so cold runs show one Begin's bakes.
    state.counters["baked"] = gpu->GetStats().gridsBaked;
}
BENCHMARK(Begin)
    ->ArgNames({"layers", "warm"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    FreshBackend();
    const unsigned all = wh::HardwareThreadCount();
    // Gives 0 when either side is missing or zero, so a skipped benchmark prints 0.00x instead of
    // dividing by zero.
    const auto ratio = [](double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
    // Rate ratio, all threads over one, from items per second.
    std::printf("BakeKernel: %u threads / 1 thread = %.2fx\n", all,
                ratio(reporter.Rate("BakeKernel/threads:0/"), reporter.Rate("BakeKernel/threads:1/")));
    std::printf("Cloud-light grid (quality 2): %u threads / 1 thread = %.2fx\n", all,
                ratio(reporter.Rate("LightGrid/threads:0/"), reporter.Rate("LightGrid/threads:1/")));
    // "0" is the all-threads row, printed as "all".
    for (const char* t : {"1", "0"})
        std::printf("Bake / CPU grid fill, voxels per second on %s thread(s): %.2fx\n", t[0] == '0' ? "all" : "1",
                    ratio(reporter.Rate(std::string("BakeKernel/threads:") + t + "/"),
                          reporter.Rate(std::string("CpuGridFill/threads:") + t + "/")));
    // Time ratio: cold Begin over warm Begin for the same layer count.
    for (const char* n : {"1", "4"})
        std::printf("Begin with %s layer(s): cold / warm = %.1fx\n", n,
                    ratio(reporter.Time(std::string("Begin/layers:") + n + "/warm:0/"),
                          reporter.Time(std::string("Begin/layers:") + n + "/warm:1/")));
    return 0;
}
