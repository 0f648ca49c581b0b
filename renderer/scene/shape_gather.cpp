// Shape clouds: a mesh that carries the cloud product's material becomes a cloud
// in its shape, through a signed-distance field cached per node.
#include "common/hash.h"
#include "platform/host/scene/inode.h"
#include "renderer/materials/cloud_material.h"
#include "renderer/scene/node_caches.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace {

// The material's share of the field's padding: three noise sizes or edge widths.
float MaterialBand(const olcloud::VolumeMaterial& vm) { return 3.0f * std::max(vm.shapeNoiseSize, vm.shapeEdge); }

// Counts, unit scale, resolution and the material's band, then every k-th vertex:
// an edit of the mesh, the units, the resolution or the band changes it.
uint64_t ShapeHash(const Mesh& mesh, float u, int32_t resolution, float band) {
  const int32_t vertices = mesh.getNumVerts(), faces = mesh.getNumFaces();
  uint64_t h = wh::Fnv1a64Value(vertices);
  h = wh::Fnv1a64Value(faces, h);
  h = wh::Fnv1a64Value(u, h);
  h = wh::Fnv1a64Value(resolution, h);
  h = wh::Fnv1a64Value(band, h);
  // For 2048 vertices the step is 4, so about 512 vertices are hashed; under 1024 vertices the
  // step is 1 and every vertex counts.
  const size_t step = static_cast<size_t>(std::max(1, vertices / 512));
  for (size_t i = 0; i < mesh.verts.size(); i += step) {
    const float xyz[3] = {mesh.verts[i].x, mesh.verts[i].y, mesh.verts[i].z};
    h = wh::Fnv1a64(xyz, sizeof xyz, h);
  }
  return h;
}

