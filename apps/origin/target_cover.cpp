/*
 * Gives a coarse, conservative answer to whether a point is far from every target triangle, from a
 * plan-view grid and the targets' height span. The constructor takes the bounds of all finite
 * triangles and sizes cells to at least the reach. It adds each triangle's widened plan bounds to
 * a two-dimensional difference array, then sums it into a near flag per cell. Far rejects a point
 * outside the widened height span or off the grid, then reads its cell's flag.
 */
#include "apps/origin/target_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wh::app {
namespace {

// 1025 x 1025 int32 differences, about 4 MB.
constexpr int kMostCells = 1024;  // a side: 4 MB of differences at most

// A triangle with any corner not finite is left out of both the bounds and the grid.
bool Finite9(const float* t) {
  return std::all_of(t, t + 9, [](float v) { return std::isfinite(v); });
}

}  // namespace

TargetCover::TargetCover(std::span<const float> triangles, double reach) : reach_(reach) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  std::array<double, 3> lo = {kHuge, kHuge, kHuge}, hi = {-kHuge, -kHuge, -kHuge};
  // A trailing run of fewer than 9 floats is not a triangle and is skipped.
  for (size_t t = 0; t + 9 <= triangles.size(); t += 9) {
    if (!Finite9(&triangles[t])) continue;
    for (size_t k = 0; k < 9; ++k) {
      lo[k % 3] = std::min(lo[k % 3], static_cast<double>(triangles[t + k]));
      hi[k % 3] = std::max(hi[k % 3], static_cast<double>(triangles[t + k]));
    }
  }
  // With no finite triangle, or a reach negative or not a number, the fields keep zHigh_ below
  // zLow_, so every point is far.
  if (!(lo[0] <= hi[0]) || !(reach >= 0.0)) return;
  zLow_ = lo[2] - reach;
  zHigh_ = hi[2] + reach;
  x0_ = lo[0] - reach;
  y0_ = lo[1] - reach;
  const double width = hi[0] - lo[0] + 2.0 * reach, depth = hi[1] - lo[1] + 2.0 * reach;
  // At least the reach, and wide enough that each side fits in 1024 cells; 1e-30 keeps it above
  // zero when the reach and extent are both zero. Extents 4094 wide at reach 1 give width 4096 and
  // cells of 4.
  cell_ = std::max({reach, width / kMostCells, depth / kMostCells, 1e-30});
  nx_ = std::clamp(static_cast<int>(std::ceil(width / cell_)), 1, kMostCells);
  ny_ = std::clamp(static_cast<int>(std::ceil(depth / cell_)), 1, kMostCells);

  // +1 where a triangle's widened bounds begin, -1 past where they end, on both axes:
  // summed along rows, then columns, a cell counts the bounds it lies in.
  const auto row = static_cast<size_t>(nx_) + 1;
  std::vector<int32_t> sum(row * (static_cast<size_t>(ny_) + 1), 0);
  auto index = [this](double at, double from, int cells) {
    return static_cast<size_t>(std::clamp(std::floor((at - from) / cell_), 0.0, static_cast<double>(cells - 1)));
  };
  for (size_t t = 0; t + 9 <= triangles.size(); t += 9) {
    const float* c = &triangles[t];
    if (!Finite9(c)) continue;
    const size_t i0 = index(std::min({c[0], c[3], c[6]}) - reach, x0_, nx_);
    // The +1 marks one past the last cell covered; rows hold nx_ + 1 entries, so it stays in
    // range.
    const size_t i1 = index(std::max({c[0], c[3], c[6]}) + reach, x0_, nx_) + 1;
    const size_t j0 = index(std::min({c[1], c[4], c[7]}) - reach, y0_, ny_);
    const size_t j1 = index(std::max({c[1], c[4], c[7]}) + reach, y0_, ny_) + 1;
    // The four corners of a rectangle in a difference array: after both sums, only cells inside it
    // gain one.
    ++sum[j0 * row + i0];
    --sum[j0 * row + i1];
    --sum[j1 * row + i0];
    ++sum[j1 * row + i1];
  }
  near_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(ny_), 0);
  for (size_t j = 0; j < static_cast<size_t>(ny_); ++j) {
    // The sum along a row also runs through its extra column.
    for (size_t i = 1; i < row; ++i) sum[j * row + i] += sum[j * row + i - 1];
    for (size_t i = 0; i < static_cast<size_t>(nx_); ++i) {
      // Then down the columns; a cell with any triangle's bounds over it ends above zero.
      if (j > 0) sum[j * row + i] += sum[(j - 1) * row + i];
      near_[j * static_cast<size_t>(nx_) + i] = sum[j * row + i] > 0;
    }
  }
}

bool TargetCover::Far(const std::array<double, 3>& p) const {
  // Comparisons with a number that is not one are false, so such a point is far.
  if (!(p[2] >= zLow_ && p[2] <= zHigh_)) return true;  // also a point that is not a number
  const double i = std::floor((p[0] - x0_) / cell_), j = std::floor((p[1] - y0_) / cell_);
  if (!(i >= 0.0 && i < nx_ && j >= 0.0 && j < ny_)) return true;
  return near_[static_cast<size_t>(j) * static_cast<size_t>(nx_) + static_cast<size_t>(i)] == 0;
}

}  // namespace wh::app
