// `wildhold`: command-line front end of the simulated host. `wildhold render` tells
// the whole story: it grows plants over the generated block, ages the buildings and
// renders the scene through the renderer's deliverable into PNG files; `wildhold
// playback` shows the same scene in the renderer's playback window; `wildhold
// grow` (the default) runs the growth job end to end through the host and the plant
// object of the OstluneWildhold deliverable; `wildhold plants` builds the built-in
// brushes in a row; `wildhold sky` renders a cloud deck with sky and sun on the CPU
// engine or the GPU renderer into PNG files. Each run is a chain of stage functions;
// nothing is written unless every stage succeeded.
#include "apps/aged_obj_writer.h"
#include "apps/atomic_file.h"
#include "apps/cli_options.h"
#include "apps/growth_pipeline.h"
#include "apps/host_grow.h"
#include "apps/host_playback.h"
#include "apps/host_render.h"
#include "apps/obj_writer.h"
#include "apps/plant_row.h"
#include "platform/png/png_writer.h"
#include "apps/progress_bar.h"
#include "apps/progress_line.h"
#include "apps/sky_render.h"
#include "apps/sky_scene.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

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
std::string SmokeOutPath(const char* extension = ".obj") {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = ".";
    return (dir / ("wildhold_smoke_" + std::to_string(static_cast<long>(::getpid())) + extension)).string();
}

struct Output {
    std::string path;
    bool scratch = false;  // a smoke run's temporary file, removed afterwards
};

// --out, else the command's default, or in a smoke run a temporary file.
Output OutputFor(const wh::app::CliOptions& options, const char* defaultPath, const char* extension = ".obj") {
    Output out;
    out.scratch = options.smoke && options.outPath.empty();
    out.path = !options.outPath.empty() ? options.outPath : (out.scratch ? SmokeOutPath(extension) : defaultPath);
    return out;
}

// The images of a render as PNG files: the picture at outPath, the others beside it
// under their names; all are written or none.
bool WriteImages(const std::vector<wh::app::SkyImage>& images, const std::string& outPath,
                 std::vector<wh::app::FileContents>& files, std::string& error) {
    files.clear();
    for (const wh::app::SkyImage& image : images) {
        wh::app::FileContents file;
        file.path = image.name.empty() ? outPath : wh::app::ElementPath(outPath, image.name);
        if (!wh::png::EncodePngRgba8(image.width, image.height, image.rgba, file.text, error)) return false;
        files.push_back(std::move(file));
    }
    return wh::app::WriteFilesAtomically(files, error);
}

// The render job of `wildhold sky` with the options' extras. The GPU engine marches
// the full cloud model where the CPU engine reads its grids, and on the CPU backend
// its default budgets would bake for minutes: it gets 8 M voxels near and far.
RenderJob SkyJob(const wh::app::CliOptions& options, int width, int height) {
    RenderJob job = wh::app::MakeDefaultSkyJob(width, height, options.elements, options.smoke);
    if (options.engine == wh::app::SkyEngine::Gpu) {
        const int32_t budget = options.smoke ? 1 : 8;
        job.settings.gridMillions = budget;
        job.settings.farMillions = budget;
    }
    if (options.lightning) {
        job.settings.ltOn = 1;
        job.settings.ltMode = 1;  // a strike in every frame, so the still has one
    }
    if (options.mesh) job.meshScene = wh::app::MakeSkyMeshScene();
    return job;
}

void PrintGpuFigures(const RenderJob& job, const wh::app::SkyRenderStats& stats) {
    std::printf("gpu       %s; grids %d M voxels near, %d M far\n", stats.deviceName.c_str(),
                job.settings.gridMillions, job.settings.farMillions);
    std::printf("gpu       bake %.1f ms, GI and cloud light %.1f ms, passes %.1f ms\n", stats.bakeMs, stats.giLightMs,
                stats.passMs);
    std::printf("gpu       grids %d baked, %d reused, %lld voxels%s\n", stats.gridsBaked, stats.gridsReused,
                static_cast<long long>(stats.voxels),
                stats.boltSegments > 0 ? (", " + std::to_string(stats.boltSegments) + " bolt segments").c_str() : "");
}

