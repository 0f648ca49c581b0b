// Lightning strike targets: the highest mesh vertex of every 30 m cell, and the
// cells that stand above their neighbours.
#include "platform/host/scene/inode.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kCellSize = 30.0f;
constexpr int kMaxVerticesRead = 4000000;
constexpr size_t kMaxStrikeTargets = 4000;

// A cell index along one axis. Only its low 32 bits reach the key; coordinates
// past the int32 range of cells (beyond 6e10 m) share the last cell.
uint32_t CellIndex(float coordinate) {
  const double c = std::floor(static_cast<double>(coordinate) / kCellSize);
  return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(c, -2147483648.0, 2147483647.0)));
}

uint64_t CellKey(uint32_t x, uint32_t y) { return (static_cast<uint64_t>(x) << 32) ^ static_cast<uint64_t>(y); }

}  // namespace

void CollectTallPoints(INode* node, TimeValue t, GatheredScene* scene) {
  if (!node) return;
  Object* evaluated = node->EvalWorldState(t).obj;
  if (!evaluated || evaluated->SuperClassID() != GEOMOBJECT_CLASS_ID ||
      !evaluated->CanConvertToType(triObjectClassID))
    return;
  auto* tri = static_cast<TriObject*>(evaluated->ConvertToType(t, triObjectClassID));
  if (!tri) return;
  const Matrix3 tm = node->GetObjectTM(t);
  const std::vector<Point3>& verts = tri->GetMesh().verts;
  const int count = tri->GetMesh().getNumVerts();
  // A very large mesh is read at a stride, so no mesh costs more than about 4M vertices.
  const size_t step = count > kMaxVerticesRead ? static_cast<size_t>(count / kMaxVerticesRead + 1) : 1;
  const float u = scene->unitScale;
  for (size_t i = 0; i < verts.size(); i += step) {
    const Point3 p = (verts[i] * tm) * u;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    const auto [it, added] = scene->tallPoints.try_emplace(CellKey(CellIndex(p.x), CellIndex(p.y)), p);
    if (!added && p.z > it->second.z) it->second = p;
  }
  if (tri != evaluated) tri->DeleteThis();
}

void PickStrikeTargets(GatheredScene* scene, float groundZ, float minHeight) {
  scene->strikeTargets.clear();
  const float lowest = groundZ + minHeight;
  std::vector<std::pair<uint64_t, Point3>> taken;
  for (const auto& [key, p] : scene->tallPoints) {
    if (!(p.z >= lowest)) continue;
    const uint32_t cx = static_cast<uint32_t>(key >> 32), cy = static_cast<uint32_t>(key);
    bool topped = false;
    for (uint32_t dx = static_cast<uint32_t>(-1); !topped && dx != 2u; ++dx)
      for (uint32_t dy = static_cast<uint32_t>(-1); !topped && dy != 2u; ++dy) {
        if (dx == 0 && dy == 0) continue;
        const auto n = scene->tallPoints.find(CellKey(cx + dx, cy + dy));
        topped = n != scene->tallPoints.end() && n->second.z > p.z;
      }
    if (!topped) taken.emplace_back(key, p);
  }
  // Highest first; equal heights in key order, so the choice never depends on the
  // hash map's order.
  const size_t keep = std::min(taken.size(), kMaxStrikeTargets);
  const auto higher = [](const auto& a, const auto& b) {
    return a.second.z != b.second.z ? a.second.z > b.second.z : a.first < b.first;
  };
  std::partial_sort(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(keep), taken.end(), higher);
  scene->strikeTargets.reserve(keep * 3);
  for (size_t i = 0; i < keep; ++i) {
    const Point3& p = taken[i].second;
    scene->strikeTargets.insert(scene->strikeTargets.end(), {p.x, p.y, p.z});
  }
}
