/*
 * Answers whether a point lies within a reach of any target triangle by its exact distance. The
 * constructor trims the soup to whole triangles, takes the bounds of its finite values and builds
 * the growth engine's bounding-volume hierarchy. Within walks the hierarchy depth first, pruning
 * boxes farther than the reach, and tests a leaf's triangles through order_. Without the hierarchy
 * it tries every triangle.
 */
#include "apps/origin/target_distance.h"

#include "growth/bvh/triangle_bvh.h"

#include <algorithm>
#include <cmath>

namespace wh::app {
namespace {

using D3 = std::array<double, 3>;

D3 Corner(const float* c) { return {c[0], c[1], c[2]}; }
D3 Minus(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 Cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// t is the nearest point's place along the segment, clamped to its ends; a segment of no length
// measures from a.
double SegmentDistance2(const D3& p, const D3& a, const D3& b) {
  const D3 ab = Minus(b, a), ap = Minus(p, a);
  const double length2 = Dot(ab, ab);
  const double t = length2 > 0.0 ? std::clamp(Dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
  const D3 off = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
  return Dot(off, off);
}

// Squared distance to the box, counting zero on any axis where p lies between its sides.
double BoxDistance2(const whbvh::BNode& node, const D3& p) {
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = std::max({static_cast<double>(node.min[k]) - p[k], 0.0, p[k] - static_cast<double>(node.max[k])});
    d2 += d * d;
  }
  return d2;
}

}  // namespace

double TriangleDistance2(const D3& p, const float* a, const float* b, const float* c) {
  const D3 A = Corner(a), B = Corner(b), C = Corner(c);
  // n is the face's normal, its length twice the area; n2 is zero for a triangle without area.
  const D3 n = Cross(Minus(B, A), Minus(C, A));
  const double n2 = Dot(n, n);
  // Over the face when p lies on the inner side of every edge: its distance to the plane.
  if (n2 > 0.0 && Dot(Cross(Minus(B, A), Minus(p, A)), n) >= 0.0 && Dot(Cross(Minus(C, B), Minus(p, B)), n) >= 0.0 &&
      Dot(Cross(Minus(A, C), Minus(p, C)), n) >= 0.0) {
    // h / |n| is the signed height over the plane; h² / n2 gives its square without a root.
    const double h = Dot(Minus(p, A), n);
    return h * h / n2;
  }
  // Outside the face, or without area, the nearest point lies on an edge.
  return std::min({SegmentDistance2(p, A, B), SegmentDistance2(p, B, C), SegmentDistance2(p, C, A)});
}

TargetDistance::TargetDistance(std::span<const float> triangles, double reach)
    : triangles_(triangles.first(triangles.size() / 9 * 9)), reach2_(reach * reach) {
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    const double v = triangles_[i];
    if (!std::isfinite(v)) continue;
    lo_[i % 3] = lo_[i % 3] <= hi_[i % 3] ? std::min(lo_[i % 3], v) : v;
    hi_[i % 3] = std::max(hi_[i % 3], v);
  }
  // If the build fails, nodes_ is left empty and Within tries every triangle.
  if (!whbvh::BvhBuild(triangles_, nodes_, order_)) nodes_.clear();
}

bool TargetDistance::WithinTriangle(const D3& p, std::size_t triangle) const {
  const float* t = &triangles_[9 * triangle];
  return TriangleDistance2(p, t, t + 3, t + 6) <= reach2_;
}

bool TargetDistance::Within(const D3& p) const {
  if (nodes_.empty()) {
    for (std::size_t t = 0; t < triangles_.size() / 9; ++t)
      if (WithinTriangle(p, t)) return true;
    return false;
  }
  // Depth first; a tree has at most kMaxBvhDepth levels, so the stack holds at most
  // one more node than that.
  int32_t stack[whbvh::kMaxBvhDepth + 1];
  int size = 0;
  // The root is node 0.
  stack[size++] = 0;
  while (size > 0) {
    const whbvh::BNode& node = nodes_[static_cast<std::size_t>(stack[--size])];
    // Written as !(… <= …), so a distance that is not a number prunes the box.
    if (!(BoxDistance2(node, p) <= reach2_)) continue;
    // A node with no triangles is inner, its children stored side by side at left and left + 1.
    if (node.count == 0) {
      stack[size++] = node.left;
      stack[size++] = node.left + 1;
      continue;
    }
    // A leaf's triangles are order_[left] through order_[left + count - 1].
    for (int32_t slot = node.left; slot < node.left + node.count; ++slot)
      if (WithinTriangle(p, static_cast<std::size_t>(order_[static_cast<std::size_t>(slot)]))) return true;
  }
  return false;
}

}  // namespace wh::app
