/*
 * Builds the plant point cloud into a PointItem. Each triangle of the plant meshes gets points in
 * proportion to its axis length, optionally weighted toward the viewport eye. The points are lit
 * by the first directional light found, or a fixed default sun, and shadowed per 0.25 m cell by
 * ray casts against the target triangles. FillCloud hashes every input into a key and skips the
 * work when the item's stored key matches. Otherwise it runs parallel passes over triangle ranges
 * in turn: weights, fixed-block sums, point counts with prefix starts, shadow cells, and vertex
 * output. The prefix starts give each triangle its own slice of the output, and the shadow-cell
 * cache on the object survives between calls until the sun, target count or target generation
 * changes.
 */
#include "plants/display/plant_cloud.h"

#include "common/fork_join.h"
#include "common/hash.h"
#include "growth/bvh/triangle_bvh.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/light_object.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <vector>

namespace {

using wh::Vec3;

constexpr std::size_t kSerialBelow = 20000;
// Weights are summed in fixed blocks, in block order, so the sum is the same on
// any thread count.
constexpr std::size_t kSumBlock = 8192;
// Unit53 keeps a hash's top 53 bits and scales them to a double in [0, 1); every such value is
// exact, and an all-ones hash gives (2^53 - 1) / 2^53.
constexpr double kUnit53 = 1.0 / 9007199254740992.0;  // 2^-53
// Sun channels above 1 are allowed: Tone compresses the lit colour afterwards.
const Vec3 kSunColour{1.7f, 1.581f, 1.36f};
const Vec3 kSkyColour{0.33f, 0.39f, 0.51f};

using RangeFn = std::function<void(std::size_t begin, std::size_t end, unsigned chunk)>;

void ParallelFor(unsigned threads, std::size_t count, const RangeFn& fn) {
  wh::ParallelRanges(count, threads, kSerialBelow, fn);
}

double Unit53(uint64_t h) { return static_cast<double>(h >> 11) * kUnit53; }

Vec3 ToVec(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 ToPoint(const Vec3& v) { return {v.x, v.y, v.z}; }

// The triangles of several plant meshes under one global index.
class CloudMeshes {
public:
  // offsets_ holds running triangle totals starting at 0, one entry per kept mesh, and meshes with
  // no whole triangle are skipped. Meshes of 3, 0 and 5 triangles give offsets {0, 3, 8} and two
  // entries in meshes_.
  CloudMeshes(const wh::PlantMesh* const* meshes, int count) {
    offsets_.push_back(0);
    for (int m = 0; m < count; ++m) {
      const wh::PlantMesh* mesh = meshes ? meshes[m] : nullptr;
      // Only whole triangles: every array must cover them.
      const std::size_t n =
          mesh ? std::min({mesh->parts.size(), mesh->positions.size() / 9, mesh->colours.size() / 3}) : 0;
      if (n == 0) continue;
      meshes_.push_back(mesh);
      offsets_.push_back(offsets_.back() + n);
    }
  }
  std::size_t Count() const { return offsets_.back(); }

  // Calls fn(i, mesh, local) for every global triangle i in [begin, end).
  template <class Fn>
  void ForEach(std::size_t begin, std::size_t end, Fn&& fn) const {
    // One binary search finds the first mesh; after that, i only grows, so the mesh index just
    // steps forward.
    std::size_t m = MeshOf(begin);
    for (std::size_t i = begin; i < end; ++i) {
      while (i >= offsets_[m + 1]) ++m;
      fn(i, *meshes_[m], i - offsets_[m]);
    }
  }
  const float* Triangle(std::size_t i) const {
    const std::size_t m = MeshOf(i);
    return &meshes_[m]->positions[9 * (i - offsets_[m])];
  }

private:
  // upper_bound finds the first offset above i, and the mesh before it holds i. With offsets {0,
  // 3, 8}, i = 3 gives mesh 1, local triangle 0.
  std::size_t MeshOf(std::size_t i) const {
    return static_cast<std::size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), i) - offsets_.begin()) - 1;
  }

  std::vector<const wh::PlantMesh*> meshes_;
  std::vector<std::size_t> offsets_;
};