int RunSky(const wh::app::CliOptions& options) {
    const auto [outPath, scratch] = OutputFor(options, wh::app::kDefaultSkyOutPath, ".png");
    const int width = options.width > 0 ? options.width : (options.smoke ? 64 : 640);
    const int height = options.height > 0 ? options.height : (options.smoke ? 36 : 360);
    const bool gpu = options.engine == wh::app::SkyEngine::Gpu;
    wh::app::SkyRenderOptions render;
    render.samples = options.samples > 0 ? options.samples : (options.smoke ? 1 : 4);
    render.engine = options.engine;
    render.threads = static_cast<unsigned>(options.threads);
    render.window = options.window;

    std::string error;
    for (const std::string& path : wh::app::SkyOutputPaths(outPath, options.elements, options.window)) {
        if (!wh::app::CheckOutputPath(path, error)) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 2;
        }
    }
    const RenderJob job = SkyJob(options, width, height);
    std::vector<wh::app::SkyImage> images;
    wh::app::SkyRenderStats stats;
    wh::app::ProgressBar bar;
    const bool ok = wh::app::RenderSkyImages(job, render, [&bar](int done, int total) { bar(done, total); }, images,
                                             stats, error);
    bar.Finish();
    if (!ok) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    if (options.smoke && !(stats.coverage > 0.0f && stats.coverage < 1.0f)) {
        std::fprintf(stderr, "wildhold: the sky render shows no clouds (coverage %.3f)\n", stats.coverage);
        return 1;
    }

    std::vector<wh::app::FileContents> files;
    if (!WriteImages(images, outPath, files, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    const size_t elementFiles = files.size() - 1 - (options.window ? 1 : 0);
    const std::string extra =
        (elementFiles > 0 ? " (+" + std::to_string(elementFiles) + " render elements)" : std::string()) +
        (options.window ? " (+ the window image)" : std::string());
    std::printf("wildhold sky: %d x %d, %d samples, %zu deck%s, %s engine, %.1f%% coverage, render %.2f s -> %s%s%s\n",
                width, height, stats.samples, stats.decks, stats.decks == 1 ? "" : "s", gpu ? "GPU" : "CPU",
                100.0 * stats.coverage, stats.renderMs / 1000.0, outPath.c_str(), extra.c_str(),
                scratch ? " (smoke, removed)" : "");
    if (gpu) PrintGpuFigures(job, stats);
    if (scratch) {
        for (const wh::app::FileContents& file : files) std::remove(file.path.c_str());
    }
    return 0;
}

void RemoveScratch(const Output& out) {
    if (!out.scratch) return;
    for (const std::string& path : {out.path, wh::app::AgedPathFor(out.path)}) {
        std::remove(path.c_str());
        std::remove(wh::app::MtlPathFor(path).c_str());
    }
}

int RunPlants(const wh::app::CliOptions& options) {
    const Output out = OutputFor(options, wh::app::kDefaultPlantsOutPath);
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
    if (!wh::app::WritePlantObj(mesh, out.path, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    const double writeMs = MillisecondsSince(writeStart);

    std::printf("wildhold: %zu plants, %zu triangles, %.2f ms build, %.2f ms write -> %s%s\n", plants,
                mesh.TriangleCount(), buildMs, writeMs, out.path.c_str(), out.scratch ? " (smoke, removed)" : "");
    RemoveScratch(out);
    return 0;
}

// The smoke run: a small block, sampled sparsely, so CI stays quick.
wh::app::GrowOptions GrowOptionsFor(const wh::app::CliOptions& cli) {
    wh::app::GrowOptions options;
    options.targetsPath = cli.targetsPath;
    if (cli.yearGiven) options.year = cli.year;
    if (cli.budgetGiven) options.budget = cli.budget;
    options.paint = cli.paint;
    options.loadPaintPath = cli.loadPaintPath;
    options.savePaintPath = cli.savePaintPath;
    if (cli.smoke) {
        options.block = wh::app::SmallCityBlock();
        options.pointsPerSqMetre = 0.5f;
    }
    options.age = cli.age;
    options.block.shopWindows = cli.age;
    options.block.tower = cli.age;
    return options;
}

// The OBJ or its material library written over the targets would lose the user's mesh.
bool KeepsTargets(const std::string& objPath, const std::string& targetsPath, std::string& error) {
    if (targetsPath.empty()) return true;
    for (const std::string& path : {objPath, wh::app::MtlPathFor(objPath)}) {
        std::error_code ec;
        if (std::filesystem::equivalent(path, targetsPath, ec)) {
            error = "--out would overwrite the targets '" + targetsPath + "'";
            return false;
        }
    }
    return true;
}

// An output besides the OBJs (the viewport picture, the paint file) may overwrite
// neither the targets nor the job's OBJ files and their material libraries.
bool CheckExtraOutputPath(const char* option, const std::string& path, std::initializer_list<std::string> objPaths,
                          const std::string& targetsPath, std::string& error) {
    if (!wh::app::CheckOutputPath(path, error)) return false;
    const std::filesystem::path extra(path);
    std::vector<std::string> others = {targetsPath};
    for (const std::string& obj : objPaths) others.insert(others.end(), {obj, wh::app::MtlPathFor(obj)});
    for (const std::string& other : others) {
        std::error_code ec;
        if (other.empty()) continue;
        if (extra.lexically_normal() == std::filesystem::path(other).lexically_normal() ||
            std::filesystem::equivalent(extra, other, ec)) {
            error = std::string(option) + " would overwrite '" + other + "'";
            return false;
        }
    }
    return true;
}

int RunGrow(const wh::app::CliOptions& cli) {
    const wh::app::GrowOptions options = GrowOptionsFor(cli);
    std::string error;
    if (!wh::app::CheckHostGrowOptions(options, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }
    const Output out = OutputFor(cli, wh::app::kDefaultOutPath);
    const std::string agedPath = wh::app::AgedPathFor(out.path);
    if (!wh::app::CheckPlantObjPath(out.path, error) || !KeepsTargets(out.path, options.targetsPath, error) ||
        (cli.age &&
         (!wh::app::CheckPlantObjPath(agedPath, error) || !KeepsTargets(agedPath, options.targetsPath, error))) ||
        (!cli.viewportPath.empty() &&
         !CheckExtraOutputPath("--viewport", cli.viewportPath, {out.path, agedPath}, options.targetsPath, error)) ||
        (!options.savePaintPath.empty() &&
         !CheckExtraOutputPath("--save-paint", options.savePaintPath, {out.path, agedPath}, options.targetsPath,
                               error))) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }

    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    wh::app::ViewportPicture viewport;
    wh::app::FileContents picture;
    {
        wh::app::ProgressLine progress(stderr, ::isatty(::fileno(stderr)) != 0);
        if (!wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, &progress,
                                    cli.viewportPath.empty() ? nullptr : &viewport)) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 1;
        }
        if (!AllFinite(run.mesh)) {
            std::fprintf(stderr, "wildhold: the grown mesh is not finite\n");
            return 1;
        }
        if (cli.smoke && run.mesh.TriangleCount() == 0) {
            std::fprintf(stderr, "wildhold: the smoke run grew nothing\n");
            return 1;
        }
        // Every modifier that aged its target shows the year it aged to.
        for (const std::wstring& status : host.agingStatus) {
            if (cli.smoke && status.rfind(L"Year ", 0) != 0) {
                std::fprintf(stderr, "wildhold: the smoke run aged nothing\n");
                return 1;
            }
        }
        if (!cli.viewportPath.empty()) {
            picture.path = cli.viewportPath;
            if (!wh::png::EncodePngRgba8(viewport.width, viewport.height, viewport.rgba, picture.text, error)) {
                std::fprintf(stderr, "wildhold: %s\n", error.c_str());
                return 1;
            }
        }
        const auto writeStart = Clock::now();
        progress.Begin("wildhold: writing " + std::to_string(run.mesh.TriangleCount()) + " triangles...");
        const bool written = wh::app::WritePlantObj(run.mesh, out.path, error, host.looks);
        progress.End();
        if (!written) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 1;
        }
        if (cli.age) {
            progress.Begin("wildhold: writing the aged buildings...");
            const bool agedWritten = wh::app::WriteAgedObj(host.aged, agedPath, error);
            progress.End();
            if (!agedWritten) {
                std::fprintf(stderr, "wildhold: %s\n", error.c_str());
                return 1;
            }
        }
        if (!picture.path.empty() && !wh::app::WriteFilesAtomically({picture}, error)) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 1;
        }
        run.ms.write = MillisecondsSince(writeStart);
    }

    std::fputs(wh::app::FormatHostGrowReport(run, host, options).c_str(), stdout);
    std::printf("wrote     %s and %s%s\n", out.path.c_str(), wh::app::MtlPathFor(out.path).c_str(),
                out.scratch ? " (smoke, removed)" : "");
    if (cli.age)
        std::printf("wrote     %s and %s%s\n", agedPath.c_str(), wh::app::MtlPathFor(agedPath).c_str(),
                    out.scratch ? " (smoke, removed)" : "");
    if (!picture.path.empty())
        std::printf("viewport  %d x %d, plant cloud of %lld points filled in %.0f ms -> %s\n", viewport.width,
                    viewport.height, static_cast<long long>(viewport.cloudVertices), viewport.cloudMs,
                    picture.path.c_str());
    RemoveScratch(out);
    return 0;
}

