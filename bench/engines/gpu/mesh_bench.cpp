// The mesh scene on the GPU engine, run on the CPU backend: uploading a city of a
// million triangles against the BVH build alone (what the upload adds is staging and
// copies), the device nearest-hit traversal against the host ray cast on the same
// tree, rays and threads, and ShadePath with 32 shadow-casting lights on one thread
// against all. Prints the ratios at the end.
#include "bench/engines/gpu/city_mesh_scene.h"
#include "bench/growth/bvh/bvh_bench_scene.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/mesh_upload.h"
#include "engines/gpu/mesh/shade_path.h"
#include "growth/bvh/triangle_bvh.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kUploadTriangles = 1000000;
constexpr size_t kShadeTriangles = 100000;
constexpr size_t kRayChunk = 256;
constexpr int kShadeSide = 192;

// The city of about `triangles` triangles with 32 lights, built once per size.
const owgpu::MeshScene& City(size_t triangles) {
    static std::map<size_t, std::unique_ptr<owgpu::MeshScene>> cache;
    auto& slot = cache[triangles];
    if (!slot) slot = whbench::CityMeshScene(triangles, 32);
    return *slot;
}

// One context per scene size, uploaded once, for the trace and shade runs.
owgpu::GpuRenderContext& Uploaded(size_t triangles) {
    static std::map<size_t, std::unique_ptr<owgpu::GpuRenderContext>> contexts;
    auto& slot = contexts[triangles];
    if (!slot) {
        slot = std::make_unique<owgpu::GpuRenderContext>();
        owgpu::InitGpuRenderContext(slot.get());
        StageError error;
        if (!owgpu::UploadMeshScene(*slot, City(triangles), &error, nullptr))
            std::fprintf(stderr, "%s\n", error.text.c_str());
    }
    return *slot;
}

const whbvh::TriangleBvh& HostBvh(size_t triangles) {
    static std::map<size_t, std::unique_ptr<whbvh::TriangleBvh>> trees;
    auto& slot = trees[triangles];
    if (!slot) {
        slot = std::make_unique<whbvh::TriangleBvh>();
        whbvh::BvhBuildAndReorder(*slot, *City(triangles).positions);
    }
    return *slot;
}

const whbench::RaySet& Rays() {
    static const whbench::RaySet rays = whbench::IncoherentRays(1 << 19);
    return rays;
}

// In buffers kept from build to build, as the upload's context keeps them.
void BvhBuild(benchmark::State& state) {
    const std::vector<float>& soup = *City(kUploadTriangles).positions;
    std::vector<whbvh::BNode> nodes;
    std::vector<int32_t> order;
    whbvh::BvhBuildWorkspace workspace;
    for (auto _ : state) {
        whbvh::BvhBuild(soup, nodes, order, 0, &workspace);
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(soup.size() / 9));
}
BENCHMARK(BvhBuild)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole geometry upload: the same build, then staging in leaf order and the copies.
void UploadMeshScene(benchmark::State& state) {
    owgpu::MeshScene scene = City(kUploadTriangles);
    owgpu::GpuRenderContext context;
    owgpu::InitGpuRenderContext(&context);
    StageError error;
    for (auto _ : state) {
        ++scene.geometryVersion;
        if (!owgpu::UploadMeshScene(context, scene, &error, nullptr)) {
            state.SkipWithError(error.text.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.faceMaterials.size()));
    owgpu::FreeMeshBuffers(context);
    owgpu::FreeMaterialBuffers(context);
}
BENCHMARK(UploadMeshScene)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Casts every ray of the set with `cast` (true on a hit) on `threads`; returns the hits.
template <class Cast>
int64_t CastAll(const whbench::RaySet& rays, unsigned threads, const Cast& cast) {
    std::atomic<int64_t> hits{0};
    wh::ParallelChunks(rays.Size(), kRayChunk, threads, [&](size_t begin, size_t end) {
        int64_t local = 0;
        for (size_t i = begin; i < end; ++i) local += cast(rays.origins[i], rays.directions[i]) ? 1 : 0;
        hits += local;
    });
    return hits.load();
}

// Arg: threads (0 = all). Both casts walk trees of the same build over the same rays.
void TraceMeshClosest(benchmark::State& state) {
    const owgpu::MeshDev& mesh = Uploaded(kUploadTriangles).mesh;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += CastAll(Rays(), static_cast<unsigned>(state.range(0)), [&](const wh::Vec3& o, const wh::Vec3& d) {
            owgpu::MeshHit hit;
            return owgpu::TraceMeshClosest(mesh, make_float3(o.x, o.y, o.z), make_float3(d.x, d.y, d.z),
                                           owgpu::kTraceFar, &hit);
        });
    }
    const auto rays = static_cast<int64_t>(Rays().Size());
    state.SetItemsProcessed(state.iterations() * rays);
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * rays);
}
BENCHMARK(TraceMeshClosest)->ArgNames({"threads"})->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BvhRayCast(benchmark::State& state) {
    const whbvh::TriangleBvh& bvh = HostBvh(kUploadTriangles);
    int64_t hits = 0;
    for (auto _ : state) {
        hits += CastAll(Rays(), static_cast<unsigned>(state.range(0)), [&](const wh::Vec3& o, const wh::Vec3& d) {
            float t;
            wh::Vec3 normal;
            int32_t triangle;
            return whbvh::BvhRayCast(bvh, o, d, t, normal, triangle);
        });
    }
    const auto rays = static_cast<int64_t>(Rays().Size());
    state.SetItemsProcessed(state.iterations() * rays);
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * rays);
}
BENCHMARK(BvhRayCast)->ArgNames({"threads"})->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// A view with the sun, sky ambient, occlusion, reflections and the scene lights on.
owgpu::ViewDev ShadeView() {
    owgpu::ViewDev v{};
    v.sunDir = make_float3(0.3f, 0.2f, 0.93f);
    v.sunColour = make_float3(3.0f, 2.9f, 2.7f);
    v.meshAmbient = make_float3(0.2f, 0.25f, 0.3f);
    v.groundAmbient = make_float3(0.05f, 0.05f, 0.04f);
    v.aoDist = 2.0f;
    v.aoAmount = 1.0f;
    v.emitMul = 1.0f;
    v.meshRefl = 1;
    v.meshLights = 1;
    v.densityMul = 1.0f;
    v.shadowDensity = 1.0f;
    v.finish.zenith[2] = 0.6f;
    v.finish.horizon[0] = v.finish.horizon[1] = v.finish.horizon[2] = 0.5f;
    v.finish.invGamma = 1.0f;
    return v;
}