// The centroid of a triangle, in world space.
Vec3 CloudTriangleCentre(const float* tri, const Matrix3& m) {
  // The centroid is averaged in object space, then moved to world space by m.
  const Point3 c((tri[0] + tri[3] + tri[6]) / 3.0f, (tri[1] + tri[4] + tri[7]) / 3.0f,
                 (tri[2] + tri[5] + tri[8]) / 3.0f);
  return ToVec(c * m);
}

uint64_t CloudKey(uint64_t counter, int meshCount, float points, float size, float brightness, const Point3& sun,
                  bool shadowsOn, const Matrix3& m, uint64_t targetGeneration, bool useEye, bool eyeValid,
                  const Point3& eye) {
  // Every input that changes the points or colours goes into the key, including all four rows of
  // m, so a move alone also rebuilds.
  uint64_t h = wh::kFnvOffsetBasis64;
  h = wh::HashCombine(h, counter);
  h = wh::HashCombine(h, static_cast<uint64_t>(static_cast<int64_t>(meshCount)));
  for (const float f : {points, size, brightness, sun.x, sun.y, sun.z}) h = wh::HashCombine(h, wh::FloatBits(f));
  h = wh::HashCombine(h, shadowsOn ? 1u : 0u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) h = wh::HashCombine(h, wh::FloatBits(m[r][c]));
  // Only eye-weighted clouds hash the eye, so camera moves never invalidate the preview.
  if (useEye) {
    h = wh::HashCombine(h, eyeValid ? 1u : 0u);
    for (int c = 0; c < 3; ++c) h = wh::HashCombine(h, wh::FloatBits(eye[c]));
  }
  // Measuring again can move the targets without changing anything above.
  return wh::HashCombine(h, targetGeneration);
}

float Tone(float v, float brightness) {
  // Exposure curve 1 - exp(-brightness * v), clamped at 0, then raised to 1/1.8. For v = 1 and
  // brightness 1: 1 - e^-1 = 0.632, and 0.632^0.556 is about 0.775.
  return std::pow(1.0f - std::exp(-std::max(brightness * v, 0.0f)), 1.0f / 1.8f);
}

}  // namespace

void TriangleAxis(const float* t, Vec3& base, Vec3& tip) {
  const Vec3 p[3] = {{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}};
  // e[k] is the squared length of the edge opposite corner k; squares keep the order without
  // square roots.
  const float e[3] = {wh::Dot(p[1] - p[2], p[1] - p[2]), wh::Dot(p[2] - p[0], p[2] - p[0]),
                      wh::Dot(p[0] - p[1], p[0] - p[1])};
  int k = 0;
  if (e[1] < e[k]) k = 1;
  if (e[2] < e[k]) k = 2;
  // For (0,0,0), (1,0,0), (0.5,0,3): e = {9.25, 9.25, 1}, so k = 2, base = (0.5,0,0) and tip =
  // (0.5,0,3), along the blade's length.
  base = (p[(k + 1) % 3] + p[(k + 2) % 3]) * 0.5f;
  tip = p[k];
  if (base.z > tip.z) std::swap(base, tip);
}

uint64_t ShadowCellKey(const Vec3& q, float unitsPerMetre) {
  // A cell is a quarter metre in scene units, found by flooring coordinate over cell size.
  const double cell = 0.25 * static_cast<double>(unitsPerMetre);
  auto axis = [&](float v) {
    const double f = std::floor(static_cast<double>(v) / cell);
    // Far outside any scene the index saturates rather than overflowing.
    const auto i = static_cast<int64_t>(std::clamp(f, -9.0e18, 9.0e18));
    // The 2^20 offset maps indices -2^20 .. 2^20 - 1 onto 0 .. 2^21 - 1; further out they wrap.
    // With 100 units per metre, cell = 25, and x = -30 gives floor(-1.2) = -2, so 2^20 - 2.
    return (static_cast<uint64_t>(i) + (1ull << 20)) & ((1ull << 21) - 1);
  };
  // Three 21-bit fields use 63 bits, so a key is at most 2^63 - 1 and never equals kNoShadowCell.
  return axis(q.z) << 42 | axis(q.y) << 21 | axis(q.x);
}

