// Mesh to signed-distance grid on a closed, non-convex mesh of 20,000 triangles, at the
// default shape resolution (160) and the largest (512), on one thread and on every
// hardware thread. The baseline is one exact distance transform of the same 512 grid
// (the shape's mask) on one thread: the field needs two, plus the voxelisation. Items/s
// are voxels per second. Prints the ratios at the end.
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/cloud/distance_transform.h"
#include "engines/cloud/shape_sdf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A torus of 100 x 100 quads with a wavy tube, closed and watertight (shared vertices).
void Torus(std::vector<float>& points, std::vector<int32_t>& triangles) {
    const int nu = 100, nv = 100;
    const float major = 10.0f, minor = 3.0f;
    points.clear();
    triangles.clear();
    for (int i = 0; i < nu; ++i) {
        const float u = 6.2831853f * static_cast<float>(i) / nu;
        for (int j = 0; j < nv; ++j) {
            const float v = 6.2831853f * static_cast<float>(j) / nv;
            const float r = minor * (1.0f + 0.2f * std::sin(5.0f * u) * std::cos(3.0f * v));
            points.push_back((major + r * std::cos(v)) * std::cos(u));
            points.push_back((major + r * std::cos(v)) * std::sin(u));
            points.push_back(r * std::sin(v));
        }
    }
    auto id = [&](int i, int j) { return static_cast<int32_t>((i % nu) * nv + (j % nv)); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            triangles.insert(triangles.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            triangles.insert(triangles.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
}

constexpr float kBand = 0.22f * 26.0f;

void BuildTorusField(benchmark::State& state) {
    std::vector<float> points;
    std::vector<int32_t> triangles;
    Torus(points, triangles);
    const int resolution = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));  // 0: the hardware count
    olshape::ShapeSDF field;
    std::string error;
    for (auto _ : state) {
        if (!olshape::BuildShapeSDF(points, triangles, resolution, kBand, &field, error, threads)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(field.distances.data());
    }
    const auto voxels = static_cast<int64_t>(field.distances.size());
    state.counters["voxels"] = static_cast<double>(voxels);
    state.counters["triangles"] = static_cast<double>(triangles.size() / 3);
    state.SetItemsProcessed(state.iterations() * voxels);
}
BENCHMARK(BuildTorusField)
    ->ArgsProduct({{160, 512}, {1, 0}})
    ->ArgNames({"resolution", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The baseline: one exact transform of the 512 field's mask on one thread.
void TransformTorusMask(benchmark::State& state) {
    std::vector<float> points;
    std::vector<int32_t> triangles;
    Torus(points, triangles);
    olshape::ShapeSDF field;
    std::string error;
    if (!olshape::BuildShapeSDF(points, triangles, 512, kBand, &field, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> mask(field.distances.size());
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = field.distances[i] < 0.0f ? 1 : 0;
    std::vector<float> out;
    for (auto _ : state) {
        olshape::DistanceTransform3D(mask, field.nx, field.ny, field.nz, out, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mask.size()));
}
BENCHMARK(TransformTorusMask)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    const double baseline = reporter.Time("TransformTorusMask");
    const double one = reporter.Time("BuildTorusField/resolution:512/threads:1/");
    const double all = reporter.Time("BuildTorusField/resolution:512/threads:0/");
    if (baseline > 0.0 && one > 0.0 && all > 0.0) {
        std::printf("shape field at 512: %.2fx as fast as one one-thread transform of its grid on %u threads "
                    "(%.2fx on one); %u threads / 1 thread = %.2fx\n",
                    baseline / all, wh::HardwareThreadCount(), baseline / one, wh::HardwareThreadCount(), one / all);
        whbench::PrintRow("shape signed-distance grid at 512, " + std::to_string(wh::HardwareThreadCount()) +
                              " threads, against a one-thread exact transform of its grid",
                          whbench::Ms(all), whbench::Ms(baseline), baseline / all, "at least 5x");
    }
    return 0;
}
