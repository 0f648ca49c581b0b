// `wildhold sky`: renders a job on the CPU engine with progress, then writes the
// final image and, on request, the 12 render elements through host bitmaps into
// 8-bit RGBA images ready for PNG.
#pragma once

#include "engines/records/render_job.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wh::app {

struct SkyImage {
    std::string name;  // "" for the final image, else the render element's name
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
};

struct SkyRenderStats {
    int samples = 0;
    size_t decks = 0;
    double renderMs = 0.0;
    float coverage = 0.0f;  // mean alpha of the cloud image
};

// Called on the calling thread about every 50 ms with rows done and rows in all.
using SkyProgress = std::function<void(int done, int total)>;

// Renders `job` with `samples` per pixel on `threads` (0: all) and fills `images`
// with the final image and, when the job has elements, one image per element.
// False with an error when the engine fails.
bool RenderSkyImages(const RenderJob& job, int samples, unsigned threads, const SkyProgress& progress,
                     std::vector<SkyImage>& images, SkyRenderStats& stats, std::string& error);

// The PNG file of element `name` beside `imagePath`: "<stem>_<name with spaces as
// underscores>.png".
std::string ElementPath(const std::string& imagePath, const std::string& name);

// Every file a render to imagePath writes: the image, then with `elements` the PNG of
// each render element beside it.
std::vector<std::string> SkyOutputPaths(const std::string& imagePath, bool elements);

}  // namespace wh::app
