// Whether a point lies within a reach of the targets, by its true distance to their
// nearest triangle: over a bounding-volume hierarchy of the triangles, so that a query
// visits the few near it however many there are. The hierarchy is the growth engine's,
// built on the worker pool (at its peak about 75 bytes a triangle besides the triangles
// themselves); it holds indices into the triangles, which must outlive it.
#pragma once

#include "growth/bvh/bnode.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wh::app {

class TargetDistance {
public:
  // Over a triangle soup (9 floats a triangle); `reach` in its units.
  TargetDistance(std::span<const float> triangles, double reach);

  // Whether p lies within the reach of some triangle (a point that is not a number
  // does not).
  bool Within(const std::array<double, 3>& p) const;

  // The bounds of the triangles; lo above hi when there are none.
  const std::array<double, 3>& Low() const { return lo_; }
  const std::array<double, 3>& High() const { return hi_; }

private:
  bool WithinTriangle(const std::array<double, 3>& p, std::size_t triangle) const;

  std::span<const float> triangles_;
  double reach2_ = 0.0;
  std::array<double, 3> lo_{1.0, 1.0, 1.0}, hi_{-1.0, -1.0, -1.0};
  std::vector<whbvh::BNode> nodes_;  // empty where the hierarchy could not be built: every triangle is tried
  std::vector<int32_t> order_;
};

// The squared distance from p to the triangle a, b, c; a triangle without area is
// measured as its edges.
double TriangleDistance2(const std::array<double, 3>& p, const float* a, const float* b, const float* c);

}  // namespace wh::app
