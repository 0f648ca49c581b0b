// Host entries to the three denoise kernels, each one thread per pixel in blocks of
// 16 x 8. Every pointer is device memory of width x height float4; launch errors are
// left for cudaGetLastError.
#pragma once

#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

void LaunchDenoisePrep(const float4* accumulation, const float4* normalGuide, const float4* albedoGuide,
                       float invSamples, int32_t width, int32_t height, float4* colour, float4* meanNormal,
                       float4* meanAlbedo);

void LaunchDenoisePass(const float4* in, float4* out, const float4* meanNormal, const float4* meanAlbedo,
                       int32_t width, int32_t height, int32_t step, float sigma);

void LaunchDenoiseFinish(float4* colour, const float4* meanAlbedo, int32_t width, int32_t height);

}  // namespace owgpu
