// The host's triangle mesh: vertices, faces with smoothing groups, edge
// visibility and material ids, and map channels (0..n-1 plus hidden ones).
#pragma once

#include "platform/host/maths/box3.h"
#include "platform/host/scene/object_display.h"
#include "platform/win/win_types.h"

#include <array>
#include <vector>

using MtlID = unsigned short;
using UVVert = Point3;

inline constexpr DWORD EDGE_A = 1;
inline constexpr DWORD EDGE_B = 2;
inline constexpr DWORD EDGE_C = 4;
inline constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;
inline constexpr int EDGE_INVIS = 0;
inline constexpr int EDGE_VIS = 1;
inline constexpr int MAX_MESHMAPS = 100;
// Hidden channels: -1 alpha, -2 illumination.
inline constexpr int NUM_HIDDENMAPS = 2;
inline constexpr int MAP_ALPHA = -1;
inline constexpr int MAP_SHADING = -2;

class Face {
public:
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;
  // Low bits: edge visibility; high 16 bits: material id.
  DWORD flags = 0;

  void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
  void setSmGroup(DWORD g) { smGroup = g; }
  void setEdgeVisFlags(int va, int vb, int vc);
  void setEdgeVis(int edge, int vis);
  int getEdgeVis(int edge) const { return (flags >> edge) & 1u; }
  MtlID getMatID() const { return static_cast<MtlID>(flags >> 16); }
  void setMatID(MtlID id) { flags = (flags & 0xFFFFu) | (static_cast<DWORD>(id) << 16); }
  DWORD getVert(int i) const { return v[i]; }
};

class TVFace {
public:
  DWORD t[3] = {0, 0, 0};
  void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a; t[1] = b; t[2] = c; }
};

class MeshMap {
public:
  std::vector<UVVert> tv;
  std::vector<TVFace> tf;
  bool supported = false;

  int getNumVerts() const { return static_cast<int>(tv.size()); }
  int getNumFaces() const { return static_cast<int>(tf.size()); }
  int vnum() const { return getNumVerts(); }
  int fnum() const { return getNumFaces(); }
  void setNumVerts(int n, BOOL keep = FALSE);
  void setNumFaces(int n, BOOL keep = FALSE);
  void Clear();
};

class Mesh : public MaxSDK::Graphics::IMeshDisplay2 {
public:
  std::vector<Point3> verts;
  std::vector<Face> faces;

  Mesh();
  // The mesh's display interface (IMESH_DISPLAY2_INTERFACE_ID), else null.
  void* GetInterface(Interface_ID id);

  int getNumVerts() const { return static_cast<int>(verts.size()); }
  int getNumFaces() const { return static_cast<int>(faces.size()); }
  // Resizes; without keep the old contents are dropped first.
  BOOL setNumVerts(int n, BOOL keep = FALSE);
  BOOL setNumFaces(int n, BOOL keep = FALSE, BOOL synchSel = TRUE);
  void setVert(int i, const Point3& p) { verts[static_cast<std::size_t>(i)] = p; }
  void setVert(int i, float x, float y, float z) { setVert(i, Point3(x, y, z)); }
  Point3& getVert(int i) { return verts[static_cast<std::size_t>(i)]; }
  MtlID getFaceMtlIndex(int f) const { return faces[static_cast<std::size_t>(f)].getMatID(); }
  void setFaceMtlIndex(int f, MtlID id) { faces[static_cast<std::size_t>(f)].setMatID(id); }

  // Map channels: 0 .. getNumMaps()-1 and the hidden channels -1, -2.
  int getNumMaps() const { return static_cast<int>(maps_.size()); }
  void setNumMaps(int n, BOOL keep = FALSE);
  BOOL mapSupport(int mp) const;
  // Turning a channel on grows the channel list when needed.
  void setMapSupport(int mp, BOOL support = TRUE);
  MeshMap& Map(int mp);
  const MeshMap& Map(int mp) const;
  void setNumMapVerts(int mp, int n, BOOL keep = FALSE);
  void setNumMapFaces(int mp, int n, BOOL keep = FALSE);
  int getNumMapVerts(int mp) const { return Map(mp).getNumVerts(); }

  void InvalidateGeomCache();
  void InvalidateTopologyCache();
  // Explicit normals are not kept by the simulated mesh: every normal is derived
  // from the faces, so there is nothing to clear.
  void ClearSpecifiedNormals() {}
  void buildBoundingBox();
  Box3 getBoundingBox(Matrix3* tm = nullptr);
  void FreeAll();
  // Builds the viewport data of the mesh (recorded by the simulated host).
  bool PrepareDisplay(const MaxSDK::Graphics::GenerateMeshRenderItemsContext& context);
  // One render item of the mesh's triangles as they are now, in the node's
  // wire colour, flat shaded.
  bool GetRenderItems(const MaxSDK::Graphics::GenerateMeshRenderItemsContext& context,
                      MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                      MaxSDK::Graphics::IRenderItemContainer& target) override;

  int GeomCacheInvalidations() const { return geomInvalidations_; }

private:
  std::vector<MeshMap> maps_;
  std::array<MeshMap, NUM_HIDDENMAPS> hidden_;
  Box3 bounds_;
  bool boundsValid_ = false;
  int geomInvalidations_ = 0;
};