// The render job's options: the generated block (or the targets) with its tower and
// shop windows, grown and aged; the smoke run small and quick, with the smallest grids.
wh::app::RenderOptions RenderOptionsFor(const wh::app::CliOptions& cli) {
    wh::app::RenderOptions options;
    options.grow = GrowOptionsFor(cli);
    if (!cli.budgetGiven && !cli.smoke) options.grow.budget = wh::app::kDefaultRenderBudget;
    options.grow.age = true;
    options.grow.block.shopWindows = true;
    options.grow.block.tower = true;
    options.width = cli.width > 0 ? cli.width : (cli.smoke ? 64 : options.width);
    options.height = cli.height > 0 ? cli.height : (cli.smoke ? 36 : options.height);
    options.samples = cli.samples > 0 ? cli.samples : (cli.smoke ? 1 : options.samples);
    options.cpuEngine = cli.renderEngine == wh::app::RenderEngine::Cpu;
    options.threads = static_cast<unsigned>(cli.threads);
    options.lightning = cli.lightning;
    if (cli.smoke) options.gridMillions = 1;
    return options;
}

int RunRender(const wh::app::CliOptions& cli) {
    const wh::app::RenderOptions options = RenderOptionsFor(cli);
    std::string error;
    if (!wh::app::CheckRenderOptions(options, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }
    const auto [outPath, scratch] = OutputFor(cli, wh::app::kDefaultRenderOutPath, ".png");
    for (const std::string& path : wh::app::SkyOutputPaths(outPath, true, false)) {
        if (!wh::app::CheckOutputPath(path, error) || !KeepsTargets(path, options.grow.targetsPath, error)) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 2;
        }
    }

    const wh::app::RenderPlugins plugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};
    wh::app::HostRenderRun run;
    wh::app::ProgressBar bar;
    {
        wh::app::ProgressLine progress(stderr, ::isatty(::fileno(stderr)) != 0);
        const bool ok = wh::app::RunRenderOnHost(options, plugins, run, error, &progress,
                                                 [&bar](const std::string& title, int done, int total) {
                                                     bar.SetLabel(title);
                                                     bar(done, total);
                                                 });
        bar.Finish();
        if (!ok) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 1;
        }
    }
    // The smoke run's picture tells the story: plants that reached the renderer beside
    // the buildings, and clouds in the sky above them.
    const double cover = wh::app::CloudCover(run);
    if (cli.smoke && (run.grow.triangles == 0 || run.render.triangles <= run.grow.triangles ||
                      !(cover > 0.0))) {
        std::fprintf(stderr,
                     "wildhold: the smoke render shows no plants or no clouds (%zu plant triangles grown, %zu "
                     "rendered in all, %.1f%% of the picture through cloud)\n",
                     run.grow.triangles, run.render.triangles, 100.0 * cover);
        return 1;
    }

    std::vector<wh::app::FileContents> files;
    if (!WriteImages(run.images, outPath, files, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    std::fputs(wh::app::FormatHostRenderReport(run, options).c_str(), stdout);
    std::printf("wrote     %s (+%zu render elements beside it)%s\n", outPath.c_str(), files.size() - 1,
                scratch ? " (smoke, removed)" : "");
    if (scratch) {
        for (const wh::app::FileContents& file : files) std::remove(file.path.c_str());
    }
    return 0;
}

// The playback job's options: render's scene (the smoke run's small and quick), the
// render output size for the window, --samples as the window's sample limit.
wh::app::PlaybackOptions PlaybackOptionsFor(const wh::app::CliOptions& cli) {
    wh::app::PlaybackOptions options;
    options.scene = RenderOptionsFor(cli);
    options.maxSamples = cli.samples > 0 ? cli.samples : (cli.smoke ? 2 : options.maxSamples);
    if (cli.smoke) options.seconds = 300.0;
    return options;
}

int RunPlayback(const wh::app::CliOptions& cli) {
    const wh::app::PlaybackOptions options = PlaybackOptionsFor(cli);
    std::string error;
    if (!wh::app::CheckPlaybackOptions(options, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }
    const auto [outPath, scratch] = OutputFor(cli, wh::app::kDefaultPlaybackOutPath, ".png");
    if (!wh::app::CheckOutputPath(outPath, error) || !KeepsTargets(outPath, options.scene.grow.targetsPath, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }

    const wh::app::RenderPlugins plugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};
    wh::app::HostPlaybackRun run;
    {
        wh::app::ProgressLine progress(stderr, ::isatty(::fileno(stderr)) != 0);
        if (!wh::app::RunPlaybackOnHost(options, plugins, run, error, &progress)) {
            std::fprintf(stderr, "wildhold: %s\n", error.c_str());
            return 1;
        }
    }
    if (cli.smoke && (run.timedOut || run.grow.triangles == 0)) {
        std::fprintf(stderr, "wildhold: the smoke playback %s\n",
                     run.timedOut ? "did not reach its sample limit in time" : "grew no plants");
        return 1;
    }

    std::vector<wh::app::FileContents> files(1);
    files[0].path = outPath;
    if (!wh::png::EncodePngRgba8(run.width, run.height, run.rgba, files[0].text, error) ||
        !wh::app::WriteFilesAtomically(files, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 1;
    }
    std::fputs(wh::app::FormatHostPlaybackReport(run, options).c_str(), stdout);
    std::printf("wrote     %s%s\n", outPath.c_str(), scratch ? " (smoke, removed)" : "");
    if (scratch) std::remove(outPath.c_str());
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
        switch (options.command) {
            case wh::app::Command::PlantRow: return RunPlants(options);
            case wh::app::Command::Sky: return RunSky(options);
            case wh::app::Command::Render: return RunRender(options);
            case wh::app::Command::Playback: return RunPlayback(options);
            case wh::app::Command::Grow: break;
        }
        return RunGrow(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "wildhold: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wildhold: %s\n", e.what());
        return 1;
    }
}
