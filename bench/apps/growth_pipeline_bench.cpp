// The growth job's stages run directly, without the host and its plant object, with
// `wildhold grow`'s defaults on the default generated block:
// the time of each stage as counters (milliseconds per run), on one thread (BVH, mesh
// build, the measuring launches and the OBJ formatting) against every hardware
// thread. Prints the all-threads / one-thread ratio of the whole job and of each stage
// at the end.
#include "bench/ratio_reporter.h"
#include "apps/growth_pipeline.h"
#include "apps/obj_writer.h"
#include "common/fork_join.h"
#include "platform/cuda/cuda_test_control.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kStages[] = {"targets", "sample", "measure", "plan", "build", "write"};

void GrowDefaultBlock(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));  // 0: the hardware count
    wh::app::GrowOptions options;
    options.threads = threads;
    cpu::testcontrol::Reset();
    cpu::testcontrol::SetLaunchThreads(threads);
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("wh_bench_grow_" + std::to_string(::getpid()) + ".obj")).string();
    wh::app::StageTimes sum;
    size_t triangles = 0;
    for (auto _ : state) {
        wh::app::GrowRun run;
        std::string error;
        if (!wh::app::RunGrowPipeline(options, run, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!wh::app::WritePlantObj(run.mesh, out, error, wh::app::DefaultPartLooks(), threads)) {
            state.SkipWithError(error.c_str());
            break;
        }
        run.ms.write = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sum.targets += run.ms.targets;
        sum.sample += run.ms.sample;
        sum.measure += run.ms.measure;
        sum.plan += run.ms.plan;
        sum.build += run.ms.build;
        sum.write += run.ms.write;
        triangles = run.mesh.TriangleCount();
    }
    std::remove(out.c_str());
    std::remove(wh::app::MtlPathFor(out).c_str());
    cpu::testcontrol::Reset();
    const double n = static_cast<double>(state.iterations());
    const double values[] = {sum.targets, sum.sample, sum.measure, sum.plan, sum.build, sum.write};
    for (size_t i = 0; i < std::size(kStages); ++i) state.counters[std::string(kStages[i]) + "_ms"] = values[i] / n;
    state.counters["threads"] = wh::ResolveThreadCount(threads);
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(GrowDefaultBlock)->Arg(1)->Arg(0)->ArgName("threads")->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Every measuring call prints its flip count to stderr; keep the report readable.
    std::freopen("/dev/null", "w", stderr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    whbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("speed-up, %u threads against 1 (time of 1 thread / time of all):", wh::HardwareThreadCount());
    for (const char* name : {"real_time", "targets_ms", "sample_ms", "measure_ms", "plan_ms", "build_ms", "write_ms"}) {
        const double one = reporter.Value("GrowDefaultBlock/threads:1/", name);
        const double all = reporter.Value("GrowDefaultBlock/threads:0/", name);
        if (one > 0.0 && all > 0.0) std::printf(" %s %.2fx", name, one / all);
    }
    std::printf("\n");
    const double one = reporter.Time("GrowDefaultBlock/threads:1/"), all = reporter.Time("GrowDefaultBlock/threads:0/");
    if (one > 0.0 && all > 0.0)
        whbench::PrintRow("wildhold grow, whole job, " + std::to_string(wh::HardwareThreadCount()) + " threads against 1",
                          whbench::Ms(all), whbench::Ms(one), one / all, "at least 4x");
    return 0;
}
