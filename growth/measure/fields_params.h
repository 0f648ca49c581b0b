// The measuring kernel's arguments: the device scene and the by-value parameters.
#pragma once

#include "growth/bvh/bnode.h"
#include "growth/measure/measure_records.h"
#include "platform/cuda/runtime.h"

#include <cstddef>
#include <cstdint>

namespace wh {

inline constexpr int kMaxSunDirections = 16;
// Degrees to radians, as the sun path and the rain cone convert their angles.
inline constexpr float kDegToRad = 0.01745329f;

// Device pointers to the scene: nodes, triangles in slot order as corner A, edge B - A,
// edge C - A (w 0), and the z of each slot's unit face normal.
struct Dev {
    const whbvh::BNode* nodes;
    const float4* tri;
    const float* nz;
    float groundZ;  // the scene's minimum z
};

struct KParams {
    MeasureSettings settings;
    float unitsPerMetre;
    float eps;        // scene units: self-intersection offset
    float farT;       // scene units: reach of unbounded rays
    float groundZ;    // the scene's minimum z
    float sun[kMaxSunDirections][4];  // x, y, z, weight
    int32_t sunCount;
};
static_assert(offsetof(KParams, unitsPerMetre) == sizeof(MeasureSettings));
static_assert(offsetof(KParams, sun) == 68);
static_assert(sizeof(KParams) == 328, "KParams is passed to the device by value");

}  // namespace wh
