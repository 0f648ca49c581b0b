/*
 * Fills a mesh with a regular triangulated grid: vertices and channel-1 coordinates first, then
 * the faces that index both, then the geometry cache is invalidated.
 */
#include "platform/host/scene/mesh_test_control.h"

namespace simhost::testcontrol {

void FillGrid(Mesh& m, int w, int h, MtlID id) {
  // Without keep the old contents are dropped, so a 2 x 1 grid holds exactly 3 * 2 = 6 vertices.
  m.setNumVerts((w + 1) * (h + 1));
  // One texture vertex per vertex, so face and texture-face corners can use the same indices.
  m.setNumTVerts(m.getNumVerts());
  for (int y = 0; y <= h; ++y) {
    for (int x = 0; x <= w; ++x) {
      const int v = y * (w + 1) + x;
      m.setVert(v, static_cast<float>(x), static_cast<float>(y), 0.0f);
      m.setTVert(v, UVVert(static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h),
                           0.0f));
    }
  }
  // Two triangles per quad, as laid out by the loop below.
  m.setNumFaces(2 * w * h);
  m.setNumTVFaces(2 * w * h);
  int f = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto a = static_cast<DWORD>(y * (w + 1) + x);
      // c is the vertex one row above a (a + w + 1), d the one to its right.
      const DWORD b = a + 1, c = a + static_cast<DWORD>(w) + 1, d = c + 1;
      const DWORD tris[2][3] = {{a, b, d}, {a, d, c}};
      for (const auto& t : tris) {
        Face& face = m.faces[static_cast<std::size_t>(f)];
        face.setVerts(t[0], t[1], t[2]);
        face.setSmGroup(1);
        face.setMatID(id);
        m.getTVFace(f).setTVerts(t[0], t[1], t[2]);
        ++f;
      }
    }
  }
  // The vertices were written directly, so the geometry cache is marked stale.
  m.InvalidateGeomCache();
}

}  // namespace simhost::testcontrol
