// Deterministic scatter of surface samples over a triangle soup at a given density.
#pragma once

#include "common/vec_math.h"
#include "growth/measure/surface_sample.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wh {

// A triangle never gets more samples than this, however large it or the density is.
inline constexpr int32_t kMaxSamplesPerTriangle = 1 << 24;

// Samples for `expected` (area times density) on a triangle hashed to h: the integer
// part, plus one with the probability of the fraction, limited to +-kMaxSamplesPerTriangle;
// NaN gives 0. The caller turns 0 into 1 and makes nothing of a negative count.
int32_t SurfaceSampleCount(double expected, uint32_t h);

// How the scatter samples one triangle: how many samples, the area each stands for,
// and what places them.
struct TriangleSampling {
    int32_t count = 0;
    float weight = 0.0f;  // square metres per sample
    uint32_t hash = 0;
    Vec3 corner, edge1, edge2, normal;
};

// The sampling of triangle i of the soup (9 floats per triangle, scene units); false
// when it gets no sample: degenerate, an area that is not a finite float (in square
// metres) or below minArea, or a negative density.
bool SampleTriangle(std::span<const float> triangles, size_t i, float unitsPerMetre, float density, float minArea,
                    TriangleSampling& out);

// Sample k (0 <= k < count) of triangle i, sampled as `t`.
Sample TriangleSample(const TriangleSampling& t, size_t i, int32_t k);

// Clears samples, then scatters about `density` samples per square metre over every
// triangle of the soup (9 floats per triangle, scene units) whose area is at least
// minArea square metres; each such triangle gets at least one sample. Each sample's
// weight is the area in square metres it stands for. unitsPerMetre: scene units per
// metre. The same input always gives the same samples in the same order.
void ScatterSurfaceSamples(std::span<const float> triangles, float unitsPerMetre, float density,
                           std::vector<Sample>& samples, float minArea);

}  // namespace wh
