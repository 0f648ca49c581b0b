// Strokes into plants: the live preview while dragging, the commit into painted
// items at release, and the stroke a script paints.
#include "common/hash.h"
#include "growth/generator/plant_generator.h"
#include "growth/generator/vine_builder.h"
#include "plants/materials/plant_materials.h"
#include "plants/paint/items_restore.h"
#include "plants/paint/paint_mode.h"
#include "plants/paint/painted_limits.h"
#include "plants/wildhold_obj.h"
#include "platform/host/scene/inode.h"
#include "platform/host/undo/hold.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <new>

namespace {

bool IsVine(const wh::Brush& b) { return b.kind == static_cast<int32_t>(wh::BrushKind::Vine); }

// A dab's scale: the stroke's size varied per anchor.
float DabScale(const PaintSettings& ps, uint32_t id) {
  // The scale depends only on the anchor id, so the preview and the commit give each dab the same
  // scale. With size 1 and sizeVariation 0.25, u = 0 gives 0.75 and u = 1 gives 1.25.
  const float u = wh::Lowbias01(id ^ 0xA11CEu);
  return ps.size * (1.0f + ps.sizeVariation * (2.0f * u - 1.0f));
}

// Whether a stroke of these numbers stays within what the object's scene file
// loads back, and within what one vine may build.
bool VineFits(const wh::Brush& s, const std::vector<wh::StrokePoint>& path, float units, float leafFactor) {
  // The leaf count is compared in double, so a very long path cannot wrap the count before the
  // limit check.
  return path.size() <= kMaxStrokePoints && VineLeafCount(s, path, units, leafFactor) <= kMaxVineLeaves;
}
bool DabsFit(std::size_t items, const wh::Brush& s, const std::vector<wh::StrokePoint>& path, float units,
             float densityFactor) {
  // The sum is taken in double so it cannot overflow size_t. For example, 49,999,990 items plus a
  // bound of 11 anchors passes 50,000,000, so the stroke is refused.
  return static_cast<double>(items) + VineAnchorBound(s, path, units, densityFactor) <=
         static_cast<double>(kMaxPaintedItems);
}

PaintedItem Item(int32_t snapshot, uint8_t isStroke, float scale, float density, float units, uint32_t seed) {
  PaintedItem item;
  item.snapshot = snapshot;
  item.isStroke = isStroke;
  item.scale = scale;
  item.density = density;
  item.unitsPerMetre = units;
  item.seed = seed;
  return item;
}

PaintedItem PlantItem(int32_t snapshot, float scale, float density, float units, const wh::VineAnchor& a) {
  PaintedItem item = Item(snapshot, 0, scale, density, units, a.id);
  std::copy(a.position, a.position + 3, item.position);
  std::copy(a.normal, a.normal + 3, item.normal);
  return item;
}

PaintedItem StrokeItem(int32_t snapshot, float scale, float density, float units, uint32_t seed,
                       const std::vector<wh::StrokePoint>& points) {
  PaintedItem item = Item(snapshot, 1, scale, density, units, seed);
  item.points = points;
  return item;
}

}  // namespace

void WildholdPaintProc::UpdatePaintPreview() {
  // With no valid snapshot the preview is left unchanged.
  if (snapshotIndex < 0 || static_cast<std::size_t>(snapshotIndex) >= object->snapshots.size()) return;
  const wh::Brush& s = object->snapshots[static_cast<std::size_t>(snapshotIndex)];
  const PaintSettings& ps = object->paintSettings;
  const float u = strokeUnitsPerMetre;
  if (IsVine(s)) {
    // A vine is one mesh along the whole path, so it is rebuilt from scratch on every update. If
    // the path does not fit, the preview stays empty.
    strokeMesh = wh::PlantMesh();
    if (VineFits(s, strokePoints, u, ps.density))
      wh::BuildVine(s, strokePoints, strokeSeed, u, ps.size, ps.density, strokeMesh);
  } else if (DabsFit(object->paintedItems.size(), s, strokePoints, u, ps.density)) {
    // Sampling is deterministic in seed and path, so the first anchors of a
    // longer path are the ones already built: only the new ones are added.
    std::vector<wh::VineAnchor> anchors;
    wh::SampleVineAnchors(s, strokePoints, strokeSeed, u, ps.size, ps.density, anchors);
    // Starts at dabs.size(), so only anchors added since the last update are built into the mesh
    // that already holds the earlier ones.
    for (std::size_t i = dabs.size(); i < anchors.size(); ++i)
      wh::BuildPlant(s, anchors[i].position, anchors[i].normal, anchors[i].id, u, DabScale(ps, anchors[i].id),
                     strokeMesh);
    // If sampling returns fewer anchors than before, dabs keeps the larger set, so the next update
    // does not build the dabs already in the mesh a second time.
    if (anchors.size() >= dabs.size()) dabs = std::move(anchors);
  }
  object->SetStrokePreview(&strokeMesh);
}

