// The checks of what a plant object builds and holds at most. Free of the object, so
// that whatever reads its scene-file chunk can use them.
#include "plants/paint/painted_limits.h"

#include <algorithm>
#include <cmath>

namespace {

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool UsableNumbers(const PaintedItem& item) {
  if (!(item.unitsPerMetre > 0.0f) || !std::isfinite(item.unitsPerMetre)) return false;
  if (!std::isfinite(item.scale) || !std::isfinite(item.density)) return false;
  if (!Finite3(item.position) || !Finite3(item.normal)) return false;
  for (const wh::StrokePoint& p : item.points)
    if (!Finite3(p.position) || !Finite3(p.normal)) return false;
  return true;
}

// Length of path segment i (from point i - 1), metres, in double.
double SegmentMetres(const std::vector<wh::StrokePoint>& path, std::size_t i, float unitsPerMetre) {
  double d2 = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double d = static_cast<double>(path[i].position[c]) - path[i - 1].position[c];
    d2 += d * d;
  }
  return std::sqrt(d2) / static_cast<double>(unitsPerMetre);
}

}  // namespace

bool CanBuild(const PaintedItem& item, const wh::Brush& snapshot) {
  return UsableNumbers(item) &&
         (!item.isStroke || VineLeafCount(snapshot, item.points, item.unitsPerMetre, item.density) <= kMaxVineLeaves);
}

bool CanEverBuild(const PaintedItem& item, const std::vector<wh::Brush>& snapshots) {
  if (item.snapshot < 0 || static_cast<std::size_t>(item.snapshot) >= snapshots.size()) return UsableNumbers(item);
  return CanBuild(item, snapshots[static_cast<std::size_t>(item.snapshot)]);
}

double VineLeafCount(const wh::Brush& brush, const std::vector<wh::StrokePoint>& path, float unitsPerMetre,
                     float leafFactor) {
  double leaves = 0.0;
  const double perMetre = static_cast<double>(brush.density) * static_cast<double>(leafFactor);
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double len = SegmentMetres(path, i, unitsPerMetre);
    if (!(len >= 1e-6)) continue;  // the builder skips such a segment
    const double count = len * perMetre;
    leaves += count >= 1.0 ? std::floor(count) : 1.0;
  }
  return leaves;
}

double VineAnchorBound(const wh::Brush& brush, const std::vector<wh::StrokePoint>& path, float unitsPerMetre,
                       float densityFactor) {
  // The sampler's spacing, in its own float arithmetic; one that is not a number
  // places only the fallback anchor.
  const float spacing = 1.0f / std::max(densityFactor * brush.density, 0.01f);
  if (std::isnan(spacing)) return 1.0;
  double length = 0.0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double len = SegmentMetres(path, i, unitsPerMetre);
    if (std::isfinite(len)) length += len;
  }
  return 1.0 + length / (0.6 * static_cast<double>(spacing));
}

