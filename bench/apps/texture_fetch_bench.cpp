// Texture reads of the GPU renderer's passes on the CPU backend of the device runtime:
// its inlined fetch against its generic one, checking that both give the same image.
// One case per frame, in which the two fetches take turns (whbench::SideBySide), so
// that both meet the same load: the main job, `wildhold render` at its default size
// and samples with 1M plant triangles, one whole render per turn (the block grown and
// aged first, untimed; its passes after the first on one launch thread, per sample
// per pixel); single passes on one launch thread of two frames whose cloud model costs
// more than their grid reads: `wildhold sky --engine gpu`'s job (one default deck over
// 40 km, grids of 8 M voxels near and far) at 160 x 90, and a deck over a city of
// about 10k triangles with a textured material at 256 x 256, both final renders
// (tricubic grid reads, exact sun march). Then the inlined passes on every launch
// thread against one for the city's whole frame and for the sky's preview at the
// playback window's 160 x 90, and the preview's passes with the blocks handed out
// costliest first against grid order, in turns as well. Each frame is prepared once;
// every pass re-begins it from the grid cache. Prints the table rows at the end, each
// comparison with the lowest and highest ratio of its rounds.
#include "apps/host_render.h"
#include "apps/sky_scene.h"
#include "bench/engines/gpu/city_mesh_scene.h"
#include "bench/ratio_reporter.h"
#include "bench/side_by_side.h"
#include "common/fork_join.h"
#include "common/hash.h"
#include "engines/cpu/cpu_renderer.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/records/render_job.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum Scene { kSky, kCity, kSkyPreview, kMainJob };

const wh::app::RenderPlugins kPlugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};

