// The eraser: plants whose root lies in a sphere go, strokes lose the points in
// it and split into the runs that stay. Every removal is decided before anything
// is copied, so a touch that removes nothing costs no copy of the mesh.
#include "common/hash.h"
#include "plants/wildhold_obj.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kRunSeedStep = 40503;  // 0x9E37

float DistanceSquared(const float p[3], const Point3& c) {
  const float dx = p[0] - c.x, dy = p[1] - c.y, dz = p[2] - c.z;
  return dx * dx + dy * dy + dz * dz;
}

// The name an item's snapshot must have; empty matches every item.
std::string FilterName(int brushFilter) {
  if (brushFilter < 0) return std::string();
  const std::vector<wh::Brush>& builtIn = wh::BuiltInBrushes();
  const int last = static_cast<int>(builtIn.size()) - 1;
  const int index = std::max(std::min(brushFilter, last), 0);
  return builtIn.empty() ? std::string() : builtIn[static_cast<std::size_t>(index)].name;
}

enum class Fate : uint8_t { Keep, Remove, Cut };

void AppendTriangles(const wh::PlantMesh& from, std::size_t begin, std::size_t end, wh::PlantMesh& to) {
  to.positions.insert(to.positions.end(), from.positions.begin() + static_cast<std::ptrdiff_t>(9 * begin),
                      from.positions.begin() + static_cast<std::ptrdiff_t>(9 * end));
  to.colours.insert(to.colours.end(), from.colours.begin() + static_cast<std::ptrdiff_t>(3 * begin),
                    from.colours.begin() + static_cast<std::ptrdiff_t>(3 * end));
  to.parts.insert(to.parts.end(), from.parts.begin() + static_cast<std::ptrdiff_t>(begin),
                  from.parts.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

int WildholdObj::EraseAt(const Point3& centre, float radius, int brushFilter, float strength, uint32_t hashSeed) {
  const std::size_t n = paintedItems.size();
  if (n == 0) return 0;
  if (paintedStarts.size() != n + 1 || paintedStarts.back() != static_cast<int32_t>(paintedMesh.TriangleCount()))
    RebuildPainted();

  const float r2 = radius * radius;
  const std::string filter = FilterName(brushFilter);
  auto matches = [&](const PaintedItem& item) {
    if (filter.empty()) return true;
    return item.snapshot >= 0 && static_cast<std::size_t>(item.snapshot) < snapshots.size() &&
           snapshots[static_cast<std::size_t>(item.snapshot)].name == filter;
  };

  // What happens to each item, and the points each cut stroke loses.
  std::vector<Fate> fates(n, Fate::Keep);
  std::vector<std::vector<uint8_t>> marks;
  int count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const PaintedItem& item = paintedItems[k];
    if (!matches(item)) continue;
    if (!item.isStroke) {
      if (DistanceSquared(item.position, centre) <= r2 && strength > wh::Lowbias01(hashSeed ^ item.seed)) {
        fates[k] = Fate::Remove;
        ++count;
      }
      continue;
    }
    std::vector<uint8_t> marked;
    for (std::size_t j = 0; j < item.points.size(); ++j) {
      // Written as the plants' test, so a NaN centre or radius cuts nothing.
      if (!(DistanceSquared(item.points[j].position, centre) <= r2)) continue;
      const uint32_t h = (static_cast<uint32_t>(j) * 31u + item.seed) ^ hashSeed;
      if (!(strength > wh::Lowbias01(h))) continue;
      if (marked.empty()) marked.assign(item.points.size(), 0);
      marked[j] = 1;
    }
    if (marked.empty()) continue;
    fates[k] = Fate::Cut;
    marks.push_back(std::move(marked));
    ++count;
  }
  if (count == 0) return 0;

  std::vector<PaintedItem> items;
  wh::PlantMesh kept;
  std::vector<int32_t> starts;
  items.reserve(n);
  starts.reserve(n + 1);
  kept.positions.reserve(paintedMesh.positions.size());
  kept.colours.reserve(paintedMesh.colours.size());
  kept.parts.reserve(paintedMesh.parts.size());
  auto start = [&] { starts.push_back(static_cast<int32_t>(kept.TriangleCount())); };
  // With items waiting past the budget, everything is rebuilt within it afterwards:
  // a piece of a stroke that was not built must not be built here.
  const bool rebuild = paintedOverBudget > 0;
  std::size_t cut = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const PaintedItem& item = paintedItems[k];
    if (fates[k] == Fate::Remove) continue;
    if (fates[k] == Fate::Keep) {
      start();
      items.push_back(item);
      AppendTriangles(paintedMesh, static_cast<std::size_t>(paintedStarts[k]),
                      static_cast<std::size_t>(paintedStarts[k + 1]), kept);
      continue;
    }
    // Maximal runs of points that stay; runs of two points or more become strokes.
    const std::vector<uint8_t>& marked = marks[cut++];
    uint32_t run = 0;
    for (std::size_t j = 0; j < marked.size();) {
      if (marked[j]) {
        ++j;
        continue;
      }
      std::size_t end = j;
      while (end < marked.size() && !marked[end]) ++end;
      if (end - j >= 2) {
        PaintedItem piece;
        piece.snapshot = item.snapshot;
        piece.isStroke = item.isStroke;
        piece.scale = item.scale;
        piece.density = item.density;
        piece.unitsPerMetre = item.unitsPerMetre;
        piece.seed = wh::Lowbias32(item.seed + ++run * kRunSeedStep);
        std::copy(item.position, item.position + 3, piece.position);
        std::copy(item.normal, item.normal + 3, piece.normal);
        piece.points.assign(item.points.begin() + static_cast<std::ptrdiff_t>(j),
                            item.points.begin() + static_cast<std::ptrdiff_t>(end));
        piece.flag = item.flag;
        start();
        if (!rebuild) RegenerateItem(piece, kept);
        items.push_back(std::move(piece));
      }
      j = end;
    }
  }
  start();
  paintedItems.swap(items);
  paintedMesh = std::move(kept);
  paintedStarts.swap(starts);
  if (rebuild || paintedMesh.TriangleCount() > PaintedBudget()) RebuildPainted();
  else TouchPainted();
  return count;
}