// The field of the mesh in metres; null when it cannot be built.
std::shared_ptr<const olshape::ShapeSDF> BuildField(const Mesh& mesh, float u, int32_t resolution, float materialBand) {
  // Counted before any work, so a build that throws or fails still counts as tried.
  NoteShapeFieldBuild();
  try {
    std::vector<float> points;
    points.reserve(mesh.verts.size() * 3);
    // lo starts at the largest float and hi at its negation, so the first vertex sets both; with
    // no vertices the extent stays non-positive and the check below returns null.
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const Point3& p : mesh.verts) {
      const float xyz[3] = {p.x * u, p.y * u, p.z * u};
      for (int a = 0; a < 3; ++a) {
        points.push_back(xyz[a]);
        lo[a] = std::min(lo[a], xyz[a]);
        hi[a] = std::max(hi[a], xyz[a]);
      }
    }
    std::vector<int32_t> triangles;
    triangles.reserve(mesh.faces.size() * 3);
    for (const Face& f : mesh.faces)
      for (DWORD v : f.v) triangles.push_back(static_cast<int32_t>(std::min<DWORD>(v, 0x7FFFFFFF)));
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // Points that all coincide give a zero extent, NaN fails the > test and infinity fails
    // isfinite; each yields no field.
    if (!(extent > 0.0f) || !std::isfinite(extent)) return nullptr;
    auto field = olshape::MakeShapeSDF();
    std::string error;
    // The band is at least 22% of the largest extent: for a 10 m mesh with a material band of 1.5
    // m, the floor of 2.2 m is used.
    if (!olshape::BuildShapeSDF(points, triangles, resolution, std::max(materialBand, 0.22f * extent), field.get(),
                                error))
      return nullptr;
    return field;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

bool GatherShapeNode(INode* node, TimeValue t, float u, bool fixedResolution, CloudVolume* volume) {
  RegisterNodeCacheClearing();
  if (!node) return false;
  olcloud::VolumeMaterial vm;
  olcloud::InitVolumeMaterial(&vm);
  ReadCloudVolumeMaterial(node->GetMtl(), t, vm);
  // Fixed resolution gives 64; otherwise the material's value is clamped, so 1000 becomes 512 and
  // 10 becomes 32.
  const int32_t resolution = fixedResolution ? 64 : std::clamp(vm.shapeResolution, 32, 512);

  Object* evaluated = node->EvalWorldState(t).obj;
  if (!evaluated || !evaluated->CanConvertToType(triObjectClassID)) return false;
  auto* tri = static_cast<TriObject*>(evaluated->ConvertToType(t, triObjectClassID));
  if (!tri) return false;
  // The hash takes the same resolution and band that BuildField gets, so changing either forces a
  // rebuild.
  const uint64_t hash = ShapeHash(tri->GetMesh(), u, resolution, MaterialBand(vm));
  // A build that failed is remembered with its hash: it is tried again only when
  // the mesh or its settings change.
  ShapeCacheEntry& entry = ShapeFieldCache()[static_cast<uint32_t>(node->GetHandle())];
  if (!entry.built || entry.hash != hash) {
    entry.field = BuildField(tri->GetMesh(), u, resolution, MaterialBand(vm));
    entry.hash = hash;
    entry.built = true;
  }
  // The converted mesh is deleted only when conversion made a new object; BuildField has already
  // copied the vertices and faces it needs.
  if (tri != evaluated) tri->DeleteThis();
  if (!entry.field) return false;
  const olshape::ShapeSDF& field = *entry.field;

  const float extent = std::max({field.meshMax.x - field.meshMin.x, field.meshMax.y - field.meshMin.y,
                                 field.meshMax.z - field.meshMin.z});
  const float d = field.thickness, s = field.voxel;
  float l = vm.shapeEdge;
  // Without a positive edge width (NaN included), l is derived: extent 20 m, thickness 2 m and
  // voxel 0.1 m give byExtent 0.9, min(1.1, 0.9) = 0.9, then max with 0.25 keeps 0.9 m.
  if (!(l > 0.0f)) {
    const float byExtent = 0.045f * extent;
    l = std::max(d > 0.0f ? std::min(0.55f * d, byExtent) : byExtent, 2.5f * s);
  }
  const float noise = std::max(vm.shapeNoiseAmount, 0.0f);
  const float scale = vm.shapeNoiseSize > 0.0f ? vm.shapeNoiseSize : 1.6f * l;
  // The margin pads the deck box on every side: noise 0.5, l 0.9 and scale 1.44 (1.6 l) give 1.5 ×
  // 0.9 + 1.44 = 2.79 m.
  const float margin = (noise + 1.0f) * l + scale;

  CloudDeck deck;
  olcloud::CloudParams& p = deck.params;
  // Copied before any change, so the warp and carve scales below can only shrink from these
  // defaults.
  const olcloud::CloudParams defaults = p;
  p.useShape = 1;
  p.shapeDims[0] = field.nx;
  p.shapeDims[1] = field.ny;
  p.shapeDims[2] = field.nz;
  p.shapeOrigin[0] = field.origin.x;
  p.shapeOrigin[1] = field.origin.y;
  p.shapeOrigin[2] = field.origin.z;
  p.shapeVoxel = s;
  // shapeData points into the cached field's storage; volume->shape below holds the shared
  // pointer, so the data stays alive if the cache entry is replaced.
  p.shapeData = field.distances.data();
  p.shapeTexture = 0;
  p.shapeBand = l;
  p.shapeNoise = noise;
  p.shapeNoiseScale = scale;
  p.noiseScale = std::max(1.5f * scale, 0.001f);
  p.domainWarpScale = std::min(defaults.domainWarpScale, std::max(2.0f * scale, 0.001f));
  p.marchWarpScale = std::min(defaults.marchWarpScale, std::max(3.0f * scale, 0.001f));
  p.carveScale = std::min(defaults.carveScale, std::max(scale, 0.001f));
  p.extentX = p.extentY = 0.0f;
  p.coverageStrength = 0.0f;
  p.layer2Density = p.layer3Density = p.layer4Density = 0.0f;
  p.windX = p.windY = 0.0f;
  // Density is multiplied by 150 / (2(l + d)), kept within 1 to 2000: l 0.9 and d 2 give 150 /
  // 5.8, about 25.9.
  p.density *= std::max(std::min(150.0f / std::max(2.0f * (l + d), 0.001f), 2000.0f), 1.0f);
  // Host ticks to seconds, at the host's 4800 ticks per second.
  p.time = static_cast<float>(t) / 4800.0f;
  p.baseAltitude = field.meshMin.z - margin;
  p.thickness = (field.meshMax.z + margin) - (field.meshMin.z - margin);
  deck.boxMin = {field.meshMin.x - margin, field.meshMin.y - margin, field.meshMin.z - margin};
  deck.boxMax = {field.meshMax.x + margin, field.meshMax.y + margin, field.meshMax.z + margin};
  deck.resolutionFactor = 8.0f;
  for (size_t a = 0; a < 3; ++a) deck.boxCentre[a] = 0.5f * (deck.boxMin[a] + deck.boxMax[a]);
  deck.index = 1;
  volume->decks.push_back(deck);

  volume->shape = entry.field;
  // The field is in metres; the walk scales the whole transform to metres after.
  volume->toWorld = node->GetObjectTM(t);
  // Dividing by u here cancels the walk's later multiply by u, so a field point in metres lands at
  // its object-space position: with u 0.01, 1 m is 100 units.
  if (u != 1.0f) volume->toWorld = ScaleMatrix(Point3(1.0f / u, 1.0f / u, 1.0f / u)) * volume->toWorld;
  // The walk's FinishVolumeTransform computes toLocal again after it scales toWorld to metres.
  volume->toLocal = Inverse(volume->toWorld);
  volume->material = vm;
  BuildDensityMapGrid(node, t, volume);
  return true;
}
