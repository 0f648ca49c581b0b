// Surface measuring through the CPU backend's launcher: the same scene and samples
// with one pool thread and with the hardware count; compare items_per_second.
#include "common/hash.h"
#include "growth/measure/surface_measure.h"
#include "growth/measure/surface_sampler.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void AddQuad(std::vector<float>& s, const float (&a)[3], const float (&b)[3], const float (&c)[3], const float (&d)[3]) {
    for (const float* p : {a, b, c, a, c, d}) s.insert(s.end(), {p[0], p[1], p[2]});
}

// A block of 8 x 8 houses of hashed heights on a ground plate: walls, roofs, floors.
std::vector<float> Village() {
    std::vector<float> s;
    AddQuad(s, {-5, -5, 0}, {85, -5, 0}, {85, 85, 0}, {-5, 85, 0});
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const float x0 = static_cast<float>(i) * 10.0f, y0 = static_cast<float>(j) * 10.0f;
            const float x1 = x0 + 6.0f, y1 = y0 + 6.0f;
            const float h = 3.0f + 12.0f * wh::Lowbias01(static_cast<uint32_t>(i * 8 + j));
            AddQuad(s, {x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h});
            AddQuad(s, {x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h});
            AddQuad(s, {x1, y1, 0}, {x0, y1, 0}, {x0, y1, h}, {x1, y1, h});
            AddQuad(s, {x0, y1, 0}, {x0, y0, 0}, {x0, y0, h}, {x0, y1, h});
            AddQuad(s, {x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h});
        }
    return s;
}

void MeasureVillage(benchmark::State& state) {
    const std::vector<float> soup = Village();
    std::vector<wh::Sample> samples;
    wh::ScatterSurfaceSamples(soup, 1.0f, 0.5f, samples, 0.01f);
    cpu::testcontrol::Reset();
    cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
    std::vector<wh::Fields> fields;
    std::string error;
    for (auto _ : state) {
        if (!wh::MeasureFields(soup, samples, wh::MeasureSettings{}, fields, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
    state.counters["samples"] = static_cast<double>(samples.size());
    cpu::testcontrol::Reset();
}
BENCHMARK(MeasureVillage)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);  // 0: hardware count

}  // namespace

int main(int argc, char** argv) {
    // Every call prints its flip count to stderr; keep the report readable.
    std::freopen("/dev/null", "w", stderr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
