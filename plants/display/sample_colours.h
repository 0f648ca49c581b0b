// Colours of the measured surface samples in the viewport, one mode per value
// of the object's `show` parameter.
#pragma once

#include "growth/measure/measure_records.h"

#include <cstdint>

// `show` values.
inline constexpr int kShowNothing = 0;
inline constexpr int kShowSkyView = 1;
inline constexpr int kShowRain = 2;
inline constexpr int kShowSun = 3;
inline constexpr int kShowStreaks = 4;
inline constexpr int kShowSheltered = 5;
inline constexpr int kShowAgingPreview = 6;

struct SampleRgb {
  float r, g, b;
};

// The colour of a sample for a `show` value (anything but 1 to 5 gives the
// aging preview at `years`, from the sample's surface class), before shading.
SampleRgb SampleColour(int show, const wh::Fields& f, uint8_t surfaceClass, float years);

// The packed viewport colour: the sample colour shaded by its normal's slope.
uint32_t ShadedSampleColour(int show, const wh::Fields& f, uint8_t surfaceClass, float years, float normalZ);
