// The camera record shared by the GPU engine's host code and its kernels.
#pragma once

#include "common/vec_math.h"

#include <cstddef>
#include <cstdint>

namespace owgpu {

struct Camera {
    wh::Vec3 origin{0.0f, 0.0f, 0.0f};
    wh::Vec3 right{1.0f, 0.0f, 0.0f};
    wh::Vec3 up{0.0f, 1.0f, 0.0f};
    wh::Vec3 forward{0.0f, 0.0f, 1.0f};  // the view looks along minus forward
    float fov = 0.9f;                    // horizontal field of view, radians
    int32_t ortho = 0;
    float orthoWidth = 1000.0f;  // width of an orthographic view, scene units
};
static_assert(sizeof(Camera) == 60);
static_assert(offsetof(Camera, forward) == 36 && offsetof(Camera, fov) == 48 && offsetof(Camera, orthoWidth) == 56);

}  // namespace owgpu
