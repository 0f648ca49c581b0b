// The GPU renderer's passes and resolves on the CPU backend: a pass of a 256 x 256
// frame with one cloud deck over a city of about 10k triangles, and the denoised
// resolve at 1920 x 1080, each on one launch thread against all; the denoised resolve
// of the 256 x 256 frame against one of its passes; and a whole cloud-only frame
// (bake, passes, resolve) against the CPU engine's frame of the same job. Prints the
// ratios at the end.
#include "bench/engines/gpu/city_mesh_scene.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/cpu/cpu_renderer.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/records/render_job.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;
constexpr int kFrameSamples = 4;

void FreshBackend() {
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
}

const owgpu::MeshScene& City() {
    static const std::unique_ptr<owgpu::MeshScene> city = whbench::CityMeshScene(10000, 0);
    return *city;
}

// The deck over the city; with `mesh` the city is in the frame.
RenderJob Job(int width, int height, bool mesh) {
    RenderJob job = whbench::CityDeckJob(width, height);
    if (mesh) job.meshScene = std::make_shared<owgpu::MeshScene>(City());
    return job;
}

bool Begin(owgpu::GpuRenderer& gpu, const RenderJob& job, benchmark::State& state) {
    std::vector<CloudLayer> layers;
    FlattenDecks(job, &layers);
    FrameParams frame;
    BuildFrameParams(&frame, job);
    std::string error;
    if (gpu.Begin(layers, frame, job.settings, &error, nullptr)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// One pass of the city frame per iteration. Arg: launch threads (0 = all).
void Pass(benchmark::State& state) {
    FreshBackend();
    const RenderJob job = Job(kSide, kSide, true);
    owgpu::GpuRenderer gpu;
    if (!Begin(gpu, job, state)) return;
    cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        if (!gpu.RenderPasses(1, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["threads"] = wh::ResolveThreadCount(static_cast<unsigned>(state.range(0)));
}
BENCHMARK(Pass)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The denoised resolve. Args: launch threads (0 = all), side (256: the city frame
// after 4 passes; 1920: a 1920 x 1080 frame of a lit plane with noise, 4 samples).
void DenoisedResolve(benchmark::State& state) {
    FreshBackend();
    const bool full = state.range(1) == 1920;
    const int width = full ? 1920 : kSide, height = full ? 1080 : kSide;
    owgpu::GpuRenderer gpu;
    std::string error;
    if (full) {
        RenderJob job = Job(width, height, true);
        job.volumes.clear();
        if (!Begin(gpu, job, state)) return;
        owgpu::GpuRenderContext& c = *gpu.Context();
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::vector<float4> colour(pixels), normals(pixels), albedos(pixels);
        wh::Xorshift32Rng rng{5};
        for (size_t i = 0; i < pixels; ++i) {
            const float v = 4.0f * (0.3f + 0.1f * rng.Next01());
            colour[i] = make_float4(v, v, v, 4.0f);
            normals[i] = make_float4(0.0f, 0.0f, 4.0f, 400.0f + static_cast<float>(i % 1920));
            albedos[i] = make_float4(2.0f, 2.0f, 2.0f, 4.0f);
        }
        c.samples = 4;
        const size_t bytes = pixels * sizeof(float4);
        if (cudaMemcpy(c.accumulation, colour.data(), bytes, cudaMemcpyHostToDevice) != cudaSuccess ||
            cudaMemcpy(c.denoise[owgpu::kNormalGuide], normals.data(), bytes, cudaMemcpyHostToDevice) != cudaSuccess ||
            cudaMemcpy(c.denoise[owgpu::kAlbedoGuide], albedos.data(), bytes, cudaMemcpyHostToDevice) != cudaSuccess) {
            state.SkipWithError("upload");
            return;
        }
    } else {
        if (!Begin(gpu, Job(width, height, true), state)) return;
        if (!gpu.RenderPasses(4, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    if (gpu.Context()->denoiseOn == 0) {
        state.SkipWithError("no denoise guides");
        return;
    }
    cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
    RenderResult result;
    for (auto _ : state) {
        if (!gpu.Resolve(&result, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["threads"] = wh::ResolveThreadCount(static_cast<unsigned>(state.range(0)));
}
BENCHMARK(DenoisedResolve)
    ->ArgNames({"threads", "side"})
    ->Args({1, 1920})
    ->Args({0, 1920})
    ->Args({0, kSide})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A whole cloud-only frame of 4 samples from empty caches, all threads.
void GpuFrame(benchmark::State& state) {
    const RenderJob job = Job(kSide, kSide, false);
    RenderResult result;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        FreshBackend();
        auto gpu = std::make_unique<owgpu::GpuRenderer>();
        state.ResumeTiming();
        if (!Begin(*gpu, job, state) || !gpu->RenderPasses(kFrameSamples, &error, nullptr) ||
            !gpu->Resolve(&result, &error)) {
            if (!error.empty()) state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(GpuFrame)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void CpuFrame(benchmark::State& state) {
    const RenderJob job = Job(kSide, kSide, false);
    RenderResult result;
    std::string error;
    for (auto _ : state) {
        if (!owcpu::RenderFrameCpu(job, kFrameSamples, &result, nullptr, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(CpuFrame)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    FreshBackend();
    const unsigned all = wh::HardwareThreadCount();
    const auto ratio = [](double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
    std::printf("Pass, %d x %d with a deck and 10k triangles: %u threads / 1 thread = %.2fx\n", kSide, kSide, all,
                ratio(reporter.Rate("Pass/threads:0/"), reporter.Rate("Pass/threads:1/")));
    std::printf("Denoised resolve, 1920 x 1080: %u threads / 1 thread = %.2fx\n", all,
                ratio(reporter.Rate("DenoisedResolve/threads:0/side:1920/"),
                      reporter.Rate("DenoisedResolve/threads:1/side:1920/")));
    std::printf("Denoised resolve / one pass, %d x %d, all threads: %.3f\n", kSide, kSide,
                ratio(reporter.Time("DenoisedResolve/threads:0/side:256/"), reporter.Time("Pass/threads:0/")));
    std::printf("Cloud-only frame, %d samples from empty caches: GPU engine time / CPU engine time = %.2f\n",
                kFrameSamples, ratio(reporter.Time("GpuFrame/"), reporter.Time("CpuFrame/")));
    return 0;
}
