// Begin's environment: the three lat-long levels on the device (uploaded again only
// for a new image), the finish constants' environment block, and the sun and ambient
// light the map gives the clouds.
#include "engines/gpu/gpu_begin_steps.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/sh_irradiance.h"

#include <cmath>
#include <cstring>

namespace owgpu {
namespace {

// Floats of a level that holds what its size says; 0 for a level that is absent or
// shorter (it is never handed to the look-ups).
int64_t LevelFloats(int32_t width, int32_t height, const std::vector<float>& level) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t n = int64_t{width} * height * 3;
    return static_cast<int64_t>(level.size()) >= n ? n : 0;
}

bool UploadLevels(GpuRenderContext& c, const EnvImage& image) {
    const int32_t widths[3] = {image.width0, image.width1, image.width2};
    const int32_t heights[3] = {image.height0, image.height1, image.height2};
    const std::vector<float>* levels[3] = {&image.level0, &image.level1, &image.level2};
    for (int l = 0; l < 3; ++l) {
        const int64_t n = LevelFloats(widths[l], heights[l], *levels[l]);
        if (n == 0) continue;
        if (GrowDevice(c.envLevels[l], c.envCapacity[l], n, sizeof(float)) != cudaSuccess ||
            cudaMemcpy(c.envLevels[l], levels[l]->data(), static_cast<size_t>(n) * sizeof(float),
                       cudaMemcpyHostToDevice) != cudaSuccess) {
            (void)cudaGetLastError();
            return false;
        }
    }
    return true;
}

float3 Times(float3 v, float s) { return make_float3(v.x * s, v.y * s, v.z * s); }

}  // namespace

void UploadEnvironment(GpuRenderContext& c, const FrameParams& frame, const RenderSettings& settings) {
    const EnvImage* image = frame.envImage;
    if (image == nullptr || image->width0 < 1) return;
    // Generation 0 marks an image that was never published: it is always sent.
    if (c.envGeneration == 0 || c.envGeneration != image->generation) {
        c.envGeneration = 0;
        if (!UploadLevels(c, *image)) return;  // the procedural sky lights this frame
        c.envGeneration = image->generation;
    }

    owfinish::FinishEnv& env = c.finish.env;
    const int32_t widths[3] = {image->width0, image->width1, image->width2};
    const int32_t heights[3] = {image->height0, image->height1, image->height2};
    const std::vector<float>* levels[3] = {&image->level0, &image->level1, &image->level2};
    env.present = 1;
    for (int l = 0; l < 3; ++l) {
        env.width[l] = widths[l];
        env.height[l] = heights[l];
        env.level[l] = LevelFloats(widths[l], heights[l], *levels[l]) > 0 ? c.envLevels[l] : nullptr;
    }
    env.rotCos = std::cos(frame.envRotation);
    env.rotSin = std::sin(frame.envRotation);
    env.mul = frame.envMul;
    env.showBehind = settings.envBg;
    const bool sunFree = frame.envSun == 1 && image->sunFound != 0;
    std::memcpy(env.sh, sunFree ? image->shNoSun : image->shFull, sizeof env.sh);

    ViewDev& v = c.view;
    if (frame.envSun == 1) {
        v.sunColour = image->sunFound != 0 ? make_float3(image->sunColour[0] * frame.envMul,
                                                         image->sunColour[1] * frame.envMul,
                                                         image->sunColour[2] * frame.envMul)
                                           : make_float3(0.0f, 0.0f, 0.0f);
    } else if (frame.envSun == 2) {
        v.sunColour = make_float3(0.0f, 0.0f, 0.0f);
    }
    v.skyAmbient = Times(EvalShIrradiance(env, make_float3(0.0f, 0.0f, 1.0f)), 0.75f * settings.giStrength);
    v.groundAmbient = Times(EvalShIrradiance(env, make_float3(0.0f, 0.0f, -1.0f)), 0.75f * settings.groundBounce);
}

}  // namespace owgpu
