// Mesh to signed-distance grid on a closed, non-convex mesh of 20,000 triangles. The
// 160 run (the default shape resolution) is the baseline: items/s are voxels per
// second, so equal rates at 160 and 512 mean the build scales linearly with the grid.
#include "engines/cloud/shape_sdf.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

void BuildTorusField(benchmark::State& state) {
    std::vector<float> points;
    std::vector<int32_t> triangles;
    Torus(points, triangles);
    const int resolution = static_cast<int>(state.range(0));
    const float band = 0.22f * 26.0f;
    olshape::ShapeSDF field;
    std::string error;
    for (auto _ : state) {
        if (!olshape::BuildShapeSDF(points, triangles, resolution, band, &field, error)) {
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
BENCHMARK(BuildTorusField)->Arg(160)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