void WildholdPaintProc::CommitStroke() {
  // first is the item count before the stroke, so the rebuild below builds only the items this
  // stroke adds.
  const std::size_t first = object->paintedItems.size();
  if (snapshotIndex >= 0 && static_cast<std::size_t>(snapshotIndex) < object->snapshots.size()) {
    const wh::Brush& s = object->snapshots[static_cast<std::size_t>(snapshotIndex)];
    const PaintSettings& ps = object->paintSettings;
    const float u = strokeUnitsPerMetre;
    if (IsVine(s)) {
      // A vine needs at least two points and becomes a single item that carries the whole path.
      if (strokePoints.size() >= 2 && strokePoints.size() <= kMaxStrokePoints && first < kMaxPaintedItems)
        object->paintedItems.push_back(StrokeItem(snapshotIndex, ps.size, ps.density, u, strokeSeed, strokePoints));
    } else if (DabsFit(first, s, strokePoints, u, ps.density)) {
      std::vector<wh::VineAnchor> anchors;
      wh::SampleVineAnchors(s, strokePoints, strokeSeed, u, ps.size, ps.density, anchors);
      // Each anchor becomes one plant item, scaled by DabScale so it matches the preview.
      for (const wh::VineAnchor& a : anchors)
        object->paintedItems.push_back(PlantItem(snapshotIndex, DabScale(ps, a.id), ps.density, u, a));
    }
  }
  // This runs even when nothing was added. With the starts intact it builds nothing new and still
  // refreshes the mesh.
  object->RebuildPaintedFrom(first);
}

int WildholdPaintProc::ScriptPaintStroke(INode* node, int brushIndex, const std::vector<Point3>& worldPoints,
                                         float scale, float density, float unitsPerMetre) {
  WildholdObj* obj = WildholdObj::OfNode(node);
  if (!obj || worldPoints.empty()) return -1;
  // Numbers that cannot be painted are refused before anything changes.
  if (!(unitsPerMetre > 0.0f) || !std::isfinite(unitsPerMetre) || !std::isfinite(scale) || !std::isfinite(density))
    return -1;
  for (const Point3& p : worldPoints)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return -1;

  bool holding = false;
  try {
    obj->SyncBrushes();
    const int last = static_cast<int>(obj->brushes.size()) - 1;
    // The index is clamped into the list: -5 gives brush 0, and an index past the end gives the
    // last brush.
    const wh::Brush brush = obj->brushes[static_cast<std::size_t>(std::clamp(brushIndex, 0, last))];
    // World points are taken into object space with the inverse of the node's object transform at
    // the current time.
    const Matrix3 inverse = Inverse(node->GetObjectTM(CurrentTime()));
    std::vector<wh::StrokePoint> path(worldPoints.size());
    for (std::size_t i = 0; i < worldPoints.size(); ++i) {
      const Point3 p = worldPoints[i] * inverse;
      path[i].position[0] = p.x, path[i].position[1] = p.y, path[i].position[2] = p.z;
      // Every script point gets the object-space +z normal.
      path[i].normal[2] = 1.0f;
    }
    const std::size_t first = obj->paintedItems.size();
    // Past what the object's scene file loads back: refused.
    if (IsVine(brush) ? (path.size() > kMaxStrokePoints || first + 1 > kMaxPaintedItems)
                      : !DabsFit(first, brush, path, unitsPerMetre, density))
      return -1;
    const int snapshot = obj->FindOrAddSnapshot(brush);
    // The seed is the item count plus a fixed offset, so successive script strokes on a growing
    // list get different seeds.
    const uint32_t seed = static_cast<uint32_t>(first) + 0xC0FFEEu;

    theHold.Begin();
    holding = true;
    // The restore object is put before any item changes, so Cancel can bring the items back.
    theHold.Put(new ItemsRestore(obj, kUndoScriptPaint));
    if (IsVine(brush)) {
      obj->paintedItems.push_back(StrokeItem(snapshot, scale, density, unitsPerMetre, seed, path));
    } else {
      std::vector<wh::VineAnchor> anchors;
      wh::SampleVineAnchors(brush, path, seed, unitsPerMetre, scale, density, anchors);
      for (const wh::VineAnchor& a : anchors)
        obj->paintedItems.push_back(PlantItem(snapshot, scale, density, unitsPerMetre, a));
    }
    obj->RebuildPaintedFrom(first);
    theHold.Accept(kUndoScriptPaint);
    holding = false;
    AssignPlantMaterials(node);
  } catch (const std::exception& e) {
    // Out of memory part-way: the items go back to how they were.
    if (holding) theHold.Cancel();
    // Only allocation failures are counted. Any other exception still returns -1.
    if (dynamic_cast<const std::bad_alloc*>(&e)) ++obj->paintMemoryFailures;
    return -1;
  }
  const std::size_t triangles = obj->paintedMesh.TriangleCount();
  // The triangle count is clamped to INT_MAX so it fits the int result.
  return triangles > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(triangles);
}
