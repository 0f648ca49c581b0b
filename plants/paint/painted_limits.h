// What a plant object builds and holds at most: the limits its scene-file
// chunk loads back, and the leaves one painted vine may ask for.
#pragma once

#include "growth/generator/brush.h"
#include "growth/generator/stroke_point.h"

#include <cstddef>
#include <vector>

// The scene-file chunk loads this many painted items, and points per item.
inline constexpr std::size_t kMaxPaintedItems = 50000000;
inline constexpr std::size_t kMaxStrokePoints = 10000000;

// A painted vine asking for more leaves than this builds nothing. The rollouts'
// ranges give at most 800 leaves per metre (80 per metre x a leaf factor of 10):
// this is a 25 km vine at that density, and twice the one leaf per segment of
// the longest path the chunk loads.
inline constexpr double kMaxVineLeaves = 20000000.0;

// The leaves the vine builder makes along the path, counted as it counts them
// (at least one per segment it builds), in double so that nothing overflows.
double VineLeafCount(const wh::Brush& brush, const std::vector<wh::StrokePoint>& path, float unitsPerMetre,
                     float leafFactor);

// The most anchors SampleVineAnchors places along the path: they are at least
// 0.6 spacing apart, so 1 + the path's length / (0.6 spacing), in double.
double VineAnchorBound(const wh::Brush& brush, const std::vector<wh::StrokePoint>& path, float unitsPerMetre,
                       float densityFactor);
