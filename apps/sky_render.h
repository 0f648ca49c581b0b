// `wildhold sky`: renders a job on the CPU engine or the GPU renderer with progress,
// then writes the final image and, on request, the 12 render elements through host
// bitmaps (and the GPU's display image of the playback window) into 8-bit RGBA
// images ready for PNG.
#pragma once

#include "apps/cli_options.h"
#include "engines/records/render_job.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Bitmap;

namespace wh::app {

struct SkyImage {
    std::string name;  // "" for the final image, else the render element's name
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
};

// The name of the display image among the images of a GPU render.
inline constexpr const char* kWindowImageName = "window";

struct SkyRenderOptions {
    int samples = 4;
    SkyEngine engine = SkyEngine::Cpu;
    unsigned threads = 0;  // CPU engine; 0: every hardware thread
    bool window = false;   // GPU engine: also the playback window's display image
};

struct SkyRenderStats {
    int samples = 0;
    size_t decks = 0;
    double renderMs = 0.0;
    float coverage = 0.0f;  // mean alpha of the image
    // The GPU engine's figures of the frame.
    std::string deviceName;
    double bakeMs = 0.0;
    double giLightMs = 0.0;
    double passMs = 0.0;
    int gridsBaked = 0;
    int gridsReused = 0;
    int64_t voxels = 0;
    int boltSegments = 0;
};

// Called on the calling thread with work done and work in all: rows of the CPU engine
// about every 50 ms, passes of the GPU engine after each pass.
using SkyProgress = std::function<void(int done, int total)>;

// Renders `job` with the options' samples per pixel and engine and fills `images`
// with the final image, then, when the job has elements, one image per element,
// then with the window option the display image (named kWindowImageName). False with
// an error when the engine fails; out of memory, the error says what to lower (the
// frame, the render elements, the mesh scene).
bool RenderSkyImages(const RenderJob& job, const SkyRenderOptions& options, const SkyProgress& progress,
                     std::vector<SkyImage>& images, SkyRenderStats& stats, std::string& error);

// What a sky short of memory can lower, to follow the error: ". It renders a W x H sky:
// render a smaller sky (--width, --height)", and "or leave out" the render elements and
// the mesh scene where it has them.
std::string SkyWhatToLower(const RenderJob& job);

// The host's display transform as a power on colours: 1 when the host's colour
// management has the renderer apply the gamma itself (mode 0), else 1 / gamma.
float DisplayPower(const RenderSettings& settings);

// Whether render element `kind` holds colours (kinds 1 to 6) rather than data.
bool IsColourElement(int kind);

// The bitmap's premultiplied float pixels as straight-alpha bytes; colours go through
// `power`, which data passes (alpha, depth, velocity...) read with 1.
SkyImage ReadBitmap(const Bitmap& bitmap, const std::string& name, float power);

// The PNG file of element `name` beside `imagePath`: "<stem>_<name with spaces as
// underscores>.png".
std::string ElementPath(const std::string& imagePath, const std::string& name);

// Every file a render to imagePath writes: the image, then with `elements` the PNG of
// each render element beside it, then with `window` the display image beside it.
std::vector<std::string> SkyOutputPaths(const std::string& imagePath, bool elements, bool window);

}  // namespace wh::app
