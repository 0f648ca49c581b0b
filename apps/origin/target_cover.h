// Where the targets lie, coarsely, for telling a point far from every one of them:
// the cells of a plan-view grid over the targets that lie within a reach of some
// triangle's bounds, and the heights the targets span. A point within the reach of a
// triangle's bounds is never taken for far; one up to a cell beyond it may pass for
// near. Built in one pass over the triangles, whatever their sizes (each adds its
// bounds to a grid of differences, summed once), in at most 1024 x 1024 cells.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wh::app {

class TargetCover {
public:
  // Over a triangle soup (9 floats a triangle); `reach` in its units.
  TargetCover(std::span<const float> triangles, double reach);

  // Whether p lies farther than the reach from the bounds of every triangle (or is not
  // a number).
  bool Far(const std::array<double, 3>& p) const;

private:
  double reach_ = 0.0;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  double zLow_ = 0.0, zHigh_ = -1.0;  // no triangle: every point is far
  int nx_ = 0, ny_ = 0;
  std::vector<uint8_t> near_;  // ny_ rows of nx_ cells
};

}  // namespace wh::app
