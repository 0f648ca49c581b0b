/*
 * Fills and reads AgingInput, the modifier's flat copy of its input mesh. CopyInputMesh flattens
 * positions, corners and 1-based material ids, and computes the bounding box in the same pass.
 * View hands these vectors to the engine without copying them. InputMeshHash samples the view
 * cheaply to detect a changed mesh, and BuildTriangleSoup expands each face into its own triangle
 * for measuring.
 */
#include "aging/aging_input.h"

#include "aging/engine/mesh_view_access.h"
#include "common/hash.h"
#include "platform/host/scene/mesh.h"

#include <algorithm>

wh::MeshView AgingInput::View() const {
  return {positions.data(), VertexCount(), faces.data(), FaceCount(), materialIds.data()};
}

void CopyInputMesh(const Mesh& mesh, AgingInput& input) {
  const auto nV = static_cast<std::size_t>(mesh.getNumVerts());
  const auto nF = static_cast<std::size_t>(mesh.getNumFaces());
  input.positions.resize(3 * nV);
  input.faces.resize(3 * nF);
  input.materialIds.resize(nF);
  // With no vertices, lo stays above hi, which gives the empty box.
  Point3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (std::size_t v = 0; v < nV; ++v) {
    const Point3& p = mesh.verts[v];
    input.positions[3 * v] = p.x;
    input.positions[3 * v + 1] = p.y;
    input.positions[3 * v + 2] = p.z;
    // Written out rather than Box3's +=, which the host does not inline; NaN stays out.
    lo.x = p.x < lo.x ? p.x : lo.x;
    lo.y = p.y < lo.y ? p.y : lo.y;
    lo.z = p.z < lo.z ? p.z : lo.z;
    hi.x = p.x > hi.x ? p.x : hi.x;
    hi.y = p.y > hi.y ? p.y : hi.y;
    hi.z = p.z > hi.z ? p.z : hi.z;
  }
  input.box = Box3(lo, hi);
  for (std::size_t f = 0; f < nF; ++f) {
    const Face& face = mesh.faces[f];
    for (int k = 0; k < 3; ++k) input.faces[3 * f + k] = static_cast<int32_t>(face.v[k]);
    // Stored 1-based; the output step subtracts 1 again when it writes material ids back.
    input.materialIds[f] = static_cast<int32_t>(face.getMatID()) + 1;
  }
}

uint64_t InputMeshHash(const wh::MeshView& view, float unitsPerMetre) {
  const int32_t nV = view.vertexCount, nF = view.faceCount;
  uint64_t h = wh::HashCombine(0xA61E, static_cast<uint64_t>(nV));
  h = wh::HashCombine(h, static_cast<uint64_t>(nF));
  // Sampling stride. With 5000 vertices it is 5, so 1000 vertices are hashed; below 1994 vertices
  // every vertex is hashed.
  const int32_t sv = std::max(1, nV / 997);
  for (int32_t i = 0; i < nV; i += sv) {
    const float* p = view.positions + 3 * static_cast<std::size_t>(i);
    h = wh::HashCombine(h, wh::FloatBits(p[0]));
    h = wh::HashCombine(h, wh::FloatBits(p[2]));
  }
  const int32_t sf = std::max(1, nF / 997);
  for (int32_t j = 0; j < nF; j += sf) h = wh::HashCombine(h, static_cast<uint32_t>(wh::FaceMaterial(view, j)));
  // The units go into the hash too, so a change of scene units also counts as a changed mesh.
  return wh::HashCombine(h, wh::FloatBits(unitsPerMetre));
}

void BuildTriangleSoup(const wh::MeshView& view, std::vector<float>& soup) {
  soup.resize(9 * static_cast<std::size_t>(view.faceCount));
  for (int32_t f = 0; f < view.faceCount; ++f) {
    float* out = soup.data() + 9 * static_cast<std::size_t>(f);
    int32_t corners[3];
    if (!wh::FaceCorners(view, f, corners)) {
      int32_t anchor = 0;
      // Scanning from the last corner down leaves the first in-range corner as the anchor; when
      // none is in range it stays 0.
      for (int k = 2; k >= 0; --k) {
        const int32_t c = view.faces[3 * static_cast<std::size_t>(f) + k];
        if (c >= 0 && c < view.vertexCount) anchor = c;
      }
      corners[0] = corners[1] = corners[2] = anchor;
    }
    for (int k = 0; k < 3; ++k) {
      const float* p = view.positions + 3 * static_cast<std::size_t>(corners[k]);
      std::copy(p, p + 3, out + 3 * k);
    }
  }
}
