// Painted items on a plant object in a small scene, and checks shared by the
// painting tests.
#pragma once

#include "../plant_scene.h"

#include "common/hash.h"
#include "growth/generator/brush.h"
#include "plants/paint/paint_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace paint_test {

// Helpers for the painting tests. Plant and Stroke build PaintedItem values by hand, Slice cuts a
// triangle range out of a mesh, and SameMesh, SameItem and SameItems compare with exact equality.
// ExpectStartsFitItems uses them together: it regenerates each item on its own and matches the
// result against that item's slice of the object's painted mesh.
inline constexpr int kWeeds = 2;
inline constexpr int kIvy = 6;

// Builds a single placed item. Every field except snapshot, x, y and seed keeps its PaintedItem
// default.
inline PaintedItem Plant(int32_t snapshot, float x, float y, uint32_t seed) {
  PaintedItem item;
  item.snapshot = snapshot;
  item.position[0] = x;
  item.position[1] = y;
  item.seed = seed;
  return item;
}

struct XYZ {
  float x, y, z;
};

inline PaintedItem Stroke(int32_t snapshot, const std::vector<XYZ>& points, uint32_t seed) {
  PaintedItem item;
  item.snapshot = snapshot;
  item.isStroke = 1;
  item.seed = seed;
  for (const XYZ& p : points) {
    wh::StrokePoint sp;
    sp.position[0] = p.x, sp.position[1] = p.y, sp.position[2] = p.z;
    // Only the normal's z is set to 1; x and y keep the StrokePoint defaults.
    sp.normal[2] = 1.0f;
    item.points.push_back(sp);
  }
  return item;
}

// Triangles [begin, end) of a mesh, all three arrays.
inline wh::PlantMesh Slice(const wh::PlantMesh& m, std::size_t begin, std::size_t end) {
  wh::PlantMesh out;
  // Positions hold 9 floats per triangle and colours hold 3, so triangles [2, 4) take positions 18
  // to 35 and colours 6 to 11. The caller must keep begin at or below end, and end at or below the
  // triangle count.
  out.positions.assign(m.positions.begin() + 9 * begin, m.positions.begin() + 9 * end);
  out.colours.assign(m.colours.begin() + 3 * begin, m.colours.begin() + 3 * end);
  out.parts.assign(m.parts.begin() + begin, m.parts.begin() + end);
  return out;
}

inline bool SameMesh(const wh::PlantMesh& a, const wh::PlantMesh& b) {
  return a.positions == b.positions && a.colours == b.colours && a.parts == b.parts;
}

// The starts invariant: one start per item plus the total, each item's range
// holding exactly the triangles the item builds, and nothing for the items past
// the budget (the last ones).
inline void ExpectStartsFitItems(const WildholdObj& obj) {
  const std::size_t n = obj.paintedItems.size();
  // These ASSERTs return from this helper only; the calling test goes on.
  ASSERT_EQ(obj.paintedStarts.size(), n + 1);
  ASSERT_EQ(obj.paintedStarts.back(), static_cast<int32_t>(obj.paintedMesh.TriangleCount()));
  ASSERT_LE(obj.paintedOverBudget, n);
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_LE(obj.paintedStarts[k], obj.paintedStarts[k + 1]);
    wh::PlantMesh own;
    // Items past the budget leave own empty. With 5 items and 2 over budget, items 3 and 4 must
    // have empty ranges. The ASSERT_LE above keeps n - paintedOverBudget from wrapping.
    if (k < n - obj.paintedOverBudget) obj.RegenerateItem(obj.paintedItems[k], own);
    EXPECT_TRUE(SameMesh(own, Slice(obj.paintedMesh, static_cast<std::size_t>(obj.paintedStarts[k]),
                                    static_cast<std::size_t>(obj.paintedStarts[k + 1]))))
        << "item " << k;
  }
}

inline bool SameItem(const PaintedItem& a, const PaintedItem& b) {
  if (a.points.size() != b.points.size()) return false;
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    const wh::StrokePoint &p = a.points[i], &q = b.points[i];
    if (!std::equal(p.position, p.position + 3, q.position) || !std::equal(p.normal, p.normal + 3, q.normal))
      return false;
  }
  return a.snapshot == b.snapshot && a.isStroke == b.isStroke && a.scale == b.scale && a.density == b.density &&
         a.unitsPerMetre == b.unitsPerMetre && a.seed == b.seed &&
         std::equal(a.position, a.position + 3, b.position) && std::equal(a.normal, a.normal + 3, b.normal);
}

inline bool SameItems(const std::vector<PaintedItem>& a, const std::vector<PaintedItem>& b) {
  // The four-iterator form returns false for vectors of different lengths instead of reading past
  // the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameItem);
}

}  // namespace paint_test
