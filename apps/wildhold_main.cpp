// `wildhold`: command-line front end of the simulated host. `wildhold render` tells
// the whole story: it grows plants over the generated block, ages the buildings and
// renders the scene through the renderer's deliverable into PNG files; `wildhold
// playback` shows the same scene in the renderer's playback window; `wildhold
// grow` (the default) runs the growth job end to end through the host and the plant
// object of the OstluneWildhold deliverable; `wildhold plants` builds the built-in
// brushes in a row; `wildhold sky` renders a cloud deck with sky and sun on the CPU
// engine or the GPU renderer into PNG files. Each run is a chain of stage functions:
// every file it reads and writes is declared and checked first (RunFiles), and its
// outputs are written together at the end, only when every stage succeeded.
#include "apps/aged_obj_writer.h"
#include "apps/files/atomic_file.h"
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
#include "apps/files/run_files.h"
#include "apps/run_memory.h"
#include "apps/sky_render.h"
#include "apps/sky_scene.h"
#include "common/fork_join.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#if !defined(WH_CUDA_RUNTIME)
#include "platform/cuda/cuda_test_control.h"
#endif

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

struct Output {
    std::string path;
    bool scratch = false;  // a smoke run's own file, removed at its end
};

// --out, else the command's default; in a smoke run, a file in the run's private
// scratch folder, made now in the temporary folder (which clears the folders that
// killed smoke runs left there). False with the error when that folder cannot be made.
bool OutputFor(const wh::app::CliOptions& options, const char* defaultPath, const char* extension,
               wh::app::RunFiles& files, Output& out, std::string& error) {
    out.scratch = options.smoke && options.outPath.empty();
    if (!out.scratch) {
        out.path = !options.outPath.empty() ? options.outPath : defaultPath;
        return true;
    }
    std::string folder;
    if (!files.MakeScratchFolder(wh::app::TemporaryFolder(), "wildhold_smoke_", folder, error)) {
        error += "; set TMPDIR to a folder that exists and that you may write, or give --out";
        return false;
    }
    out.path = folder + "/smoke" + extension;
    return true;
}

// The files of a render, declared: the picture at outPath, then the others beside it.
void WritesImages(wh::app::RunFiles& files, const std::string& outPath, bool scratch, bool elements, bool window) {
    const std::vector<std::string> paths = wh::app::SkyOutputPaths(outPath, elements, window);
    for (std::size_t i = 0; i < paths.size(); ++i)
        files.Writes(i == 0                                ? "--out"
                     : window && i + 1 == paths.size()     ? "the window image of --out"
                                                           : "the render elements of --out",
                     paths[i], scratch);
}

// The images of a render as PNG files, staged: the picture at outPath, the others
// beside it under their names.
bool StageImages(const std::vector<wh::app::SkyImage>& images, const std::string& outPath, wh::app::RunFiles& files,
                 std::string& error) {
    for (const wh::app::SkyImage& image : images) {
        wh::app::FileContents file;
        file.path = image.name.empty() ? outPath : wh::app::ElementPath(outPath, image.name);
        if (!wh::png::EncodePngRgba8(image.width, image.height, image.rgba, file.text, error)) return false;
        files.Stage(std::move(file));
    }
    return true;
}

// An OBJ the run writes and its material library beside it.
bool WritesObj(wh::app::RunFiles& files, const std::string& who, const std::string& objPath, bool scratch,
               std::string& error) {
    if (!wh::app::CheckPlantObjName(objPath, error)) return false;
    files.Writes(who, objPath, scratch);
    files.Writes("the material library of " + who, wh::app::MtlPathFor(objPath), scratch);
    return true;
}

// A note on the way that does not stop the run.
void Say(const std::string& note) { std::fprintf(stderr, "wildhold: %s\n", note.c_str()); }

int Refused(const std::string& error) {
    std::fprintf(stderr, "wildhold: %s\n", error.c_str());
    return 2;
}

int Failed(const std::string& error) {
    std::fprintf(stderr, "wildhold: %s\n", error.c_str());
    return 1;
}