// Sizes above 2.5 give two rings (13 vertices a point), above 1.05 one ring (7), otherwise a
// single vertex.
int CloudRings(float pointSize) { return pointSize > 2.5f ? 2 : (pointSize > 1.05f ? 1 : 0); }

uint64_t CloudPointBudget(float cloudPoints, int verticesPerPoint, bool useEye) {
  // cloudPoints counts millions of vertices, floored at 0.1 million. 12 gives 12e6 vertices; at 7
  // per point that is 1,714,285 points, which the preview raises to 2,000,000.
  const double vertices = std::max(static_cast<double>(cloudPoints), 0.1) * 1e6;
  // NaN and huge values take the largest budget a vertex count can hold.
  const auto total = vertices < 1.8e19 ? static_cast<uint64_t>(vertices) : ~0ull;
  const uint64_t budget = total / static_cast<uint64_t>(std::max(verticesPerPoint, 1));
  return useEye ? budget : std::max(budget, kMinPreviewCloudPoints);
}

int CloudPointCount(double x, uint64_t i) {
  // !(x > 0) also catches NaN.
  if (!(x > 0.0)) return 0;
  if (x >= kMaxCloudPointsPerTriangle) return kMaxCloudPointsPerTriangle;
  const double n = std::floor(x);
  // The random fraction is hashed from the triangle index, so counts repeat across calls and
  // thread splits. x = 2.3 gives 2, or 3 when 0.3 > u.
  const double u = Unit53(wh::Murmur3Fmix64(i * wh::kGoldenRatio64 + 17));
  return std::min(static_cast<int>(n) + (x - n > u ? 1 : 0), kMaxCloudPointsPerTriangle);
}

bool FindSunLight(INode* node, TimeValue t, Point3& dir) {
  if (!node) return false;
  Object* ref = node->GetObjectRef();
  // Only light nodes are evaluated: evaluating the others would rebuild their
  // meshes (this object's own among them) in the middle of a display update.
  if (!node->IsRootNode() && !node->IsNodeHidden() && ref && ref->FindBaseObject() &&
      ref->FindBaseObject()->SuperClassID() == LIGHT_CLASS_ID) {
    Object* obj = node->EvalWorldState(t).obj;
    if (obj && obj->SuperClassID() == LIGHT_CLASS_ID) {
      LightState ls;
      Interval valid = FOREVER;
      if (static_cast<LightObject*>(obj)->EvalLightState(t, valid, &ls) == REF_SUCCEED && ls.on &&
          ls.type == DIRECT_LGT) {
        // The sun direction is the light node's world Z row, normalised; a zero row skips the
        // light.
        const Point3 z = node->GetObjectTM(t).GetRow(2);
        if (z.Length() > 1e-6f) {
          dir = z.Normalize();
          return true;
        }
      }
    }
  }
  // Children are searched depth first, and the first light found ends the search.
  for (int i = 0; i < node->NumberOfChildren(); ++i)
    if (FindSunLight(node->GetChildNode(i), t, dir)) return true;
  return false;
}

bool ViewportEye(Point3& eye, Point3& viewDir) {
  Interface* ip = GetCOREInterface();
  if (!ip) return false;
  ViewExp& vp = ip->GetActiveViewExp();
  if (!vp.IsAlive() || !vp.IsPerspView()) return false;
  Matrix3 view;
  vp.GetAffineTM(view);
  // GetAffineTM gives world to view; its inverse places the camera, whose translation is the eye
  // and whose -Z row is the view direction.
  const Matrix3 camera = Inverse(view);
  eye = camera.GetTrans();
  viewDir = -camera.GetRow(2).Normalize();
  return true;
}

