/*
 * Renders a sky job on the CPU engine or the GPU renderer and turns its result into 8-bit
 * straight-alpha RGBA images. RenderSkyImages resets the stats, counts the decks and calls
 * RenderAndWriteImages. That function picks the engine, times the render and measures coverage,
 * then reads the final image, each render element and the GPU's display image through host
 * bitmaps. Progress reaches the caller on the calling thread: the CPU path polls a row counter
 * that its worker advances, and the GPU path reports after each pass. Any failure, a
 * std::bad_alloc included, leaves images empty, and a failure for memory appends what to lower.
 */
#include "apps/sky_render.h"

#include "common/thread.h"
#include "engines/cpu/cpu_renderer.h"
#include "engines/finish/host_bitmaps.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/records/stage_error.h"
#include "platform/host/render/bitmap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace wh::app {
namespace {

uint8_t ToByte(float v) {
    // Written as !(v > 0) so that NaN, zero and negatives all give 0. In between it rounds to
    // nearest, so 0.5 gives 128 (127.5 + 0.5).
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// The CPU engine on a worker thread, its rows reported every 50 ms. outOfMemory says
// whether a failure was for memory.
bool RenderOnCpu(const RenderJob& job, const SkyRenderOptions& options, const SkyProgress& progress, size_t decks,
                 RenderResult& result, std::string& error, bool& outOfMemory) {
    // Rows in all count each deck's pass over the frame, so 270 rows with 2 decks make 540; with
    // no decks it still counts the frame's rows once.
    const int totalRows = job.height * static_cast<int>(std::max<size_t>(decks, 1));
    std::atomic<int> rowsDone{0};
    std::atomic<bool> finished{false};
    bool ok = false;
    std::string renderError;
    // Runs on the worker or, without one, here; an exception from the engine becomes renderError
    // rather than escaping the thread.
    const auto render = [&] {
        try {
            ok = owcpu::RenderFrameCpu(job, options.samples, &result, &rowsDone, nullptr, &renderError,
                                       options.threads, &outOfMemory);
        } catch (const std::exception& e) {
            ok = false;
            renderError = e.what();
        }
        // The release store pairs with the acquire load in the loop below, so ok, renderError,
        // result and outOfMemory are visible once finished reads true.
        finished.store(true, std::memory_order_release);
    };
    // Without a worker the frame renders here, its progress shown at its end.
    wh::Thread worker;
    // When the render ran here, finished is already true, so the loop below is skipped and only
    // the final progress call follows.
    if (!wh::StartDedicatedThread(worker, render)) render();
    while (!finished.load(std::memory_order_acquire)) {
        // Progress is reported from this thread only, every 50 ms, with the relaxed row count the
        // engine advances.
        if (progress) progress(rowsDone.load(std::memory_order_relaxed), totalRows);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.Join();
    // A last report after the join gives the final row count, which the polling may have missed.
    if (progress) progress(rowsDone.load(), totalRows);
    // The engine's words name the grid; that memory ran out is the mark's to say.
    if (!ok) error = "render failed: " + WordsWithMemory(renderError, outOfMemory);
    return ok;
}

// The GPU renderer as the renderer drives it: Begin, one pass per sample, Resolve,
// and for the window its display image (blue, green, red, alpha) turned into RGBA.
// outOfMemory says whether a failure was for memory.
bool RenderOnGpu(const RenderJob& job, const SkyRenderOptions& options, const SkyProgress& progress,
                 RenderResult& result, SkyImage* window, SkyRenderStats& stats, std::string& error,
                 bool& outOfMemory) {
    std::vector<CloudLayer> layers;
    FlattenDecks(job, &layers);
    FrameParams frame;
    BuildFrameParams(&frame, job);
    owgpu::GpuRenderer gpu;
    StageError gpuError;
    // Each step runs only while the previous one succeeded, and each failure writes its own
    // prefix, so error names the first step that failed.
    bool ok = gpu.Begin(layers, frame, job.settings, &gpuError, nullptr);
    if (!ok) error = "GPU Begin failed: " + gpuError.text;
    for (int s = 0; ok && s < options.samples; ++s) {
        // Reported before each pass with the passes done, then once with samples of samples after
        // the last pass succeeds.
        if (progress) progress(s, options.samples);
        ok = gpu.RenderPasses(1, &gpuError, nullptr);
        if (!ok) error = "GPU pass failed: " + gpuError.text;
    }
    if (ok && progress) progress(options.samples, options.samples);
    if (ok && !gpu.Resolve(&result, &gpuError)) {
        ok = false;
        error = "GPU resolve failed: " + gpuError.text;
    }
    if (ok && window != nullptr) {
        std::vector<uint8_t> bgra;
        if (!gpu.ResolveWindow(&bgra, &gpuError)) {
            error = "GPU display finish failed: " + gpuError.text;
            ok = false;
        } else {
            window->name = kWindowImageName;
            window->width = result.width;
            window->height = result.height;
            window->rgba = std::move(bgra);
            // The display image comes as blue, green, red, alpha; swapping bytes 0 and 2 of each
            // pixel makes it RGBA, with alpha staying in place.
            for (size_t i = 0; i + 3 < window->rgba.size(); i += 4) std::swap(window->rgba[i], window->rgba[i + 2]);
        }
    }
    // The GPU's figures are copied into stats whether or not the render succeeded.
    const owgpu::GpuStats g = gpu.GetStats();
    stats.deviceName = g.deviceName;
    stats.bakeMs = g.bakeMs;
    stats.giLightMs = g.giLightMs;
    stats.passMs = g.passMs;
    stats.gridsBaked = g.gridsBaked;
    stats.gridsReused = g.gridsReused;
    stats.voxels = g.voxels;
    stats.boltSegments = g.boltSegments;
    // Set only on failure, from the engine's error, so a successful render never reports a memory
    // failure.
    outOfMemory = !ok && gpuError.outOfMemory;
    return ok;
}

bool RenderAndWriteImages(const RenderJob& job, const SkyRenderOptions& options, const SkyProgress& progress,
                          std::vector<SkyImage>& images, SkyRenderStats& stats, std::string& error,
                          bool& outOfMemory) {
    RenderResult result;
    SkyImage window;
    const bool gpu = options.engine == SkyEngine::Gpu;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = gpu ? RenderOnGpu(job, options, progress, result, options.window ? &window : nullptr, stats, error,
                                      outOfMemory)
                        : RenderOnCpu(job, options, progress, stats.decks, result, error, outOfMemory);
    // The time covers the engine's render alone, before any image is read.
    stats.renderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return false;
    stats.samples = result.samples;
    double alpha = 0.0;
    // result.image holds four floats a pixel, with alpha at every fourth index from 3. Coverage is
    // the summed alpha over the pixel count, and 0 for an empty image.
    for (size_t i = 3; i < result.image.size(); i += 4) alpha += result.image[i];
    stats.coverage = result.image.empty() ? 0.0f : static_cast<float>(alpha / static_cast<double>(result.image.size() / 4));

    const float power = DisplayPower(job.settings);
    images.clear();
    Bitmap bitmap(result.width, result.height);
    // The final image comes first with an empty name, read through the display power.
    WriteFinalImage(&bitmap, job, result, job.settings, false);
    images.push_back(ReadBitmap(bitmap, "", power));
    // The elements follow in kind order, which is the order in which SkyOutputPaths lists their
    // files. Only colour kinds take the display power; data kinds are read with 1.
    if (job.hasElements != 0) {
        for (int kind = 0; kind < kRenderElementKinds; ++kind) {
            Bitmap element(result.width, result.height);
            WriteRenderElement(&element, kind, job, result, job.settings);
            images.push_back(ReadBitmap(element, RenderElementName(kind), IsColourElement(kind) ? power : 1.0f));
        }
    }
    // The display image is filled only on the GPU path with the window option, and it goes last,
    // matching SkyOutputPaths.
    if (gpu && options.window) images.push_back(std::move(window));
    return true;
}

}  // namespace

std::string SkyWhatToLower(const RenderJob& job) {
    std::string extras = job.hasElements != 0 ? "--elements" : "";
    // With both the elements and the mesh scene, extras reads "--elements or --mesh"; with
    // neither, the advice ends at the frame size.
    if (job.meshScene) extras += extras.empty() ? "--mesh" : " or --mesh";
    return ". It renders a " + std::to_string(job.width) + " x " + std::to_string(job.height) +
           " sky: render a smaller sky (--width, --height)" + (extras.empty() ? "" : " or leave out " + extras);
}

float DisplayPower(const RenderSettings& settings) {
    // Gamma is held at 0.5 or more, so the power is at most 2; a gamma of 2.2 gives about 0.455.
    return HostColourMode() == 0 ? 1.0f : 1.0f / std::max(settings.gamma, 0.5f);
}

SkyImage ReadBitmap(const Bitmap& bitmap, const std::string& name, float power) {
    SkyImage image;
    image.name = name;
    image.width = bitmap.Width();
    image.height = bitmap.Height();
    image.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    std::vector<BMM_Color_fl> row(static_cast<size_t>(image.width));
    for (int y = 0; y < image.height; ++y) {
        bitmap.GetPixels(0, y, image.width, row.data());
        for (int x = 0; x < image.width; ++x) {
            const BMM_Color_fl& p = row[static_cast<size_t>(x)];
            const float a = std::clamp(p.a, 0.0f, 1.0f);
            // Undoes premultiplied alpha only for alpha strictly between 1e-6 and 1: a = 0.5 with
            // r = 0.25 gives 0.5, which becomes byte 128. At alpha 0 or 1, colours are taken as
            // they are.
            const float un = a > 1e-6f && a < 1.0f ? 1.0f / a : 1.0f;
            const float c[3] = {p.r * un, p.g * un, p.b * un};
            uint8_t* out = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                        static_cast<size_t>(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                // With power 1 the colour goes straight to ToByte. Otherwise negatives are first
                // raised to 0, since pow of a negative base to a non-integer power gives NaN.
                out[k] = ToByte(power == 1.0f ? c[k] : std::pow(std::max(c[k], 0.0f), power));
            }
            out[3] = ToByte(a);
        }
    }
    return image;
}

bool IsColourElement(int kind) { return kind >= 1 && kind <= 6; }

std::string ElementPath(const std::string& imagePath, const std::string& name) {
    std::filesystem::path path(imagePath);
    std::string suffix = name;
    std::replace(suffix.begin(), suffix.end(), ' ', '_');
    // Keeps the image's directory and always writes .png: "out/sky.png" with the name "a b" gives
    // "out/sky_a_b.png".
    path.replace_filename(path.stem().string() + "_" + suffix + ".png");
    return path.string();
}

std::vector<std::string> SkyOutputPaths(const std::string& imagePath, bool elements, bool window) {
    std::vector<std::string> paths = {imagePath};
    for (int kind = 0; elements && kind < kRenderElementKinds; ++kind)
        paths.push_back(ElementPath(imagePath, RenderElementName(kind)));
    if (window) paths.push_back(ElementPath(imagePath, kWindowImageName));
    return paths;
}

bool RenderSkyImages(const RenderJob& job, const SkyRenderOptions& options, const SkyProgress& progress,
                     std::vector<SkyImage>& images, SkyRenderStats& stats, std::string& error) {
    stats = SkyRenderStats{};
    // Decks are counted before rendering because the CPU path sizes its progress total from
    // stats.decks.
    for (const CloudVolume& v : job.volumes) stats.decks += v.decks.size();
    bool outOfMemory = false;
    // A std::bad_alloc from either engine or from reading the images becomes an out-of-memory
    // error here.
    try {
        if (RenderAndWriteImages(job, options, progress, images, stats, error, outOfMemory)) return true;
    } catch (const std::bad_alloc&) {
        error = "writing the images: out of memory";
        outOfMemory = true;
    }
    // Every failure clears images, so the caller never gets a partial set.
    images.clear();
    if (outOfMemory) error += SkyWhatToLower(job);
    return false;
}

}  // namespace wh::app
