/*
 * Evaluates point-dependent base-colour and emission maps at every face corner. AddMeshNode first
 * builds a table of each face material id's corner maps, sorted by id. It readies each map once on
 * the calling thread and narrows validity to match. It then sizes the cache's shared corner arrays
 * and fills CornerBakeInputs. Workers run BakeCornersWorker over chunks of faces; each reads only
 * the inputs and writes only its own faces' slots.
 */
#include "renderer/mesh/corner_bake.h"

#include "common/fork_join.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/materials/material_convert.h"
#include "renderer/materials/material_names.h"
#include "renderer/materials/param_lookup.h"
#include "renderer/materials/shade_contexts.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/mesh/mesh_extract.h"

#include <algorithm>
#include <unordered_set>

namespace owmesh {

namespace {

// The sub-material's base and emission maps that need corner evaluation.
CornerMaps CornerMapsOf(Mtl* sub, TimeValue t) {
  CornerMaps maps;
  Texmap* base = FindBaseColorMap(sub, t);
  if (NeedsCornerEval(base, 0)) maps.base = base;
  // Starts on; only the lookup can switch emission off.
  bool emissionOn = true;
  GetBoolParam(sub, t, mtlnames::kEmissionMapOn, emissionOn);
  Texmap* emission = emissionOn ? GetTexmapParam(sub, t, mtlnames::kEmissionMap) : nullptr;
  if (NeedsCornerEval(emission, 0)) maps.emission = emission;
  return maps;
}

const CornerMaps* MapsFor(const CornerBakeInputs& in, MtlID id) {
  // A binary search that relies on AddMeshNode keeping maps sorted by id.
  const auto it = std::lower_bound(in.maps.begin(), in.maps.end(), id,
                                   [](const auto& entry, MtlID key) { return entry.first < key; });
  return it != in.maps.end() && it->first == id ? &it->second : nullptr;
}

// Channel c's coordinate at corner k of face f, or zero where the channel lacks it.
Point3 MapVertex(const CornerBakeInputs& in, int c, std::size_t f, int k) {
  if (!in.channel[c]) return Point3();
  const MeshMap& map = in.mesh->Map(c);
  // Faces past the channel's face list, and corner indices past its vertices, read as zero instead
  // of out of bounds.
  if (f >= map.tf.size()) return Point3();
  const DWORD tv = map.tf[f].t[k];
  return tv < map.tv.size() ? map.tv[tv] : Point3();
}

}  // namespace

Matrix3 NormalTransform(const Matrix3& tm) {
  Matrix3 rotation = tm;
  // The translation is dropped first, so only the linear part is inverted.
  rotation.NoTrans();
  return Inverse(rotation);
}

void BakeCornersWorker(const CornerBakeInputs& in, std::size_t begin, std::size_t end) {
  const Mesh& mesh = *in.mesh;
  const std::size_t verts = mesh.verts.size();
  CornerSC sc;
  sc.time = in.t;
  sc.objToWorld = in.objToWorld;
  sc.worldToObj = in.worldToObj;
  sc.box = in.box;
  for (std::size_t f = begin; f < end; ++f) {
    const Face& face = mesh.faces[f];
    const CornerMaps* maps = MapsFor(in, face.getMatID());
    // Faces whose id has no corner-evaluated map are skipped, and their slots are left untouched.
    if (!maps || (!maps->base && !maps->emission)) continue;
    // A vertex index past verts skips the face rather than reading out of bounds.
    if (face.v[0] >= verts || face.v[1] >= verts || face.v[2] >= verts) continue;
    const Point3& p0 = mesh.verts[face.v[0]];
    const Point3& p1 = mesh.verts[face.v[1]];
    const Point3& p2 = mesh.verts[face.v[2]];
    // The face normal is the object-space cross product, taken to world space and made unit; the
    // winding decides which side it faces.
    sc.faceNormal = ToWorldNormal(in.normalToWorld, CrossProd(p1 - p0, p2 - p0));
    sc.mtlNum = face.getMatID();
    // Slots are counted across the whole cache, 3 per face from the node's firstFace. Normals
    // below are counted from this node's face 0.
    const std::size_t slot = 3 * (in.firstFace + f);
    for (int k = 0; k < 3; ++k) {
      sc.pObj = mesh.verts[face.v[k]];
      sc.p = sc.pObj * in.objToWorld;
      const float* n = in.normals + 9 * f + 3 * static_cast<std::size_t>(k);
      sc.normal = Point3(n[0], n[1], n[2]);
      // Every channel up to CornerSC::kChannels is filled, so a map on any of them finds its
      // coordinates.
      for (int c = 0; c < CornerSC::kChannels; ++c) sc.uvw[c] = MapVertex(in, c, f, k);
      // A null array pointer skips the write. PackRGBA8 stores alpha 255 whatever the map's alpha.
      if (maps->base && in.cornerBase) in.cornerBase[slot + k] = PackRGBA8(maps->base->EvalColor(sc));
      if (maps->emission && in.cornerEmission) in.cornerEmission[slot + k] = PackRGBA8(maps->emission->EvalColor(sc));
    }
  }
}

}  // namespace owmesh