bool CloudEyeMoved(WildholdObj* object, const Point3& eye) {
  if (!object || !object->plantCloudItem || !object->cloudEyeValid) return false;
  const int mode = object->PlantDisplayAt(CurrentTime());
  // Only display modes 1 and 3 count as moved.
  if (mode != 1 && mode != 3) return false;
  Point3 centre = object->PlantBounds().Center();
  if (object->nodeTmValid) centre = centre * object->nodeTm;
  const Point3 last(object->cloudEye[0], object->cloudEye[1], object->cloudEye[2]);
  const float d = (last - centre).Length();
  const float upm = object->measuredUnitsPerMetre > 0.0f ? object->measuredUnitsPerMetre : 1.0f;
  // The threshold is 5% of the distance from the last eye to the plant centre, and never less than
  // a metre. At 100 units per metre and 4000 units away, a move must exceed 200 units.
  return (eye - last).Length() > std::max(0.05f * d, upm);
}

void WildholdObj::FillCloud(PointItem* item, const wh::PlantMesh* const* meshes, int meshCount, TimeValue t,
                            bool useEye) {
  if (!item) return;
  // The main cloud and the preview each keep their own key.
  uint64_t& keySlot = item == plantCloudItem.Get() ? plantCloudKey : previewCloudKey;
  try {
    RegisterCloudViewWatch();
    const float cloudPoints = pblock2 ? pblock2->GetFloat(pb_cloudPoints, t) : 12.0f;
    const float pointSize = pblock2 ? pblock2->GetFloat(pb_cloudPointSize, t) : 1.0f;
    const bool cloudShadows = pblock2 ? pblock2->GetInt(pb_cloudShadows, t) != 0 : true;
    const float brightness = pblock2 ? pblock2->GetFloat(pb_cloudBrightness, t) : 1.0f;
    const float upm = measuredUnitsPerMetre > 0.0f ? measuredUnitsPerMetre : 1.0f;

    Point3 sun;
    if (!FindSunLight(GetCOREInterface() ? GetCOREInterface()->GetRootNode() : nullptr, t, sun)) {
      // Default sun: azimuth 35 degrees from +Y toward +X, 40 degrees above the XY plane, as a
      // unit vector.
      const double az = 35.0 * 3.14159265358979323846 / 180.0, el = 40.0 * 3.14159265358979323846 / 180.0;
      sun = Point3(std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el));
    }
    const Matrix3 m = nodeTmValid ? nodeTm : Matrix3();
    const int32_t targetCount = static_cast<int32_t>(targetTriangles.materialIds.size());
    // Shadows need at least one target id and one whole target triangle (9 floats).
    const bool shadowsOn = cloudShadows && targetCount > 0 && targetTriangles.triangles.size() >= 9;

    Point3 eye, viewDir;
    const bool eyeValid = ViewportEye(eye, viewDir);
    // Small camera moves keep the eye the cloud was built for, and so its key.
    if (useEye && eyeValid && cloudEyeValid && !CloudEyeMoved(this, eye))
      eye = Point3(cloudEye[0], cloudEye[1], cloudEye[2]);

    const uint64_t key = CloudKey(useEye ? meshCounter : previewCounter, meshCount, cloudPoints, pointSize, brightness,
                                  sun, shadowsOn, m, targetGeneration, useEye, eyeValid, eye);
    // A changeCounter of 0 marks an item never filled, which fills even on a matching key.
    if (key == keySlot && item->changeCounter != 0) return;
    // The key is stored before building; the catch below clears it, so a failed build is not taken
    // as current.
    keySlot = key;
    if (useEye) {
      for (int c = 0; c < 3; ++c) cloudEye[c] = eye[c];
      cloudEyeValid = eyeValid ? 1 : 0;
    }

    const auto start = std::chrono::steady_clock::now();
    const CloudMeshes cloud(meshes, meshCount);
    const std::size_t n = cloud.Count();
    const unsigned threads = cloudThreads;
    const bool weighByEye = useEye && eyeValid;
    const Vec3 eyeV = ToVec(eye), viewV = ToVec(viewDir);

    // Weights: axis length, with the eye over the distance to it.
    std::vector<float> weights(n), plain(weighByEye ? n : 0);
    ParallelFor(threads, n, [&](std::size_t b, std::size_t e, unsigned) {
      cloud.ForEach(b, e, [&](std::size_t i, const wh::PlantMesh& pm, std::size_t local) {
        Vec3 base, tip;
        TriangleAxis(&pm.positions[9 * local], base, tip);
        float w = wh::Length(tip - base);
        if (!std::isfinite(w)) w = 0.0f;
        if (weighByEye) {
          // plain keeps the unweighted lengths for the splat radius.
          plain[i] = w;
          const Vec3 d = ToVec(ToPoint((base + tip) * 0.5f) * m) - eyeV;
          // Distance is floored at 6 m so near triangles do not take all points; triangles behind
          // the view keep a fifth.
          w /= std::max(6.0f * upm, wh::Length(d));
          if (wh::Dot(d, viewV) < 0.0f) w *= 0.2f;
          if (!std::isfinite(w)) w = 0.0f;
        }
        weights[i] = w;
      });
    });
    const std::size_t blocks = (n + kSumBlock - 1) / kSumBlock;
    std::vector<double> blockSums(blocks), blockPlain(blocks);
    ParallelFor(threads, n, [&](std::size_t b, std::size_t e, unsigned) {
      // Each range sums only the blocks that start inside it, running past its end when needed, so
      // each block is summed once, whatever the split.
      for (std::size_t s = (b + kSumBlock - 1) / kSumBlock * kSumBlock; s < e; s += kSumBlock) {
        double sum = 0.0, sumPlain = 0.0;
        for (std::size_t i = s, end = std::min(s + kSumBlock, n); i < end; ++i) {
          sum += weights[i];
          if (weighByEye) sumPlain += plain[i];
        }
        blockSums[s / kSumBlock] = sum;
        blockPlain[s / kSumBlock] = sumPlain;
      }
    });
    double total = 0.0, totalPlain = 0.0;
    // Blocks are added in index order, so total does not depend on the thread count.
    for (std::size_t k = 0; k < blocks; ++k) {
      total += blockSums[k];
      totalPlain += blockPlain[k];
    }
    if (!weighByEye) totalPlain = total;
    plain.clear();
    plain.shrink_to_fit();

    const int rings = CloudRings(pointSize);
    const int vpp = 6 * rings + 1;
    const uint64_t budget = CloudPointBudget(cloudPoints, vpp, useEye);
    const auto slots = static_cast<double>(std::max<uint64_t>(budget, 1));
    // With a zero total every weight is 0, and any perPoint gives zero points.
    const double perPoint = total > 0.0 ? total / slots : 1.0;
    // The splat radius is a length: plain axis lengths per point, whether or
    // not the eye weighted the counts.
    const double plainPerPoint = totalPlain > 0.0 ? totalPlain / slots : 1.0;

    std::vector<uint8_t> counts(n);
    ParallelFor(threads, n, [&](std::size_t b, std::size_t e, unsigned) {
      for (std::size_t i = b; i < e; ++i)
        counts[i] = static_cast<uint8_t>(CloudPointCount(static_cast<double>(weights[i]) / perPoint, i));
    });
    weights.clear();
    weights.shrink_to_fit();
    std::vector<uint64_t> starts(n + 1);
    // Prefix sums: starts[i] is triangle i's first point. Counts {2, 0, 3} give starts {0, 2, 2,
    // 5}.
    for (std::size_t i = 0; i < n; ++i) starts[i + 1] = starts[i] + counts[i];
    const uint64_t points = starts[n];

    std::vector<uint64_t> keys;
    if (shadowsOn && points > 0) {
      // The BVH over the target triangles is built on first need and kept while targetBvhBuilt
      // stays set.
      if (!targetBvhBuilt) {
        whbvh::BvhBuildForCasting(targetBvh, targetTriangles.triangles, threads, &bvhWorkspace);
        targetBvhBuilt = 1;
      }
      // Cached cells hold for one sun, target count and target generation; any change drops them.
      if (sun.x != shadowCellSun[0] || sun.y != shadowCellSun[1] || sun.z != shadowCellSun[2] ||
          targetCount != shadowCellTargets || targetGeneration != shadowCellGeneration) {
        shadowCells.clear();
        for (int c = 0; c < 3; ++c) shadowCellSun[c] = sun[c];
        shadowCellTargets = targetCount;
        shadowCellGeneration = targetGeneration;
      }
      // Triangles with no points keep kNoShadowCell and are never looked up.
      keys.assign(n, kNoShadowCell);
      std::vector<std::vector<std::pair<uint64_t, uint64_t>>> fresh(wh::kMaxThreads);
      ParallelFor(threads, n, [&](std::size_t b, std::size_t e, unsigned chunk) {
        // Each chunk appends to its own list; shadowCells is only read here, and written after the
        // threads finish.
        auto& list = fresh[chunk];
        cloud.ForEach(b, e, [&](std::size_t i, const wh::PlantMesh& pm, std::size_t local) {
          if (counts[i] == 0) return;
          keys[i] = ShadowCellKey(CloudTriangleCentre(&pm.positions[9 * local], m), upm);
          if (!shadowCells.contains(keys[i])) list.emplace_back(keys[i], i);
        });
      });
      std::vector<std::pair<uint64_t, uint64_t>> cells;
      for (auto& list : fresh) cells.insert(cells.end(), list.begin(), list.end());
      // Sorting by key, then triangle index, makes unique keep each key's lowest triangle, so a
      // cell's ray origin does not depend on the thread split.
      std::sort(cells.begin(), cells.end());
      // One cell per key, opened by its lowest triangle.
      auto sameKey = [](const auto& a, const auto& b) { return a.first == b.first; };
      cells.erase(std::unique(cells.begin(), cells.end(), sameKey), cells.end());
      std::vector<ShadowCell> cast(cells.size());
      const Vec3 sunV = ToVec(sun);
      ParallelFor(threads, cells.size(), [&](std::size_t b, std::size_t e, unsigned) {
        for (std::size_t c = b; c < e; ++c) {
          const Vec3 q = CloudTriangleCentre(cloud.Triangle(cells[c].second), m);
          float hitT = 0.0f;
          Vec3 normal;
          int32_t triangle = -1;
          // The ray starts 5 cm toward the sun from the centroid so it does not strike its own
          // surface; any hit marks the cell unlit.
          const bool blocked = whbvh::BvhRayCast(targetBvh, q + sunV * (0.05f * upm), sunV, hitT, normal, triangle);
          cast[c] = ShadowCell{{q.x, q.y, q.z}, static_cast<uint8_t>(blocked ? 0 : 1)};
        }
      });
      for (std::size_t c = 0; c < cells.size(); ++c) shadowCells.emplace(cells[c].first, cast[c]);
    }

    // Vertices are written in object space, so the sun is turned into object space too, with
    // straight up as the fallback.
    Point3 sunObject = VectorTransform(sun, Inverse(m));
    const Vec3 s = sunObject.Length() > 1e-9f ? ToVec(sunObject.Normalize()) : Vec3(0.0f, 0.0f, 1.0f);
    // Half the plain length per point, times point size, capped at 0.25 m: with a per-point length
    // of 0.4 and size 2, the radius is 0.4.
    const float radius = static_cast<float>(std::min(plainPerPoint * 0.5 * static_cast<double>(pointSize), 0.25 * upm));

    // Triangle i writes vertices vpp * starts[i] up to vpp * starts[i + 1], so no two threads
    // write the same slot.
    item->positions.assign(3 * static_cast<std::size_t>(vpp) * points, 0.0f);
    item->colours.assign(static_cast<std::size_t>(vpp) * points, 0u);
    float* outPositions = item->positions.data();
    uint32_t* outColours = item->colours.data();
    ParallelFor(threads, n, [&](std::size_t b, std::size_t e, unsigned) {
      cloud.ForEach(b, e, [&](std::size_t i, const wh::PlantMesh& pm, std::size_t local) {
        const int count = counts[i];
        if (count == 0) return;
        const float* tri = &pm.positions[9 * local];
        const Vec3 p0{tri[0], tri[1], tri[2]}, p1{tri[3], tri[4], tri[5]}, p2{tri[6], tri[7], tri[8]};
        const Vec3 cross = wh::Cross(p1 - p0, p2 - p0);
        const float len = wh::Length(cross);
        const Vec3 nrm = len > 1e-12f ? cross / len : Vec3(0.0f, 0.0f, 1.0f);
        const auto part = static_cast<wh::PlantPart>(pm.parts[local]);
        const bool soft = part == wh::PlantPart::Leaf || part == wh::PlantPart::Petal;
        // Both faces count as facing the sun; leaves and petals keep a quarter even edge-on.
        const float ns = std::fabs(wh::Dot(nrm, s));
        float sunTerm = soft ? ns * 0.75f + 0.25f : ns * 0.9f;
        // A sun below the object's XY plane gives no sun term.
        if (s.z < 0.0f) sunTerm = 0.0f;
        if (!keys.empty()) {
          const auto cell = shadowCells.find(keys[i]);
          if (cell != shadowCells.end() && cell->second.lit == 0) sunTerm = 0.0f;
        }
        // Sky light runs from 0.65 on vertical faces to 1.0 on level ones.
        const float sky = std::fabs(nrm.z) * 0.35f + 0.65f;
        const Vec3 own{pm.colours[3 * local], pm.colours[3 * local + 1], pm.colours[3 * local + 2]};
        const Vec3 lit = wh::Mul(kSunColour * sunTerm + kSkyColour * sky, own);
        const bool glow = part == wh::PlantPart::Glow;
        Vec3 base, tip;
        TriangleAxis(tri, base, tip);
        std::size_t v = static_cast<std::size_t>(vpp) * starts[i];
        for (int k = 0; k < count; ++k) {
          // k is below 64, so i * 64 + k differs for every triangle and point.
          const double u = Unit53(wh::Murmur3Fmix64(static_cast<uint64_t>(i) * 64 + static_cast<uint64_t>(k)));
          // Point k falls in [k / count, (k + 1) / count) along the axis, jittered by u.
          const auto a = static_cast<float>((u + k) / count);
          // Colour rises from half at the base to full at the tip.
          Vec3 c = lit * (0.5f + 0.5f * a);
          if (glow) c += own * 1.5f;
          c = {Tone(c.x, brightness), Tone(c.y, brightness), Tone(c.z, brightness)};
          const float luma = 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
          // Saturation is raised by 1.45 about the luma before packing.
          const uint32_t colour =
              PackColour((c.x - luma) * 1.45f + luma, (c.y - luma) * 1.45f + luma, (c.z - luma) * 1.45f + luma);
          const Vec3 p = base + (tip - base) * a;
          auto emit = [&](const Vec3& q) {
            outPositions[3 * v] = q.x;
            outPositions[3 * v + 1] = q.y;
            outPositions[3 * v + 2] = q.z;
            outColours[v++] = colour;
          };
          emit(p);
          // Ring j adds six vertices at j / rings of the radius along plus and minus X, Y and Z.
          for (int j = 1; j <= rings; ++j) {
            const float dj = static_cast<float>(j) * radius / static_cast<float>(rings);
            emit(p + Vec3(dj, 0.0f, 0.0f));
            emit(p - Vec3(dj, 0.0f, 0.0f));
            emit(p + Vec3(0.0f, dj, 0.0f));
            emit(p - Vec3(0.0f, dj, 0.0f));
            emit(p + Vec3(0.0f, 0.0f, dj));
            emit(p - Vec3(0.0f, 0.0f, dj));
          }
        }
      });
    });

    // The new changeCounter tells the draw side the data changed; timing and vertex count are kept
    // for the main cloud only.
    ++item->changeCounter;
    if (item == plantCloudItem.Get()) {
      cloudVertexCount = static_cast<int64_t>(item->VertexCount());
      cloudBuildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
  } catch (const std::exception&) {
    // Out of memory for the cloud: show no points, and fill again next time.
    item->positions.clear();
    item->positions.shrink_to_fit();
    item->colours.clear();
    item->colours.shrink_to_fit();
    ++item->changeCounter;
    // The cleared key and the raised changeCounter make the next call rebuild the cloud.
    keySlot = 0;
  }
}