// Arg: threads (0 = all). Camera rays over the city; each surface gets the full shading.
void ShadePath(benchmark::State& state) {
    const owgpu::MeshDev& mesh = Uploaded(kShadeTriangles).mesh;
    static const whbench::RaySet rays = whbench::CoherentRays(kShadeSide);
    const owgpu::ViewDev view = ShadeView();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        wh::ParallelChunks(rays.Size(), kRayChunk, threads, [&](size_t begin, size_t end) {
            float sum = 0.0f;
            for (size_t i = begin; i < end; ++i) {
                const float o[3] = {rays.origins[i].x, rays.origins[i].y, rays.origins[i].z};
                const float d[3] = {rays.directions[i].x, rays.directions[i].y, rays.directions[i].z};
                owgpu::MeshHit hit;
                if (!owgpu::TraceMeshClosest(mesh, owgpu::Load3(o), owgpu::Load3(d), owgpu::kTraceFar, &hit)) continue;
                float rgb[3];
                const float r1 = static_cast<float>(i % 97) / 97.0f, r2 = static_cast<float>(i % 89) / 89.0f;
                owgpu::ShadePath(view, nullptr, mesh, o, d, hit, r1, r2, rgb);
                sum += rgb[0];
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.Size()));
    state.counters["threads"] = wh::ResolveThreadCount(threads);
}
BENCHMARK(ShadePath)->ArgNames({"threads"})->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    cpu::testcontrol::Reset();
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    const unsigned all = wh::ResolveThreadCount(0);
    const double build = reporter.Time("BvhBuild");
    const double upload = reporter.Time("UploadMeshScene");
    const double trace = reporter.Rate("TraceMeshClosest/threads:0");
    const double cast = reporter.Rate("BvhRayCast/threads:0");
    const double shade1 = reporter.Rate("ShadePath/threads:1");
    const double shadeAll = reporter.Rate("ShadePath/threads:0");
    std::printf("\nRatios (%u threads is every hardware thread)\n", all);
    if (build > 0.0 && upload > 0.0) {
        std::printf("%-58s %8.2f  (at most 1)\n", "upload staging and copies / BvhBuild, 1M triangles",
                    (upload - build) / build);
    }
    if (trace > 0.0 && cast > 0.0) {
        std::printf("%-58s %8.2f  (at least 0.5)\n", "TraceMeshClosest / BvhRayCast rays per second, all threads",
                    trace / cast);
    }
    if (shade1 > 0.0 && shadeAll > 0.0) {
        std::printf("%-58s %8.2f  (at least %.1f)\n", "ShadePath, 32 shadowed lights: all threads / 1",
                    shadeAll / shade1, std::min(all, 8u) / 2.0);
    }
    return 0;
}