// Makes and writes a run's outputs with `write`: false with an error, and outOfMemory
// set where a file's maker ran out of memory as it was written. Memory running out
// there, so marked or escaping the making of a file (a picture encoded, the aged OBJ),
// fails the run with what it can lower (`lower`), after the writer's words or
// `outOfMemoryWords`.
bool WriteOutputs(const std::string& outOfMemoryWords,
                  const std::function<bool(std::string& error, bool& outOfMemory)>& write,
                  const std::function<std::string()>& lower, std::string& error) {
    bool outOfMemory = false;
    try {
        if (write(error, outOfMemory)) return true;
    } catch (const std::bad_alloc&) {
        error = outOfMemoryWords;
        outOfMemory = true;
    }
    if (outOfMemory) error += lower();
    return false;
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
    std::string error;
    wh::app::RunFiles files;
    Output out;
    if (!OutputFor(options, wh::app::kDefaultSkyOutPath, ".png", files, out, error)) return Refused(error);
    const auto& [outPath, scratch] = out;
    const int width = options.width > 0 ? options.width : (options.smoke ? 64 : 640);
    const int height = options.height > 0 ? options.height : (options.smoke ? 36 : 360);
    const bool gpu = options.engine == wh::app::SkyEngine::Gpu;
    wh::app::SkyRenderOptions render;
    render.samples = options.samples > 0 ? options.samples : (options.smoke ? 1 : 4);
    render.engine = options.engine;
    render.threads = static_cast<unsigned>(options.threads);
    render.window = options.window;

    WritesImages(files, outPath, scratch, options.elements, options.window);
    if (!files.Check(error, Say)) return Refused(error);
    if (!wh::app::FrameFits(wh::app::ReadMemoryRoom(), wh::app::SkyRunBytes(wh::HardwareThreadCount(), gpu, render.threads),
                            wh::app::SkyFrame(width, height, options.elements, options.mesh), error))
        return Refused(error);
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

    if (!WriteOutputs(
            "writing the images: out of memory",
            [&](std::string& e, bool& outOfMemory) {
                return StageImages(images, outPath, files, e) && files.Commit(e, Say, &outOfMemory);
            },
            [&] { return wh::app::SkyWhatToLower(job); }, error))
        return Failed(error);
    const size_t elementFiles = files.Staged().size() - 1 - (options.window ? 1 : 0);
    const std::string extra =
        (elementFiles > 0 ? " (+" + std::to_string(elementFiles) + " render elements)" : std::string()) +
        (options.window ? " (+ the window image)" : std::string());
    std::printf("wildhold sky: %d x %d, %d samples, %zu deck%s, %s engine, %.1f%% coverage, render %.2f s -> %s%s%s\n",
                width, height, stats.samples, stats.decks, stats.decks == 1 ? "" : "s", gpu ? "GPU" : "CPU",
                100.0 * stats.coverage, stats.renderMs / 1000.0, outPath.c_str(), extra.c_str(),
                scratch ? " (smoke, removed)" : "");
    if (gpu) PrintGpuFigures(job, stats);
    return 0;
}