// The deck over the city, whose material carries a 64 x 64 checker, so surface hits
// read an RGBA8 texture as well as the cloud grids.
RenderJob CityJob() {
    RenderJob job = whbench::CityDeckJob(256, 256);
    auto city = whbench::CityMeshScene(10000, 0);
    owgpu::MeshTexture checker{64, 64, std::vector<uint32_t>(64 * 64)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.pixels[static_cast<size_t>(y * 64 + x)] = ((x / 8 + y / 8) % 2) != 0 ? 0xFFC0C0C0u : 0xFF404040u;
    city->textures.push_back(std::move(checker));
    city->materials[0].baseTexture = 0;
    city->contentHash = owgpu::MeshContentHash(*city);
    job.meshScene = std::move(city);
    return job;
}

// `wildhold sky --engine gpu`'s job at 160 x 90: the same view, a sixteenth of the
// pixels.
RenderJob SkyJob() {
    RenderJob job = wh::app::MakeDefaultSkyJob(160, 90, false, false);
    job.settings.gridMillions = 8;
    job.settings.farMillions = 8;
    return job;
}

// A frame ready for passes: its renderer, begun once with cold caches.
struct Frame {
    RenderJob job;
    std::vector<CloudLayer> layers;
    FrameParams frame;
    std::unique_ptr<owgpu::GpuRenderer> gpu;
};

std::map<Scene, Frame>& Frames() {
    static std::map<Scene, Frame> frames;
    return frames;
}

// The frame of `scene`, begun afresh from the grid cache (the accumulation cleared);
// null with the error when Begin fails.
Frame* Prepare(Scene scene, std::string* error) {
    auto [it, fresh] = Frames().try_emplace(scene);
    Frame& f = it->second;
    if (fresh) {
        f.job = scene == kCity ? CityJob() : SkyJob();
        FlattenDecks(f.job, &f.layers);
        BuildFrameParams(&f.frame, f.job);
        f.frame.preview = scene == kSkyPreview ? 1 : 0;
        f.gpu = std::make_unique<owgpu::GpuRenderer>();
    }
    cpu::testcontrol::SetLaunchThreads(0);
    cpu::testcontrol::SetGenericTextureFetch(false);
    return f.gpu->Begin(f.layers, f.frame, f.job.settings, error, nullptr) ? &f : nullptr;
}

// FNV-1a of the accumulation image after each run's passes: scene, generic fetch,
// launch threads.
using ImageKey = std::tuple<Scene, bool, unsigned>;
std::map<ImageKey, uint64_t>& ImageHashes() {
    static std::map<ImageKey, uint64_t> hashes;
    return hashes;
}

// Keeps the hash of a run's image; 0 once two runs of the same key differ.
void KeepImageHash(const ImageKey& key, uint64_t hash) {
    const auto [it, fresh] = ImageHashes().try_emplace(key, hash);
    if (!fresh && it->second != hash) it->second = 0;
}

// The accumulation image's hash; false when the download fails.
bool AccumulationHash(const Frame& f, uint64_t& hash) {
    std::vector<float4> image(static_cast<size_t>(f.job.width) * static_cast<size_t>(f.job.height));
    if (cudaMemcpy(image.data(), f.gpu->Context()->accumulation, image.size() * sizeof(float4),
                   cudaMemcpyDeviceToHost) != cudaSuccess)
        return false;
    hash = wh::Fnv1a64(image.data(), image.size() * sizeof(float4));
    return true;
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One pass of the scene per iteration on `threads` launch threads (0 = all) through
// the inlined fetch; Begin is not timed.
void Passes(benchmark::State& state, Scene scene, unsigned threads) {
    std::string error;
    uint64_t hash = 0;
    Frame* f = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        f = Prepare(scene, &error);
        if (f == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu::testcontrol::SetLaunchThreads(threads);
        state.ResumeTiming();
        if (!f->gpu->RenderPasses(1, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        if (!AccumulationHash(*f, hash)) {
            state.SkipWithError("download");
            return;
        }
        state.ResumeTiming();
    }
    cpu::testcontrol::SetLaunchThreads(0);
    KeepImageHash({scene, false, threads}, hash);
    state.SetItemsProcessed(state.iterations() * f->job.width * f->job.height);
    state.counters["threads"] = wh::ResolveThreadCount(threads);
}

// One pass of the scene's frame on one launch thread through the generic fetch or the
// inlined one, timed alone; Begin and the image's hash are not.
whbench::Side PassTurn(benchmark::State& state, Scene scene, bool generic) {
    return [&state, scene, generic]() -> whbench::Turn {
        std::string error;
        Frame* f = Prepare(scene, &error);
        if (f == nullptr) {
            state.SkipWithError(error.c_str());
            return {};
        }
        cpu::testcontrol::SetGenericTextureFetch(generic);
        cpu::testcontrol::SetLaunchThreads(1);
        const Clock::time_point start = Clock::now();
        const bool ok = f->gpu->RenderPasses(1, &error, nullptr);
        const double seconds = SecondsSince(start);
        cpu::testcontrol::SetGenericTextureFetch(false);
        cpu::testcontrol::SetLaunchThreads(0);
        uint64_t hash = 0;
        if (!ok || !AccumulationHash(*f, hash)) {
            state.SkipWithError(ok ? "download" : error.c_str());
            return {};
        }
        KeepImageHash({scene, generic, 1}, hash);
        return {0, seconds};
    };
}

// One run of `wildhold render` with the job's defaults (1M plant triangles, as its
// benchmarks grow) through the generic fetch or the inlined one. The grids bake and
// the first pass runs on every launch thread; from then on one launch thread runs the
// other passes, timed with the intermediate resolves between them (a few percent of a
// pass), so that the load of the machine bears on one thread only.
whbench::Side MainJobTurn(benchmark::State& state, bool generic) {
    return [&state, generic]() -> whbench::Turn {
        wh::app::RenderOptions options;
        options.grow.block.shopWindows = true;
        options.grow.block.tower = true;
        wh::app::HostRenderRun run;
        Clock::time_point first, last;
        const wh::app::RenderProgress bar = [&](const std::string&, int done, int total) {
            if (done == 1) {
                cpu::testcontrol::SetLaunchThreads(1);
                first = Clock::now();
            } else if (done == total && last < first) {
                last = Clock::now();
            }
        };
        owgpu::testcontrol::Reset();
        cpu::testcontrol::Reset();
        cpu::testcontrol::SetGenericTextureFetch(generic);
        std::string error;
        const bool ok = wh::app::RunRenderOnHost(options, kPlugins, run, error, nullptr, bar);
        cpu::testcontrol::SetGenericTextureFetch(false);
        cpu::testcontrol::SetLaunchThreads(0);
        if (!ok || last <= first) {
            state.SkipWithError(error.empty() ? "no passes after the first" : error.c_str());
            return {};
        }
        uint64_t hash = wh::kFnvOffsetBasis64;
        for (const wh::app::SkyImage& image : run.images) hash = wh::Fnv1a64(image.rgba.data(), image.rgba.size(), hash);
        KeepImageHash({kMainJob, generic, 1}, hash);
        return {0, std::chrono::duration<double>(last - first).count()};
    };
}

// The main job's samples per pixel after the first, over its picture.
double MainJobSamples() {
    const wh::app::RenderOptions options;
    return static_cast<double>(options.width) * options.height * (options.samples - 1);
}

// The main job's passes, the inlined fetch's turns against the generic one's. Each
// round grows, ages and renders twice, so the rounds are few.
void MainJobPasses(benchmark::State& state) {
    whbench::SideBySide(state, MainJobSamples(), MainJobTurn(state, false), MainJobTurn(state, true));
}
BENCHMARK(MainJobPasses)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One pass per turn of the scene (kSky, kCity) on one launch thread, the inlined
// fetch's turns against the generic one's.
void FetchPass(benchmark::State& state) {
    const auto scene = static_cast<Scene>(state.range(0));
    std::string error;
    const Frame* f = Prepare(scene, &error);
    if (f == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double samples = static_cast<double>(f->job.width) * f->job.height;
    whbench::SideBySide(state, samples, PassTurn(state, scene, false), PassTurn(state, scene, true));
}
BENCHMARK(FetchPass)->ArgName("scene")->Arg(kSky)->Arg(kCity)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// Args: scene (kCity: the whole 256 x 256 frame; kSkyPreview: the 160 x 90 preview),
// launch threads (0 = all).
void ScalingPass(benchmark::State& state) {
    Passes(state, static_cast<Scene>(state.range(0)), static_cast<unsigned>(state.range(1)));
}
BENCHMARK(ScalingPass)
    ->ArgNames({"scene", "threads"})
    ->Args({kCity, 1})
    ->Args({kCity, 0})
    ->Args({kSkyPreview, 1})
    ->Args({kSkyPreview, 0})
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The preview's passes on every launch thread with the backend handing the blocks
// out costliest first against in grid order, in turns (the first ordered pass, which
// times the blocks for the order, runs untimed before them).
constexpr int kRounds = 8;
void LaunchOrder(benchmark::State& state) {
    const auto pass = [&state](bool costliestFirst) -> whbench::Side {
        return [&state, costliestFirst]() -> whbench::Turn {
            std::string error;
            Frame* f = Prepare(kSkyPreview, &error);
            if (f == nullptr) {
                state.SkipWithError(error.c_str());
                return {};
            }
            cpu::testcontrol::SetCostOrderedLaunches(costliestFirst);
            const Clock::time_point start = Clock::now();
            const bool ok = f->gpu->RenderPasses(1, &error, nullptr);
            const double seconds = SecondsSince(start);
            cpu::testcontrol::SetCostOrderedLaunches(true);
            if (!ok) state.SkipWithError(error.c_str());
            return {0, seconds};
        };
    };
    const whbench::Side ordered = pass(true), grid = pass(false);
    ordered();
    const Frame& f = Frames()[kSkyPreview];
    const whbench::SideBySideFigures figures =
        whbench::SideBySide(state, static_cast<double>(f.job.width) * f.job.height, ordered, grid);
    if (figures.rounds == 0) return;
    state.counters["ordered_ms"] = 1e3 * figures.seconds[0] / static_cast<double>(figures.rounds);
    state.counters["grid_ms"] = 1e3 * figures.seconds[1] / static_cast<double>(figures.rounds);
}
BENCHMARK(LaunchOrder)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string NsPerSample(double rate) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f ns/sample", rate > 0.0 ? 1e9 / rate : 0.0);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    Frames().clear();
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();

    const auto ratio = [](double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
    const auto sameImage = [](const ImageKey& x, const ImageKey& y) {
        const auto& h = ImageHashes();
        return h.count(x) != 0 && h.count(y) != 0 && h.at(x) != 0 && h.at(x) == h.at(y);
    };
    // The lowest and highest ratio of a case's rounds, after its goal.
    const auto rounds = [&reporter](const std::string& prefix) {
        return "; rounds " + whbench::Spread(reporter.Value(prefix, "ratio_low"), reporter.Value(prefix, "ratio_high"));
    };
    const unsigned all = wh::HardwareThreadCount();
    const char* names[] = {"wildhold sky's job at 160 x 90", "a deck over 10k textured triangles at 256 x 256",
                           "wildhold sky's preview at 160 x 90"};
    char measure[200];
    {
        const std::string name = "MainJobPasses/";
        const double fast = reporter.Value(name, "ours_per_second"), generic = reporter.Value(name, "peer_per_second");
        const bool same = sameImage({kMainJob, false, 1}, {kMainJob, true, 1});
        if (fast > 0.0 && generic > 0.0)
            whbench::PrintRow("GPU passes per sample per pixel, wildhold render's courtyard at 480 x 270 with 1M plant "
                              "triangles, passes 2 to 4 on 1 thread, inlined texture fetch against the generic one, "
                              "in turns",
                              NsPerSample(fast), NsPerSample(generic), ratio(fast, generic),
                              (same ? whbench::AtLeast(2.0, ", same pictures")
                                    : std::string("at least 2.0x, same pictures: NOT THE SAME")) +
                                  rounds(name));
    }
    for (const Scene scene : {kSky, kCity}) {
        const std::string name = "FetchPass/scene:" + std::to_string(scene) + "/";
        const double fast = reporter.Value(name, "ours_per_second"), generic = reporter.Value(name, "peer_per_second");
        if (fast <= 0.0 || generic <= 0.0) continue;
        const bool same = sameImage({scene, false, 1}, {scene, true, 1});
        std::snprintf(measure, sizeof measure,
                      "GPU pass per sample per pixel, %s, 1 thread, inlined texture fetch against the generic one, "
                      "in turns",
                      names[scene]);
        // The cloud model outweighs the grid reads here: the row shows what the reads
        // leave, and that the image holds.
        whbench::PrintRow(measure, NsPerSample(fast), NsPerSample(generic), ratio(fast, generic),
                          (same ? "same image" : "same image: NOT THE SAME") + rounds(name));
    }
    for (const Scene scene : {kCity, kSkyPreview}) {
        const std::string prefix = "ScalingPass/scene:" + std::to_string(scene) + "/threads:";
        const double many = reporter.Rate(prefix + "0/"), one = reporter.Rate(prefix + "1/");
        if (many <= 0.0 || one <= 0.0) continue;
        const bool same = sameImage({scene, false, 0}, {scene, false, 1});
        std::snprintf(measure, sizeof measure, "GPU pass, %s, %u threads against 1", names[scene], all);
        whbench::PrintRow(measure, whbench::PerSecond(many, "samples"), whbench::PerSecond(one, "samples"),
                          ratio(many, one),
                          whbench::AtLeast(0.7 * all, same ? " (0.7 per thread), same image"
                                                           : " (0.7 per thread), same image: NOT THE SAME"));
    }
    {
        const double ordered = reporter.Value("LaunchOrder/", "ordered_ms"), grid = reporter.Value("LaunchOrder/", "grid_ms");
        std::snprintf(measure, sizeof measure,
                      "GPU pass, %s, %u threads, costliest blocks first against grid order, in turns",
                      names[kSkyPreview], all);
        if (ordered > 0.0 && grid > 0.0)
            whbench::PrintRow(measure, whbench::Ms(ordered), whbench::Ms(grid), ratio(grid, ordered),
                              whbench::AtLeast(1.0) + rounds("LaunchOrder/"));
    }
    return 0;
}
