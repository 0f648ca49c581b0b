// The lightning records handed to the GPU: glowing bolt segments and in-cloud flash
// lights. The tornado product delivers the same two layouts, which the render job
// carries unchanged.
#pragma once

#include "common/vec_math.h"

#include <cstddef>

namespace owgpu {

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
