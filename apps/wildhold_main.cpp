// `wildhold`: command-line front end of the simulated host. The run is a chain of
// stage functions (build plants, write them) that later stages extend.
#include "apps/cli_options.h"
#include "apps/obj_writer.h"
#include "apps/plant_row.h"
#include "growth/brush.h"
#include "growth/plant_mesh.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool AllFinite(const wh::PlantMesh& mesh) {
    for (float v : mesh.positions) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The smoke run's scratch output: a per-process name in the temporary directory.
std::string SmokeOutPath() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = ".";
    return (dir / ("wildhold_smoke_" + std::to_string(static_cast<long>(::getpid())) + ".obj")).string();
}

int Run(const wh::app::CliOptions& options) {
    const bool scratch = options.smoke && options.outPath.empty();
    const std::string outPath =
        !options.outPath.empty() ? options.outPath : (scratch ? SmokeOutPath() : wh::app::kDefaultOutPath);

    const auto buildStart = Clock::now();
    const std::vector<wh::Brush>& brushes = wh::BuiltInBrushes();
    wh::PlantMesh mesh;
    const size_t plants = wh::app::BuildPlantRow(brushes, wh::app::PlantRowOptions{}, mesh);
    const double buildMs = MillisecondsSince(buildStart);

    if (mesh.TriangleCount() == 0 || !AllFinite(mesh)) {
        std::fprintf(stderr, "wildhold: the plant row came out empty or not finite\n");
        return 1;
    }

    const auto writeStart = Clock::now();
    std::string error;
    if (!wh::app::WritePlantObj(mesh, outPath, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    const double writeMs = MillisecondsSince(writeStart);

    std::printf("wildhold: %zu plants, %zu triangles, %.2f ms build, %.2f ms write -> %s%s\n", plants,
                mesh.TriangleCount(), buildMs, writeMs, outPath.c_str(), scratch ? " (smoke, removed)" : "");
    if (scratch) {
        std::remove(outPath.c_str());
        std::remove(wh::app::MtlPathFor(outPath).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        wh::app::CliOptions options;
        std::string error;
        if (!wh::app::ParseCliOptions(argc, argv, options, error)) {
            std::fprintf(stderr, "wildhold: %s\n%s", error.c_str(), wh::app::CliUsage());
            return 2;
        }
        if (options.help) {
            std::fputs(wh::app::CliUsage(), stdout);
            return 0;
        }
        if (options.version) {
            std::puts("wildhold 1.2.0");
            return 0;
        }
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wildhold: %s\n", e.what());
        return 1;
    }
}
