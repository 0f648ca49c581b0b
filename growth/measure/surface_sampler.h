// Deterministic scatter of surface samples over a triangle soup at a given density.
#pragma once

#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <span>
#include <vector>

namespace wh {

// A triangle never gets more samples than this, however large it or the density is.
inline constexpr int32_t kMaxSamplesPerTriangle = 1 << 24;

// Samples for `expected` (area times density) on a triangle hashed to h: the integer
// part, plus one with the probability of the fraction, limited to +-kMaxSamplesPerTriangle;
// NaN gives 0. The caller turns 0 into 1 and makes nothing of a negative count.
int32_t SurfaceSampleCount(float expected, uint32_t h);

// Clears samples, then scatters about `density` samples per square metre over every
// triangle of the soup (9 floats per triangle, scene units) whose area is at least
// minArea square metres; each such triangle gets at least one sample. Each sample's
// weight is the area in square metres it stands for. unitsPerMetre: scene units per
// metre. The same input always gives the same samples in the same order.
void ScatterSurfaceSamples(std::span<const float> triangles, float unitsPerMetre, float density,
                           std::vector<Sample>& samples, float minArea);

}  // namespace wh
