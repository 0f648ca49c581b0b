// Fuzz target: any bytes, read as a scene-file stream by the plant object's
// chunk reader, give lists within the loader's limits that save, read back
// whole and save again to the same bytes. The painted items are built as the
// object builds them, within a small triangle budget, which the mesh keeps.
#include "plants/paint/brush_setting_rows.h"
#include "plants/paint/painted_limits.h"
#include "plants/scene_chunk/object_chunk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Prints the reason and aborts; the fuzzer reports the abort as a crash and keeps the input.
[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// Float rows must be finite and within the row's range. Int rows are converted to float and
// checked against the same range. Colour rows need only their three channels to be finite.
void CheckBrush(const wh::Brush& b) {
  if (b.name.size() > kMaxBrushNameBytes) Fail("brush name longer than the loader keeps");
  for (const BrushSettingRow& row : BrushSettingRows()) {
    if (row.field == BrushField::kFloat) {
      const float v = b.*row.floats[0];
      if (!std::isfinite(v) || v < row.min || v > row.max) Fail("brush float outside its row");
    } else if (row.field == BrushField::kInt) {
      const float v = static_cast<float>(b.*row.intField);
      if (v < row.min || v > row.max) Fail("brush int outside its row");
    } else if (row.field == BrushField::kColour) {
      for (int c = 0; c < 3; ++c)
        if (!std::isfinite(b.*row.floats[c])) Fail("brush colour not finite");
    }
  }
}

// The seven float paint settings must be finite. Each list and each stroke path must be within the
// loader's limits, and no kept item may be one that can never build.
void CheckLimits(const ObjectChunk& c) {
  const PaintSettings& s = c.paintSettings;
  for (float v : {s.size, s.density, s.sizeVariation, s.spread, s.eraseRadius, s.eraseStrength, s.groundHeight})
    if (!std::isfinite(v)) Fail("paint setting not finite");
  if (c.brushes.size() > static_cast<std::size_t>(kMaxChunkBrushes)) Fail("too many brushes");
  if (c.snapshots.size() > static_cast<std::size_t>(kMaxChunkSnapshots)) Fail("too many snapshots");
  if (c.paintedItems.size() > kMaxPaintedItems) Fail("too many items");
  for (const wh::Brush& b : c.brushes) CheckBrush(b);
  for (const wh::Brush& b : c.snapshots) CheckBrush(b);
  for (const PaintedItem& item : c.paintedItems) {
    if (item.points.size() > kMaxStrokePoints) Fail("path longer than the loader keeps");
    if (!CanEverBuild(item, c.snapshots)) Fail("an item that can never build was kept");
  }
}

// Small enough to keep each input quick, large enough for a few of the largest plants.
constexpr std::size_t kFuzzBudget = 200000;

// Builds the items within the fuzz budget and checks that the result agrees with itself. There
// must be 9 position floats and 3 colour floats per triangle, and one start per item plus a last
// one equal to the triangle count. Starts must never decrease, and no more items may be counted
// over budget than there are items.
void CheckBuilt(const ObjectChunk& c) {
  wh::PlantMesh mesh;
  std::vector<std::int32_t> starts;
  std::size_t overBudget = 0;
  BuildPaintedItems(c.paintedItems, 0, c.snapshots, kFuzzBudget, mesh, starts, overBudget);
  if (mesh.TriangleCount() > kFuzzBudget) Fail("the painted mesh passed its budget");
  if (mesh.positions.size() != 9 * mesh.TriangleCount() || mesh.colours.size() != 3 * mesh.TriangleCount())
    Fail("the painted mesh's arrays disagree");
  if (starts.size() != c.paintedItems.size() + 1 || starts.back() != static_cast<std::int32_t>(mesh.TriangleCount()))
    Fail("the starts do not fit the items");
  for (std::size_t k = 1; k < starts.size(); ++k)
    if (starts[k] < starts[k - 1]) Fail("the starts go backwards");
  if (overBudget > c.paintedItems.size()) Fail("more items over the budget than items");
}

// Writes the chunk into an in-memory save and returns its bytes; a failed write aborts.
std::vector<std::uint8_t> Saved(const ObjectChunk& chunk) {
  ISave save;
  if (!WriteObjectChunk(&save, chunk)) Fail("saving the lists failed");
  return save.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ILoad load(std::vector<std::uint8_t>(data, data + size));
  ObjectChunk first;
  std::string dropped;
  // Whether the first read was whole is ignored, since any input may be damaged. Whatever was kept
  // must still meet the limits and build.
  ReadObjectChunks(&load, first, dropped);
  CheckLimits(first);
  CheckBuilt(first);

  // A saved chunk must read back whole, and saving that copy must give the same bytes, so one save
  // reaches a form that stays fixed.
  const std::vector<std::uint8_t> once = Saved(first);
  ILoad again(once);
  ObjectChunk second;
  if (!ReadObjectChunks(&again, second, dropped)) Fail(("a saved chunk did not read back whole: " + dropped).c_str());
  if (Saved(second) != once) Fail("saving what was read back changed the bytes");
  return 0;
}
