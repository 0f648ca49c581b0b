/*
 * Chooses a face corner's object-space normal: a specified normal with a valid id, else the render
 * vertex's normal (specified, sole, or smoothing-group match), else the face normal.
 */
#include "renderer/mesh/mesh_extract.h"

Point3 RenderNormal(const Mesh& mesh, const MeshNormalSpec* specified, int face, int corner) {
  if (specified && specified->GetNumFaces() == mesh.getNumFaces()) {
    const int id = specified->Face(face).GetNormalID(corner);
    if (id >= 0 && id < specified->GetNumNormals()) return specified->Normal(id);
  }
  const Face& f = mesh.faces[static_cast<std::size_t>(face)];
  const DWORD v = f.v[corner];
  if (v < static_cast<DWORD>(mesh.getNumRVerts())) {
    const RVertex& rv = mesh.getRVert(static_cast<int>(v));
    const int count = rv.NormalCount();
    if ((rv.rFlags & SPECIFIED_NORMAL) || count == 1) return rv.rn.getNormal();
    // Smoothing group 0 matches nothing, so such a face takes its face normal.
    if (count > 1 && rv.ern && f.smGroup != 0) {
      for (int i = 0; i < count; ++i)
        if (rv.ern[i].getSmGroup() & f.smGroup) return rv.ern[i].getNormal();
    }
  }
  return mesh.getFaceNormal(face);
}
