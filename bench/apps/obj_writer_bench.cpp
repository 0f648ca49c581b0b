// Writing the OBJ of `wildhold grow` (the default block's grown mesh, about a million
// triangles): the writer as it is against the writer as it was before it formatted
// blocks of triangles on the worker pool (one thread, every float formatted where it is
// written), both through the same whole-or-nothing file writing. Checks that both
// give the same bytes; prints the ratio at the end.
#include "bench/ratio_reporter.h"
#include "apps/files/atomic_file.h"
#include "apps/growth_pipeline.h"
#include "apps/obj_writer.h"
#include "common/fork_join.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const wh::PlantMesh& GrownMesh() {
    static const wh::PlantMesh mesh = [] {
        wh::app::GrowRun run;
        std::string error;
        if (!wh::app::RunGrowPipeline(wh::app::GrowOptions{}, run, error)) std::fprintf(stderr, "%s\n", error.c_str());
        return run.mesh;
    }();
    return mesh;
}

std::string OutPath() {
    return (std::filesystem::temp_directory_path() / ("wh_bench_obj_" + std::to_string(::getpid()) + ".obj")).string();
}

void AppendNumber(std::string& out, auto v) {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The text as the writer made it before: one pass on one thread.
std::string FormatBefore(const wh::PlantMesh& mesh, const std::string& mtlName) {
    const size_t triangles = mesh.TriangleCount();
    std::string out;
    out.reserve(triangles * 3 * 72 + triangles * 24 + 256);
    out += "# wildhold plants: ";
    AppendNumber(out, triangles);
    out += " triangles\nmtllib " + mtlName + "\n";
    for (size_t t = 0; t < triangles; ++t)
        for (size_t k = 0; k < 3; ++k) {
            out += "v";
            for (int i = 0; i < 3; ++i) {
                out += ' ';
                AppendNumber(out, mesh.positions[t * 9 + k * 3 + i]);
            }
            for (int i = 0; i < 3; ++i) {
                out += ' ';
                AppendNumber(out, mesh.colours[t * 3 + i]);
            }
            out += '\n';
        }
    const char* names[] = {"bark", "leaf", "petal", "glow"};
    for (uint8_t part = 0; part < 4; ++part) {
        bool started = false;
        for (size_t t = 0; t < triangles; ++t) {
            if (mesh.parts[t] != part) continue;
            if (!started) out += std::string("g ") + names[part] + "\nusemtl " + names[part] + "\n";
            started = true;
            out += 'f';
            for (size_t k = 1; k <= 3; ++k) {
                out += ' ';
                AppendNumber(out, t * 3 + k);
            }
            out += '\n';
        }
    }
    return out;
}

void WriteObj(benchmark::State& state, bool before) {
    const wh::PlantMesh& mesh = GrownMesh();
    const std::string path = OutPath(), mtlPath = wh::app::MtlPathFor(path);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    if (wh::app::FormatPlantObj(mesh, mtlName) != FormatBefore(mesh, mtlName)) {
        state.SkipWithError("the writers give different text");
        return;
    }
    std::string error;
    for (auto _ : state) {
        const bool written =
            before ? wh::app::WriteFilesAtomically(
                         {{mtlPath, wh::app::FormatPlantMtl()}, {path, FormatBefore(mesh, mtlName)}}, error)
                   : wh::app::WritePlantObj(mesh, path, error);
        if (!written) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    std::remove(mtlPath.c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.TriangleCount()));
}
BENCHMARK_CAPTURE(WriteObj, before, true)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WriteObj, now, false)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Every measuring call prints its flip count to stderr; keep the report readable.
    std::freopen("/dev/null", "w", stderr);
    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    const double before = reporter.Time("WriteObj/before"), now = reporter.Time("WriteObj/now");
    if (before > 0.0 && now > 0.0)
        whbench::PrintRow("writing the OBJ of wildhold grow, " + std::to_string(wh::HardwareThreadCount()) +
                              " threads, against a one-thread writer that formats every float where it writes it",
                          whbench::Ms(now), whbench::Ms(before), before / now, "at least 3x, same bytes");
    return 0;
}