bool AddMeshNode(INode* node, const Mesh& mesh, const float* normals, const Matrix3& tm, TimeValue t,
                 std::size_t firstFace, owmesh::MeshSceneCache& cache, Interval& validity, unsigned threads) {
  using owmesh::CornerMaps;
  Mtl* material = node ? node->GetMtl() : nullptr;
  const std::size_t faceCount = mesh.faces.size();
  if (!material || faceCount == 0) return true;

  owmesh::CornerBakeInputs in;
  bool anyBase = false, anyEmission = false;
  std::unordered_set<Texmap*> readied;
  // A map shared by several ids, or used for both base and emission, is readied and counted in
  // validity only once.
  const auto ready = [&](Texmap* map) {
    if (!map || !readied.insert(map).second) return;
    PrepareTexmap(map, t);
    validity &= TexmapCacheValidity(map, t);
  };
  // One lookup per distinct material id.
  for (const Face& face : mesh.faces) {
    const MtlID id = face.getMatID();
    const auto it = std::lower_bound(in.maps.begin(), in.maps.end(), id,
                                     [](const auto& entry, MtlID key) { return entry.first < key; });
    if (it != in.maps.end() && it->first == id) continue;
    const CornerMaps maps = owmesh::CornerMapsOf(SubMaterialForFace(material, id, t), t);
    // Inserting at the lower-bound position keeps maps sorted for the check above and for MapsFor.
    in.maps.insert(it, {id, maps});
    ready(maps.base);
    ready(maps.emission);
    anyBase |= maps.base != nullptr;
    anyEmission |= maps.emission != nullptr;
  }
  if (!anyBase && !anyEmission) return true;

  // The arrays must reach this node's last corner. For example, firstFace 100 with 50 faces needs
  // 450 entries.
  const std::size_t corners = 3 * (firstFace + faceCount);
  if (anyBase && !cache.cornerBase) cache.cornerBase = std::make_shared<std::vector<uint32_t>>();
  if (anyEmission && !cache.cornerEmission) cache.cornerEmission = std::make_shared<std::vector<uint32_t>>();
  // The arrays only grow. Corners of nodes already baked keep their colours, and new entries start
  // at 0.
  for (auto* corner : {cache.cornerBase.get(), cache.cornerEmission.get()})
    if (corner && corner->size() < corners) corner->resize(corners, 0u);

  in.mesh = &mesh;
  in.normals = normals;
  in.t = t;
  in.objToWorld = tm;
  in.worldToObj = Inverse(tm);
  in.normalToWorld = owmesh::NormalTransform(tm);
  in.box.Init();
  for (const Point3& p : mesh.verts) in.box += p;
  for (int c = 0; c < 4; ++c)
    in.channel[c] = mesh.mapSupport(c) && mesh.Map(c).getNumVerts() > 0 && mesh.Map(c).getNumFaces() > 0;
  in.firstFace = firstFace;
  // Raw pointers are taken only after resizing, because a resize can move the storage.
  in.cornerBase = cache.cornerBase ? cache.cornerBase->data() : nullptr;
  in.cornerEmission = cache.cornerEmission ? cache.cornerEmission->data() : nullptr;
  try {
    wh::ParallelChunks(faceCount, owmesh::kCornerChunkFaces, threads,
                       [&in](std::size_t begin, std::size_t end) { owmesh::BakeCornersWorker(in, begin, end); });
  } catch (...) {
    // A map that throws leaves the node's corners empty rather than half baked.
    for (uint32_t* corner : {in.cornerBase, in.cornerEmission})
      if (corner) std::fill(corner + 3 * firstFace, corner + corners, 0u);
    return false;
  }
  return true;
}
