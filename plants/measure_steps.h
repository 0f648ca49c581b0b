// The host-free steps of a measuring pass over the target triangles: surface
// area, dropping samples on water, thinning to the point limit, surface classes,
// and the word hash that tells when the targets changed.
#pragma once

#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <span>
#include <vector>

// City material id (as the host shows it) of water surfaces.
inline constexpr uint32_t kWaterMaterialId = 41;

// Sum of the triangles' areas (9 floats each), in squared scene units.
double SoupArea(std::span<const float> triangles);

// Keeps the samples whose triangle has no id or an id other than water; answers
// how many were dropped.
uint64_t DropWaterSamples(std::vector<wh::Sample>& samples, std::span<const uint32_t> ids);

// Above maxPoints samples, keeps every step-th (step = count / maxPoints) until
// maxPoints are taken, each standing for step times its area.
void ThinSamples(std::vector<wh::Sample>& samples, int maxPoints);

struct KeptSamples {
  uint64_t scattered = 0;     // samples the scatter made
  uint64_t waterDropped = 0;  // of those, on water
};

// ScatterSurfaceSamples, DropWaterSamples and ThinSamples in a row, with the same
// samples as the result, but never holding more than maxPoints of them: the count is
// taken first, and only the samples that thinning keeps are made.
KeptSamples ScatterKeptSamples(std::span<const float> triangles, std::span<const uint32_t> ids, float unitsPerMetre,
                               float density, float minArea, int maxPoints, std::vector<wh::Sample>& samples);

// The display class (0..7) of a sample from its triangle's city material id.
uint8_t SurfaceClassOf(uint32_t materialId);

// 64-bit FNV-1a over 32-bit words: each word is XORed in whole, then multiplied.
struct WordHash {
  uint64_t h = 0xCBF29CE484222325ull;
  void Add(uint32_t word) { h = (h ^ word) * 0x100000001B3ull; }
  void AddFloat(float f);
};
