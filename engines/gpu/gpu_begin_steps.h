// The stages of GpuRenderer::Begin, one file each, run in order under GpuMutex.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/view_dev.h"
#include "engines/records/cloud_layer.h"
#include "engines/records/frame_params.h"
#include "engines/records/gpu_camera.h"
#include "engines/records/render_settings.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace owgpu {

// A camera from a frame's 12 floats (position, then the X, Y and Z axes).
Camera CameraFromRows(const std::array<float, 12>& rows, float fov, int32_t ortho, float orthoWidth);

// The frame's sun direction normalised; (0.3, 0.2, 0.9) when it has no length.
float3 FrameSunDirection(const FrameParams& frame);

// One record per layer (the first kMaxLayers): grids baked or found in the cache,
// lighting grids built, texture slots filled. False with the callee's error when a
// density grid, an external grid, a GI grid or a cloud-light grid fails.
bool BuildLayerRecords(const std::vector<CloudLayer>& layers, const FrameParams& frame, const RenderSettings& settings,
                       GpuStats* stats, std::vector<LayerDev>* out, std::string* error,
                       const std::atomic<bool>* cancel);

// The view record from the frame and the settings, without lightning, environment
// and finish constants; appends the sky line to the developer log when OLK_DEBUG_SKY
// is set.
void FillViewRecord(const FrameParams& frame, const RenderSettings& settings, int32_t layerCount,
                    int32_t elementsOn, ViewDev* view);

// 7 for a final render and 0 for a preview; OLK_EXACT_OFF makes it 0, and
// OLK_EXACT_MASK replaces a mask that is not 0 by its integer value.
int32_t ExactMask(bool preview);

// Scheduled strikes and the frame's own bolts into the context's lightning buffers
// and the view. False with "lightning buffers" or "lightning upload" and the device's
// error when a frame that has lightning to draw cannot have it.
bool UploadLightning(GpuRenderContext& context, const std::vector<CloudLayer>& layers, const FrameParams& frame,
                     const RenderSettings& settings, GpuStats* stats, std::string* error);

// The frame's environment map into the context's levels, the finish constants'
// environment block and the view's sun and ambient light; skipped without an error
// when the upload fails.
void UploadEnvironment(GpuRenderContext& context, const FrameParams& frame, const RenderSettings& settings);

}  // namespace owgpu
