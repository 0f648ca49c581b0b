// One surface point, shared by the host code and the measuring kernel (uploaded as is).
// Plain so that nvcc compiles it for the device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wh {

struct Sample {
    float position[3];  // scene units, world space
    float normal[3];    // unit surface normal
    int32_t triangle;   // index of the triangle in the soup the sample was made from
    float weight;       // surface sampler: square metres the sample stands for;
                        // per-vertex sampler: the vertex's crease value
};

static_assert(sizeof(Sample) == 32, "Sample is uploaded to the device as is");
static_assert(offsetof(Sample, position) == 0);
static_assert(offsetof(Sample, normal) == 12);
static_assert(offsetof(Sample, triangle) == 24);
static_assert(offsetof(Sample, weight) == 28);

}  // namespace wh
