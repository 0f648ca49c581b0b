// What a plant object builds and holds at most: the limits its scene-file
// chunk loads back, and the leaves one painted vine may ask for.
#pragma once

#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"
#include "growth/generator/stroke_point.h"
#include "plants/paint/painted_item.h"

#include <cstddef>
#include <cstdint>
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

// Whether the item's numbers let it be built with `snapshot` without faults or an
// unbounded mesh: finite, a positive unit scale and, for a vine, no more leaves
// than kMaxVineLeaves. Scene files and scripts can hold any value.
bool CanBuild(const PaintedItem& item, const wh::Brush& snapshot);

// Whether the item may ever build among these snapshots: CanBuild with the one it
// names. One that names no snapshot of the list may yet build, once painting
// appends snapshots up to its index.
bool CanEverBuild(const PaintedItem& item, const std::vector<wh::Brush>& snapshots);

// Appends the triangles of one item to out: nothing when it names no snapshot of
// the list or cannot be built (CanBuild).
void BuildPaintedItem(const PaintedItem& item, const std::vector<wh::Brush>& snapshots, wh::PlantMesh& out);

// Builds items[first..] in order into mesh after what it holds, appending each
// item's first triangle to starts and the final count after the last. An item
// whose triangles would take the mesh past `budget`, and every item after it,
// builds nothing (an empty range) and counts in overBudget; while overBudget is
// above 0 on entry, no item is built.
void BuildPaintedItems(const std::vector<PaintedItem>& items, std::size_t first,
                       const std::vector<wh::Brush>& snapshots, std::size_t budget, wh::PlantMesh& mesh,
                       std::vector<int32_t>& starts, std::size_t& overBudget);
