// The lightning records handed to the GPU: glowing bolt segments and in-cloud flash
// lights. The tornado product delivers the same two layouts, which the render job
// carries unchanged.
#pragma once

#include "common/vec_math.h"

#include <cstddef>
#include <cstdint>

namespace owgpu {

// The most of each that one frame draws on the GPU.
inline constexpr int32_t kMaxBoltSegments = 4096;  // 32 bytes each on the device
inline constexpr int32_t kMaxFlashLights = 128;    // 16 bytes each

// Begin uploads a segment as (a, radius), (b, brightness).
struct BoltSegment {
    wh::Vec3 a;
    wh::Vec3 b;
    float radius = 0.0f;
    float brightness = 0.0f;
};
static_assert(sizeof(BoltSegment) == 32, "bolt segments are 32-byte records on both sides");
static_assert(offsetof(BoltSegment, b) == 12 && offsetof(BoltSegment, radius) == 24);

struct FlashLight {
    wh::Vec3 position;  // world
    float intensity = 0.0f;
};
static_assert(sizeof(FlashLight) == 16, "flash lights are 16-byte records on both sides");

}  // namespace owgpu