int RunPlants(const wh::app::CliOptions& options) {
    std::string error;
    wh::app::RunFiles files;
    Output out;
    if (!OutputFor(options, wh::app::kDefaultPlantsOutPath, ".obj", files, out, error) ||
        !WritesObj(files, "--out", out.path, out.scratch, error) || !files.Check(error, Say))
        return Refused(error);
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
    for (wh::app::FileContents& file : wh::app::PlantObjFiles(mesh, out.path)) files.Stage(std::move(file));
    if (!files.Commit(error, Say)) return Failed(error);
    const double writeMs = MillisecondsSince(writeStart);

    std::printf("wildhold: %zu plants, %zu triangles, %.2f ms build, %.2f ms write -> %s%s\n", plants,
                mesh.TriangleCount(), buildMs, writeMs, out.path.c_str(), out.scratch ? " (smoke, removed)" : "");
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

// The files of a grow run: its outputs' paths, and the files it reads and writes.
struct GrowFiles {
    wh::app::RunFiles files;
    Output out;
    std::string agedPath;  // --age's OBJ beside --out
};

// Declares every file a grow run reads and writes, and checks them before any work:
// false with the error of a refused run.
bool DeclareGrowFiles(const wh::app::CliOptions& cli, const wh::app::GrowOptions& options, GrowFiles& g,
                      std::string& error) {
    if (!OutputFor(cli, wh::app::kDefaultOutPath, ".obj", g.files, g.out, error)) return false;
    g.agedPath = wh::app::AgedPathFor(g.out.path);
    g.files.Reads("--targets", options.targetsPath);
    g.files.Reads("--load-paint", options.loadPaintPath);
    if (!WritesObj(g.files, "--out", g.out.path, g.out.scratch, error) ||
        (cli.age && !WritesObj(g.files, "the aged OBJ of --age", g.agedPath, g.out.scratch, error)))
        return false;
    if (!cli.viewportPath.empty()) g.files.Writes("--viewport", cli.viewportPath);
    if (!options.savePaintPath.empty()) g.files.Writes("--save-paint", options.savePaintPath);
    return g.files.Check(error, Say);
}

// Why a grown run must not be written (a mesh that is not finite; a smoke run that
// grew or aged nothing), or null.
const char* GrownRunFault(const wh::app::CliOptions& cli, const wh::app::GrowRun& run,
                          const wh::app::HostGrowRun& host) {
    if (!AllFinite(run.mesh)) return "the grown mesh is not finite";
    if (cli.smoke && run.mesh.TriangleCount() == 0) return "the smoke run grew nothing";
    // Every modifier that aged its target shows the year it aged to.
    for (const std::wstring& status : host.agingStatus)
        if (cli.smoke && status.rfind(L"Year ", 0) != 0) return "the smoke run aged nothing";
    return nullptr;
}

// Stages every output of a grow run, the paint file last: an interrupted run leaves
// the old files, and no paint file ever stands beside an OBJ of another run. False
// with the error when the viewport picture cannot be encoded.
bool StageGrowOutputs(const wh::app::CliOptions& cli, const wh::app::GrowOptions& options, GrowFiles& g,
                      const wh::app::GrowRun& run, wh::app::HostGrowRun& host,
                      const wh::app::ViewportPicture& viewport, std::string& error) {
    for (wh::app::FileContents& file : wh::app::PlantObjFiles(run.mesh, g.out.path, host.looks, 0, run.origin))
        g.files.Stage(std::move(file));
    if (cli.age)
        for (wh::app::FileContents& file : wh::app::AgedObjFiles(host.aged, g.agedPath, run.origin))
            g.files.Stage(std::move(file));
    if (!cli.viewportPath.empty()) {
        wh::app::FileContents picture(cli.viewportPath, std::string());
        if (!wh::png::EncodePngRgba8(viewport.width, viewport.height, viewport.rgba, picture.text, error))
            return false;
        g.files.Stage(std::move(picture));
    }
    if (!options.savePaintPath.empty()) g.files.Stage({options.savePaintPath, std::move(host.paintFile)});
    return true;
}

// Makes and writes every output of a grow run at once, the progress line saying so:
// false with the error, which says what to lower where memory ran out.
bool WriteGrowOutputs(const wh::app::CliOptions& cli, const wh::app::GrowOptions& options, GrowFiles& g,
                      wh::app::GrowRun& run, wh::app::HostGrowRun& host, const wh::app::ViewportPicture& viewport,
                      wh::app::ProgressLine& progress, std::string& error) {
    run.step = wh::app::RunStep::Writing;
    Clock::time_point writeStart;
    const auto write = [&](std::string& e, bool& outOfMemory) {
        if (!StageGrowOutputs(cli, options, g, run, host, viewport, e)) return false;
        writeStart = Clock::now();
        progress.Begin("wildhold: writing " + wh::app::Count(run.mesh.TriangleCount()) + " triangles...");
        return g.files.Commit(
            e,
            [&progress](const std::string& note) {
                progress.End();  // the note on a line of its own, not under the ticking one
                Say(note);
            },
            &outOfMemory);
    };
    const bool written = WriteOutputs(wh::app::OutOfMemoryIn(run.step), write, [&] {
        return wh::app::WhatToLowerAtStep(options, run, wh::app::kMinHostGrowBudget);
    }, error);
    progress.End();
    if (written) run.ms.write = MillisecondsSince(writeStart);
    return written;
}

// The report of a grow run whose outputs are written.
void PrintGrowReport(const wh::app::CliOptions& cli, const wh::app::GrowOptions& options, const GrowFiles& g,
                     const wh::app::GrowRun& run, const wh::app::HostGrowRun& host,
                     const wh::app::ViewportPicture& viewport) {
    // Where a paint file's items landed, when it needs saying, goes where warnings are looked for too.
    if (!host.placeNote.empty())
        Say("loaded " + wh::app::Count(host.loadedItems) + " painted item(s) from " + options.loadPaintPath + "; " +
            host.placeNote);
    std::fputs(wh::app::FormatHostGrowReport(run, host, options).c_str(), stdout);
    const char* const scratch = g.out.scratch ? " (smoke, removed)" : "";
    std::printf("wrote     %s and %s%s\n", g.out.path.c_str(), wh::app::MtlPathFor(g.out.path).c_str(), scratch);
    if (cli.age)
        std::printf("wrote     %s and %s%s\n", g.agedPath.c_str(), wh::app::MtlPathFor(g.agedPath).c_str(), scratch);
    if (!cli.viewportPath.empty())
        std::printf("viewport  %d x %d, plant cloud of %lld points filled in %.0f ms -> %s\n", viewport.width,
                    viewport.height, static_cast<long long>(viewport.cloudVertices), viewport.cloudMs,
                    cli.viewportPath.c_str());
}

int RunGrow(const wh::app::CliOptions& cli) {
    const wh::app::GrowOptions options = GrowOptionsFor(cli);
    std::string error;
    GrowFiles g;
    if (!wh::app::CheckHostGrowOptions(options, error) || !DeclareGrowFiles(cli, options, g, error))
        return Refused(error);
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    wh::app::ViewportPicture viewport;
    {
        wh::app::ProgressLine progress(stderr, ::isatty(::fileno(stderr)) != 0);
        if (!wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error, &progress,
                                    cli.viewportPath.empty() ? nullptr : &viewport))
            return run.refused ? Refused(error) : Failed(error);
        if (const char* fault = GrownRunFault(cli, run, host)) return Failed(fault);
        if (!WriteGrowOutputs(cli, options, g, run, host, viewport, progress, error)) return Failed(error);
    }
    PrintGrowReport(cli, options, g, run, host, viewport);
    return 0;
}

