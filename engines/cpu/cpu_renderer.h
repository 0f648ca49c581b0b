// The CPU cloud engine: bakes each cloud deck of a job into density grids, ray-marches
// them with sun light, multiple-scattering phase, ambient light and haze, and
// composites the decks far to near. The sky and background come later, in the finish.
#pragma once

#include "common/vec_math.h"
#include "engines/records/cloud_layer.h"
#include "engines/cloud/density_grid.h"
#include "engines/records/render_result.h"
#include "engines/records/render_settings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct RenderJob;

namespace owcpu {

// CPU element values per pixel of one deck: ambient RGB (skylight and ground bounce),
// sun RGB, depth x opacity, optical depth.
inline constexpr int kDeckElementValues = 8;

// One deck's camera, sun and sort key, all in the deck's volume space.
struct DeckWork {
    const CloudDeck* deck = nullptr;
    wh::Vec3 camPos;
    wh::Vec3 camX, camY, camZ;  // the camera axes taken into volume space (not renormalised)
    float fov = 0.9f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t ortho = 0;
    float halfOrthoWidth = 0.0f;  // world metres; the axes carry the scale into volume space
    wh::Vec3 sun{0.0f, 0.0f, 1.0f};  // unit direction towards the sun
    wh::Vec3 sunColour;              // intensity x colour that lights the clouds
    float sortKey = 0.0f;            // squared distance of the deck's centre from the camera
};

struct DeckResult {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> rgba;      // 4 per pixel, premultiplied
    std::vector<float> elements;  // kDeckElementValues per pixel
};

// Caps the grid budgets of a frame's settings copy so that a CPU frame stays
// interactive (8 M voxels near, 3 M far) and returns the near voxel budget.
uint64_t CapGridBudgets(RenderSettings* settings);

// The density grids of one deck. Split mode (a deck wider than 2.4 near ranges):
// full quality only in a box around the camera's snapped position, and a grid of
// half the quality over the whole box; otherwise one grid over the whole box.
struct DeckGridPlan {
    bool split = false;
    olcloud::GridBox nearBox;  // the whole box when not split
    olcloud::GridBox wholeBox;
    float quality = 1.0f;      // of the near grid; the far grid takes half
    uint64_t nearBudget = 0;
    uint64_t farBudget = 0;    // split mode only
};
DeckGridPlan PlanDeckGrids(const CloudDeck& deck, const wh::Vec3& camPos, const RenderSettings& settings,
                           uint64_t voxelBudget, float gridScale);

// The view ray of a work record through image position (x, y) in pixels.
struct CameraRayOut {
    wh::Vec3 origin;
    wh::Vec3 dir;
};
// Perspective: from the camera position, unit direction a X + b Y - Z. Orthographic:
// from the point of the view plane under (x, y), along -Z.
CameraRayOut CameraRay(const DeckWork& cam, float x, float y);

// The three per-pixel sample offsets in [0, 1) of column i, row r.
void PixelOffsets(int32_t i, int32_t r, float* o1, float* o2, float* o3);

// The colour the clouds are lit with: intensity x warmth tint; when the sky follows
// the sun, the finish's sun colour (tint, warmth, elevation factor) x intensity, so a
// sun drawn set lights nothing either.
wh::Vec3 CloudSunColour(const RenderSettings& settings, const wh::Vec3& worldSun);

// Renders one deck into `out`. `threads` 0 means the hardware thread count.
// *outOfMemory (optional) is set when its grids fail for memory.
bool RenderDeckCpu(const CloudDeck& deck, const DeckWork& work, const RenderSettings& settings, int samples,
                   uint64_t voxelBudget, float gridScale, DeckResult* out, std::atomic<int>* rowsDone,
                   const std::atomic<bool>* cancel, std::string* error, unsigned threads = 0,
                   bool* outOfMemory = nullptr);

// Renders every deck of the job and composites them far to near. Samples below 1
// render one; `out->samples` reports what was rendered. The rows-done counter
// (optional) grows by the height for each deck; the cancel flag (optional) is polled
// between rows and grid chunks. *outOfMemory (optional) is set when it fails for memory.
bool RenderFrameCpu(const RenderJob& job, int samples, RenderResult* out, std::atomic<int>* rowsDone,
                    const std::atomic<bool>* cancel, std::string* error, unsigned threads = 0,
                    bool* outOfMemory = nullptr);

}  // namespace owcpu
