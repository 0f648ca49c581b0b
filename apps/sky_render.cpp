#include "apps/sky_render.h"

#include "engines/cpu/cpu_renderer.h"
#include "engines/finish/host_bitmaps.h"
#include "platform/host/render/bitmap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <exception>
#include <thread>

namespace wh::app {
namespace {

// Display transform of the host: with colour management in mode 0 the renderer has
// applied the gamma itself; otherwise the host applies it on display.
float DisplayPower(const RenderSettings& settings) {
    return HostColourMode() == 0 ? 1.0f : 1.0f / std::max(settings.gamma, 0.5f);
}

uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// The bitmap's premultiplied float pixels as straight-alpha bytes; colour passes
// go through the display power, data passes (alpha, depth, velocity...) are kept.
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
            const float un = a > 1e-6f && a < 1.0f ? 1.0f / a : 1.0f;
            const float c[3] = {p.r * un, p.g * un, p.b * un};
            uint8_t* out = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                        static_cast<size_t>(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                out[k] = ToByte(power == 1.0f ? c[k] : std::pow(std::max(c[k], 0.0f), power));
            }
            out[3] = ToByte(a);
        }
    }
    return image;
}

bool IsColourElement(int kind) { return kind >= 1 && kind <= 6; }

}  // namespace

std::string ElementPath(const std::string& imagePath, const std::string& name) {
    std::filesystem::path path(imagePath);
    std::string suffix = name;
    std::replace(suffix.begin(), suffix.end(), ' ', '_');
    path.replace_filename(path.stem().string() + "_" + suffix + ".png");
    return path.string();
}

std::vector<std::string> SkyOutputPaths(const std::string& imagePath, bool elements) {
    std::vector<std::string> paths = {imagePath};
    for (int kind = 0; elements && kind < kRenderElementKinds; ++kind)
        paths.push_back(ElementPath(imagePath, RenderElementName(kind)));
    return paths;
}

bool RenderSkyImages(const RenderJob& job, int samples, unsigned threads, const SkyProgress& progress,
                     std::vector<SkyImage>& images, SkyRenderStats& stats, std::string& error) {
    stats = SkyRenderStats{};
    for (const CloudVolume& v : job.volumes) stats.decks += v.decks.size();
    const int totalRows = job.height * static_cast<int>(std::max<size_t>(stats.decks, 1));

    RenderResult result;
    std::atomic<int> rowsDone{0};
    std::atomic<bool> finished{false};
    bool ok = false;
    std::string renderError;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        try {
            ok = owcpu::RenderFrameCpu(job, samples, &result, &rowsDone, nullptr, &renderError, threads);
        } catch (const std::exception& e) {
            ok = false;
            renderError = e.what();
        }
        finished.store(true, std::memory_order_release);
    });
    while (!finished.load(std::memory_order_acquire)) {
        if (progress) progress(rowsDone.load(std::memory_order_relaxed), totalRows);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    stats.renderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (progress) progress(rowsDone.load(), totalRows);
    if (!ok) {
        error = "render failed: " + renderError;
        return false;
    }
    stats.samples = result.samples;
    double alpha = 0.0;
    for (size_t i = 3; i < result.image.size(); i += 4) alpha += result.image[i];
    stats.coverage = result.image.empty() ? 0.0f : static_cast<float>(alpha / static_cast<double>(result.image.size() / 4));

    const float power = DisplayPower(job.settings);
    images.clear();
    Bitmap bitmap(result.width, result.height);
    WriteFinalImage(&bitmap, job, result, job.settings, false);
    images.push_back(ReadBitmap(bitmap, "", power));
    if (job.hasElements != 0) {
        for (int kind = 0; kind < kRenderElementKinds; ++kind) {
            Bitmap element(result.width, result.height);
            WriteRenderElement(&element, kind, job, result, job.settings);
            images.push_back(ReadBitmap(element, RenderElementName(kind), IsColourElement(kind) ? power : 1.0f));
        }
    }
    return true;
}

}  // namespace wh::app