// The render job's options: the generated block (or the targets) with its tower and
// shop windows, grown and aged; the smoke run small and quick, with the smallest grids.
wh::app::RenderOptions RenderOptionsFor(const wh::app::CliOptions& cli) {
    wh::app::RenderOptions options;
    options.grow = GrowOptionsFor(cli);
    options.budgetFrom = cli.budgetGiven ? wh::app::BudgetFrom::Given
                         : cli.smoke     ? wh::app::BudgetFrom::Smoke
                                         : wh::app::BudgetFrom::Memory;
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
    options.smoke = cli.smoke;
    return options;
}

int RunRender(const wh::app::CliOptions& cli) {
    const wh::app::RenderOptions options = RenderOptionsFor(cli);
    std::string error;
    if (!wh::app::CheckRenderOptions(options, error)) {
        std::fprintf(stderr, "wildhold: %s\n", error.c_str());
        return 2;
    }
    wh::app::RunFiles files;
    Output out;
    if (!OutputFor(cli, wh::app::kDefaultRenderOutPath, ".png", files, out, error)) return Refused(error);
    const auto& [outPath, scratch] = out;
    files.Reads("--targets", options.grow.targetsPath);
    WritesImages(files, outPath, scratch, true, false);
    if (!files.Check(error, Say)) return Refused(error);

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
        if (!ok) return run.refused ? Refused(error) : Failed(error);
    }
    // The smoke run's picture tells the story: plants drawn beside the buildings (the
    // CPU engine, when asked for, draws neither), and clouds in the sky above them.
    const double cover = wh::app::CloudCover(run);
    const size_t drawn = options.cpuEngine ? run.render.triangles : run.render.drawnTriangles;
    if (cli.smoke && (run.grow.triangles == 0 || drawn <= run.grow.triangles || !(cover > 0.0))) {
        std::fprintf(stderr,
                     "wildhold: the smoke render shows no plants or no clouds (%zu plant triangles grown, %zu "
                     "%s in all, %.1f%% of the picture through cloud)\n",
                     run.grow.triangles, drawn, options.cpuEngine ? "reached the renderer" : "drawn",
                     100.0 * cover);
        return 1;
    }

    run.grow.step = wh::app::RunStep::Writing;
    if (!WriteOutputs(
            wh::app::OutOfMemoryIn(run.grow.step),
            [&](std::string& e, bool& outOfMemory) {
                return StageImages(run.images, outPath, files, e) && files.Commit(e, Say, &outOfMemory);
            },
            [&] {
                const wh::app::FrameWeight frame{.width = options.width, .height = options.height};
                return wh::app::WhatToLowerInScene(options, run, frame);
            },
            error))
        return Failed(error);
    std::fputs(wh::app::FormatHostRenderReport(run, options).c_str(), stdout);
    std::printf("wrote     %s (+%zu render elements beside it)%s\n", outPath.c_str(), files.Staged().size() - 1,
                scratch ? " (smoke, removed)" : "");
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
    wh::app::RunFiles files;
    Output out;
    if (!OutputFor(cli, wh::app::kDefaultPlaybackOutPath, ".png", files, out, error)) return Refused(error);
    const auto& [outPath, scratch] = out;
    files.Reads("--targets", options.scene.grow.targetsPath);
    files.Writes("--out", outPath, scratch);
    if (!files.Check(error, Say)) return Refused(error);

    const wh::app::RenderPlugins plugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};
    wh::app::HostPlaybackRun run;
    {
        wh::app::ProgressLine progress(stderr, ::isatty(::fileno(stderr)) != 0);
        if (!wh::app::RunPlaybackOnHost(options, plugins, run, error, &progress))
            return run.refused ? Refused(error) : Failed(error);
    }
    // The automatic engine's picture shows the plants: the CPU engine draws none.
    const bool withoutMeshes = run.cpu && !options.scene.cpuEngine;
    if (cli.smoke && (run.timedOut || run.grow.triangles == 0 || withoutMeshes)) {
        std::fprintf(stderr, "wildhold: the smoke playback %s\n",
                     run.timedOut              ? "did not reach its sample limit in time"
                     : run.grow.triangles == 0 ? "grew no plants"
                                               : "drew on the CPU engine, which draws no meshes");
        return 1;
    }

    run.grow.step = wh::app::RunStep::Writing;
    const auto write = [&](std::string& e, bool& outOfMemory) {
        wh::app::FileContents picture(outPath, std::string());
        if (!wh::png::EncodePngRgba8(run.width, run.height, run.rgba, picture.text, e)) return false;
        files.Stage(std::move(picture));
        return files.Commit(e, Say, &outOfMemory);
    };
    const auto lower = [&] {
        return wh::app::WhatToLowerInScene(options.scene, run, wh::app::WindowFrame(options.scene));
    };
    if (!WriteOutputs(wh::app::OutOfMemoryIn(run.grow.step), write, lower, error))
        return Failed(error);
    std::fputs(wh::app::FormatHostPlaybackReport(run, options).c_str(), stdout);
    std::printf("wrote     %s%s\n", outPath.c_str(), scratch ? " (smoke, removed)" : "");
    return 0;
}

// A test control of the CPU backend for the scripted runs: WH_TEST_DEVICE_MEMORY
// gives its device memory in bytes, so that a device too small for the scene can be
// had on demand, as the unit tests have it.
void SetTestDeviceMemory() {
#if !defined(WH_CUDA_RUNTIME)
    // Only a whole number of bytes counts: a stray value leaves the device as it is.
    const char* text = std::getenv("WH_TEST_DEVICE_MEMORY");
    if (text == nullptr) return;
    const std::string_view value(text);
    size_t bytes = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    if (ec == std::errc() && end == value.data() + value.size() && bytes > 0)
        cpu::testcontrol::SetDeviceMemory(bytes);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    wh::app::BoundHeapArenas();
    SetTestDeviceMemory();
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
