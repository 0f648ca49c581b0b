// The corner bake: colours of base-colour and emission maps that depend on the
// surface point (3D maps, other channels), evaluated at every corner of the
// faces that use them and packed into the cache's corner arrays.
#pragma once

#include "platform/host/maths/matrix3.h"
#include "platform/host/materials/texmap.h"
#include "platform/host/scene/mesh.h"
#include "renderer/mesh/mesh_cache.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class INode;

namespace owmesh {

inline constexpr std::size_t kCornerChunkFaces = 4096;

// The corner-evaluated maps of one face material id (null: none).
struct CornerMaps {
  Texmap* base = nullptr;
  Texmap* emission = nullptr;
};

// What every bake worker reads; the corner arrays were sized before the
// workers start, and each worker writes only its own faces' entries.
struct CornerBakeInputs {
  const Mesh* mesh = nullptr;
  const float* normals = nullptr;  // the corners' world normals, 9 floats per face
  TimeValue t = 0;
  Matrix3 objToWorld;
  Matrix3 worldToObj;
  Matrix3 normalToWorld;  // the inverse of objToWorld without its translation
  Box3 box;  // object space
  bool channel[4] = {false, false, false, false};  // channels 0 to 3 with vertices and faces
  std::vector<std::pair<MtlID, CornerMaps>> maps;  // sorted by id
  std::size_t firstFace = 0;
  uint32_t* cornerBase = nullptr;
  uint32_t* cornerEmission = nullptr;
};

// The transform of normals to world space: the inverse of tm without its translation.
Matrix3 NormalTransform(const Matrix3& tm);
// A normal through that transform, (n . row0, n . row1, n . row2), made unit.
inline Point3 ToWorldNormal(const Matrix3& normalTm, const Point3& n) {
  return Point3(DotProd(n, normalTm.GetRow(0)), DotProd(n, normalTm.GetRow(1)), DotProd(n, normalTm.GetRow(2)))
      .Normalize();
}

// Bakes the corners of faces [begin, end) that use a corner-evaluated map.
void BakeCornersWorker(const CornerBakeInputs& in, std::size_t begin, std::size_t end);

}  // namespace owmesh

// The corner colours of the node's faces, which start at firstFace in the
// cache; normals holds their corners' render normals in world space (9 floats
// per face, as the extraction writes them). Readies each corner-evaluated map of the node's sub-materials at t on
// the calling thread, narrows validity to theirs, then bakes on `threads`
// workers (0: min(hardware threads, 32); a worker that cannot start leaves its
// share to the calling thread). Nothing happens without a node material or
// faces. False, with the node's corners left 0, when a map failed.
bool AddMeshNode(INode* node, const Mesh& mesh, const float* normals, const Matrix3& tm, TimeValue t,
                 std::size_t firstFace, owmesh::MeshSceneCache& cache, Interval& validity, unsigned threads = 0);
