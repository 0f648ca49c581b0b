// The host-free steps that turn target triangles into the samples a measuring
// pass measures: the soup's area, and the scatter with the samples on water
// dropped and the rest thinned to the point limit. The plant object and the
// command-line growth job both sample through them, so that they sample alike.
#pragma once

#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <span>
#include <vector>

namespace wh {

// City material id (as the host shows it) of water surfaces.
inline constexpr uint32_t kWaterMaterialId = 41;

// Sum of the triangles' areas (9 floats each), in squared scene units.
double SoupArea(std::span<const float> triangles);

// Keeps the samples whose triangle has no id or an id other than water; answers
// how many were dropped.
uint64_t DropWaterSamples(std::vector<Sample>& samples, std::span<const uint32_t> ids);

// Above maxPoints samples, keeps every step-th (step = count / maxPoints) until
// maxPoints are taken, each standing for step times its area.
void ThinSamples(std::vector<Sample>& samples, int maxPoints);

struct KeptSamples {
    uint64_t scattered = 0;     // samples the scatter made
    uint64_t waterDropped = 0;  // of those, on water
};

// ScatterSurfaceSamples, DropWaterSamples and ThinSamples in a row, with the same
// samples as the result, but never holding more than maxPoints of them: the count is
// taken first, and only the samples that thinning keeps are made.
KeptSamples ScatterKeptSamples(std::span<const float> triangles, std::span<const uint32_t> ids, float unitsPerMetre,
                               float density, float minArea, int maxPoints, std::vector<Sample>& samples);

}  // namespace wh
