// The brush list, snapshots and the painted mesh of a plant object: items are
// built in item order into one mesh, with the first triangle of every item
// kept, so that strokes append and the eraser copies what it leaves alone.
// The mesh holds at most the object's triangle budget: the items that would
// take it past the budget, and every item after them, are kept but not built.
#include "growth/generator/plant_generator.h"
#include "growth/generator/vine_builder.h"
#include "plants/paint/painted_limits.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t TriangleCountOf(const wh::PlantMesh& mesh) { return static_cast<int32_t>(mesh.TriangleCount()); }

const wh::Brush* SnapshotOf(const PaintedItem& item, const std::vector<wh::Brush>& snapshots) {
  // A negative index or one past the end gives null.
  if (item.snapshot < 0 || static_cast<std::size_t>(item.snapshot) >= snapshots.size()) return nullptr;
  return &snapshots[static_cast<std::size_t>(item.snapshot)];
}

// The triangles the item builds, counted without building it.
std::size_t PaintedItemTriangles(const PaintedItem& item, const std::vector<wh::Brush>& snapshots) {
  const wh::Brush* s = SnapshotOf(item, snapshots);
  // Items that cannot be built count zero triangles, matching BuildPaintedItem, which appends
  // nothing for them.
  if (!s || !CanBuild(item, *s)) return 0;
  return item.isStroke ? wh::VineTriangleCount(*s, item.points, item.unitsPerMetre, item.scale, item.density)
                       : wh::PlantTriangleCount(*s, item.scale);
}

void Truncate(wh::PlantMesh& mesh, std::size_t triangles) {
  // Each triangle takes 9 position floats, 3 colour floats and one part entry, so this drops
  // everything after the first `triangles` triangles.
  mesh.positions.resize(9 * triangles);
  mesh.colours.resize(3 * triangles);
  mesh.parts.resize(triangles);
}

}  // namespace

void BuildPaintedItem(const PaintedItem& item, const std::vector<wh::Brush>& snapshots, wh::PlantMesh& out) {
  const wh::Brush* s = SnapshotOf(item, snapshots);
  if (!s || !CanBuild(item, *s)) return;
  if (item.isStroke)
    wh::BuildVineWithWind(*s, item.points, item.seed, item.unitsPerMetre, item.scale, item.density, out);
  else
    wh::BuildPlant(*s, item.position, item.normal, item.seed, item.unitsPerMetre, item.scale, out);
}

void BuildPaintedItems(const std::vector<PaintedItem>& items, std::size_t first,
                       const std::vector<wh::Brush>& snapshots, std::size_t budget, wh::PlantMesh& mesh,
                       std::vector<int32_t>& starts, std::size_t& overBudget) {
  for (std::size_t k = first; k < items.size(); ++k) {
    const std::size_t before = mesh.TriangleCount();
    // A start is pushed even for an item that is not built, giving it an empty range, so starts
    // stays indexed by item.
    starts.push_back(static_cast<int32_t>(before));
    // min keeps the subtraction from wrapping when the mesh is already past the budget. With
    // budget 100, 90 triangles held and an item of 15, the item is skipped (15 > 10) and
    // overBudget becomes 1, which skips every later item too.
    if (overBudget == 0 && PaintedItemTriangles(items[k], snapshots) <= budget - std::min(budget, before)) {
      BuildPaintedItem(items[k], snapshots, mesh);
      if (mesh.TriangleCount() <= budget) continue;
      Truncate(mesh, before);  // built more than it counted: it does not fit after all
    }
    ++overBudget;
  }
  // The closing total means starts holds one more entry than the items built from it.
  starts.push_back(TriangleCountOf(mesh));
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
  // A snapshot is reused only when both its name and its serialised settings bytes match.
  // Otherwise the brush is appended as a new snapshot.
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
  BuildPaintedItem(item, snapshots, out);
}

std::size_t WildholdObj::PaintedBudget() {
  // Without a parameter block the budget is 25 million. Values are clamped to 1 to 300 million, so
  // 0.5 gives 1,000,000.
  const double millions = pblock2 ? pblock2->GetFloat(pb_budget, CurrentTime()) : 25.0;
  return static_cast<std::size_t>(std::clamp(millions, 1.0, 300.0) * 1e6);
}

void WildholdObj::TouchPainted() {
  // The counter changes on every rebuild, so readers can tell the mesh is new.
  ++meshCounter;
  InvalidateMeshAndNotify();
}

void WildholdObj::RebuildPainted() {
  paintedMesh = wh::PlantMesh();
  paintedStarts.clear();
  paintedStarts.reserve(paintedItems.size() + 1);
  const std::size_t before = paintedOverBudget;
  paintedOverBudget = 0;
  BuildPaintedItems(paintedItems, 0, snapshots, PaintedBudget(), paintedMesh, paintedStarts, paintedOverBudget);
  TouchPainted();
  // The status is shown only when the number of skipped items changes.
  if (paintedOverBudget != before) ShowStatus();
}

void WildholdObj::RebuildPaintedFrom(std::size_t first) {
  // The incremental path needs starts to match the mesh exactly. With 3 items built, starts holds
  // 4 entries, the last one equal to the triangle count, and a commit with first = 3 may append to
  // it. Any mismatch forces a full rebuild.
  const bool startsHold = first <= paintedItems.size() && paintedStarts.size() == first + 1 &&
                          paintedStarts.back() == TriangleCountOf(paintedMesh);
  if (!startsHold) {
    RebuildPainted();
    return;
  }
  // The closing total is popped because BuildPaintedItems pushes the same value as the start of
  // item first, then a new total.
  paintedStarts.pop_back();
  const std::size_t before = paintedOverBudget;
  BuildPaintedItems(paintedItems, first, snapshots, PaintedBudget(), paintedMesh, paintedStarts, paintedOverBudget);
  TouchPainted();
  if (paintedOverBudget != before) ShowStatus();
}

void WildholdObj::FitPaintedToBudget() {
  // Rebuilds when items were skipped, since the budget may have grown, or when the mesh exceeds a
  // budget that has shrunk.
  if (paintedOverBudget > 0 || paintedMesh.TriangleCount() > PaintedBudget()) RebuildPainted();
}
