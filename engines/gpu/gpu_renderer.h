// The renderer's handle on the GPU. One instance belongs to a renderer instance and
// another to the playback window; each owns its device buffers (images, layer
// records, lightning, environment, mesh, denoise), while the density-grid and texture
// caches are shared by all instances. Begin prepares one frame; the passes add
// samples to it, and the resolves read it out as a linear image or a display image.
#pragma once

#include "engines/records/cloud_layer.h"
#include "engines/records/frame_params.h"
#include "engines/records/render_result.h"
#include "engines/records/render_settings.h"
#include "engines/records/stage_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace owgpu {

// Figures of the last frame; zeroed at the start of every Begin.
struct GpuStats {
    double bakeMs = 0.0;     // density grids baked or looked up, plus the mesh upload
    double giLightMs = 0.0;  // GI and cloud-light grids
    double passMs = 0.0;     // passes since Begin
    int32_t gridsBaked = 0;
    int32_t gridsReused = 0;  // external grids included
    int64_t cachedGridBytes = 0;
    int64_t voxels = 0;  // of the grids this frame uses, near grids included
    int32_t boltSegments = 0;
    char deviceName[128] = {};
    // Levels of the uploaded mesh hierarchy when it is deeper than the traversal stack
    // serves (some hits may be missed), else 0.
    int32_t meshTooDeep = 0;
    // Triangles of the uploaded mesh scene that the frame draws: 0 without meshes.
    int64_t meshTriangles = 0;
};

struct GpuRenderContext;

class GpuRenderer {
public:
    // Allocates the context; when that fails the handle holds none and Begin fails.
    GpuRenderer();
    ~GpuRenderer();
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    // Prepares one frame: bakes or reuses the layers' density grids (the first 16
    // layers), builds their lighting grids, uploads the layer and view records, sizes
    // and clears the images, lightning, environment and mesh. False with a reason in
    // `error` (which may be null); the handle stays usable for the next Begin, but its
    // frame is not ready until a Begin succeeds. `cancel` may be null.
    bool Begin(const std::vector<CloudLayer>& layers, const FrameParams& frame, const RenderSettings& settings,
               std::string* error, const std::atomic<bool>* cancel);
    // The same, with the failing stage (the mesh upload, or another step of the GPU
    // engine) and whether memory ran out beside the reason.
    bool Begin(const std::vector<CloudLayer>& layers, const FrameParams& frame, const RenderSettings& settings,
               StageError* failure, const std::atomic<bool>* cancel);

    // Adds `count` passes (one camera sample per pixel of the render region each) to
    // the frame, in bands of about a million pixels; `cancel` (may be null) is polled
    // between bands. False with "Begin() was not called", "cancelled" or "render
    // kernel: ..."; the images then hold every band completed before.
    bool RenderPasses(int32_t count, std::string* error, const std::atomic<bool>* cancel);

    // The mean image of the passes so far (denoised when the frame keeps guides) and
    // the mean element values into `out`. The accumulation is left as it is.
    bool Resolve(RenderResult* out, std::string* error);

    // The display image of the passes so far: width x height pixels of blue, green,
    // red and 255, finished (tone curve, background) as the host finish does it.
    bool ResolveWindow(std::vector<uint8_t>* out, std::string* error);

    // The same three, failing as a stage of the GPU engine, marked out of memory when
    // the device's memory or the host's ran out.
    bool RenderPasses(int32_t count, StageError* failure, const std::atomic<bool>* cancel);
    bool Resolve(RenderResult* out, StageError* failure);
    bool ResolveWindow(std::vector<uint8_t>* out, StageError* failure);

    // A copy of the statistics, safe to take from any thread.
    GpuStats GetStats() const;
    // Samples accumulated since Begin, safe to read from any thread.
    int32_t SampleCount() const;
    // Whether the last Begin succeeded: passes and resolves refuse a frame not ready.
    bool FrameReady() const;

    // Ends the frame once nothing more is drawn into it: passes and resolves refuse it
    // from now on, and the caches and a device reset no longer wait for it. The
    // buffers stay for the next Begin.
    void EndFrame();

    // The owned state, for the passes and resolves; null when its allocation failed.
    GpuRenderContext* Context() { return context_.get(); }

private:
    std::unique_ptr<GpuRenderContext> context_;
};

// Frees the BVH build buffers that every GpuRenderer keeps for its next mesh upload,
// when the scene they served is reset, renewed or opened, or the host shuts down.
// Takes GpuMutex.
void ReleaseBvhWorkspaces();

}  // namespace owgpu
