// The brush list, snapshots and the painted mesh of a plant object: items are
// built in item order into one mesh, with the first triangle of every item
// kept, so that strokes append and the eraser copies what it leaves alone.
#include "growth/generator/plant_generator.h"
#include "growth/generator/vine_builder.h"
#include "plants/paint/painted_limits.h"
#include "plants/wildhold_obj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Whether the item's numbers let it be built without faults or an unbounded
// mesh: scene files and scripts can hold any value.
bool Buildable(const PaintedItem& item, const wh::Brush& snapshot) {
  if (!(item.unitsPerMetre > 0.0f) || !std::isfinite(item.unitsPerMetre)) return false;
  if (!std::isfinite(item.scale) || !std::isfinite(item.density)) return false;
  if (!Finite3(item.position) || !Finite3(item.normal)) return false;
  for (const wh::StrokePoint& p : item.points)
    if (!Finite3(p.position) || !Finite3(p.normal)) return false;
  return !item.isStroke || VineLeafCount(snapshot, item.points, item.unitsPerMetre, item.density) <= kMaxVineLeaves;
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

int32_t TriangleCountOf(const wh::PlantMesh& mesh) { return static_cast<int32_t>(mesh.TriangleCount()); }

}  // namespace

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

void WildholdObj::SyncBrushes() {
  const std::vector<wh::Brush>& builtIn = wh::BuiltInBrushes();
  while (brushes.size() < builtIn.size()) brushes.push_back(builtIn[brushes.size()]);
}

int WildholdObj::CurrentBrushIndex() {
  SyncBrushes();
  return std::clamp(paintSettings.brushIndex, 0, static_cast<int>(brushes.size()) - 1);
}

int WildholdObj::FindOrAddSnapshot(const wh::Brush& brush) {
  uint8_t wanted[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(brush, wanted);
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    if (snapshots[i].name != brush.name) continue;
    uint8_t held[wh::kBrushSettingBytes];
    wh::BrushSettingsToBytes(snapshots[i], held);
    if (std::memcmp(held, wanted, sizeof wanted) == 0) return static_cast<int>(i);
  }
  snapshots.push_back(brush);
  return static_cast<int>(snapshots.size() - 1);
}

void WildholdObj::RegenerateItem(const PaintedItem& item, wh::PlantMesh& out) const {
  if (item.snapshot < 0 || static_cast<std::size_t>(item.snapshot) >= snapshots.size()) return;
  const wh::Brush& s = snapshots[static_cast<std::size_t>(item.snapshot)];
  if (!Buildable(item, s)) return;
  if (item.isStroke)
    wh::BuildVineWithWind(s, item.points, item.seed, item.unitsPerMetre, item.scale, item.density, out);
  else
    wh::BuildPlant(s, item.position, item.normal, item.seed, item.unitsPerMetre, item.scale, out);
}

void WildholdObj::TouchPainted() {
  ++meshCounter;
  InvalidateMeshAndNotify();
}

void WildholdObj::RebuildPainted() {
  paintedMesh = wh::PlantMesh();
  paintedStarts.clear();
  paintedStarts.reserve(paintedItems.size() + 1);
  for (const PaintedItem& item : paintedItems) {
    paintedStarts.push_back(TriangleCountOf(paintedMesh));
    RegenerateItem(item, paintedMesh);
  }
  paintedStarts.push_back(TriangleCountOf(paintedMesh));
  TouchPainted();
}

void WildholdObj::RebuildPaintedFrom(std::size_t first) {
  const bool startsHold = first <= paintedItems.size() && paintedStarts.size() == first + 1 &&
                          paintedStarts.back() == TriangleCountOf(paintedMesh);
  if (!startsHold) {
    RebuildPainted();
    return;
  }
  paintedStarts.pop_back();
  for (std::size_t k = first; k < paintedItems.size(); ++k) {
    paintedStarts.push_back(TriangleCountOf(paintedMesh));
    RegenerateItem(paintedItems[k], paintedMesh);
  }
  paintedStarts.push_back(TriangleCountOf(paintedMesh));
  TouchPainted();
}
