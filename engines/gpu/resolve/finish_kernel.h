// The display finish on the device: each pixel's mean colour through the same
// FinishPixel as the host finish, along the pixel's centre ray, as blue, green, red
// and 255.
#pragma once

#include "common/host_device.h"
#include "engines/finish/finish.h"
#include "engines/records/finish_const.h"
#include "engines/records/gpu_camera.h"
#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

// A display value as a byte: clamped to 0..1 and rounded; a value not above 0, NaN
// included, is 0 (converting NaN to an integer is undefined).
WH_HD inline unsigned char DisplayByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<unsigned char>(static_cast<int>(255.0f * v + 0.5f));
}

// The finished pixel as blue, green, red and an opaque alpha.
WH_HD inline uchar4 WindowPixel(const owfinish::Rgba& c) {
    return make_uchar4(DisplayByte(c.b), DisplayByte(c.g), DisplayByte(c.r), 255);
}

// Launches FinishKernel over width x height pixels in blocks of 16 x 8; launch errors
// are left for cudaGetLastError.
void LaunchFinishKernel(const owfinish::FinishConst& finish, const Camera& camera, float tanHalfFov, float aspect,
                        float halfOrthoWidth, int32_t width, int32_t height, const float4* accumulation,
                        float invSamples, uchar4* image);

}  // namespace owgpu
