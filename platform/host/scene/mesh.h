// The host's triangle mesh: vertices, faces with smoothing groups, edge
// visibility and material ids, map channels (0..n-1 plus hidden ones; the
// texture vertices and faces are channel 1), the normals it builds per face
// and per render vertex, and optional specified (user-set) normals.
#pragma once

#include "platform/host/maths/box3.h"
#include "platform/host/scene/object_display.h"
#include "platform/win/win_types.h"

#include <array>
#include <optional>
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

// One normal of a render vertex and the smoothing groups of the faces it serves.
class RNormal {
public:
  RNormal() = default;
  RNormal(const Point3& n, DWORD smGroup) : normal_(n), smGroup_(smGroup) {}
  const Point3& getNormal() const { return normal_; }
  void setNormal(const Point3& n) { normal_ = n; }
  DWORD getSmGroup() const { return smGroup_; }
  void setSmGroup(DWORD g) { smGroup_ = g; }

private:
  Point3 normal_;
  DWORD smGroup_ = 0;
};

// The low bits of RVertex::rFlags count its normals; a specified normal is the
// single normal rn.
inline constexpr DWORD NORCT_MASK = 0x000000FFu;
inline constexpr DWORD SPECIFIED_NORMAL = 0x00004000u;

// The normals a vertex renders with: with one normal it is rn; with several,
// ern points at the first of NormalCount() normals in its mesh's pool (rn then
// holds the first of them). ern is null otherwise.
class RVertex {
public:
  DWORD rFlags = 0;
  RNormal rn;
  RNormal* ern = nullptr;

  int NormalCount() const { return static_cast<int>(rFlags & NORCT_MASK); }
};
// A mesh holds one per vertex: millions in a large mesh.
static_assert(sizeof(RVertex) <= 32, "render vertex grew");

// A mesh's render vertices and the one pool their extra normals live in; a copy
// points its vertices into its own pool.
class RVertexTable {
public:
  std::vector<RVertex> verts;
  std::vector<RNormal> pool;

  RVertexTable() = default;
  RVertexTable(const RVertexTable& other);
  RVertexTable& operator=(const RVertexTable& other);
  // Moving keeps the pool's storage, so the pointers stay good.
  RVertexTable(RVertexTable&&) noexcept = default;
  RVertexTable& operator=(RVertexTable&&) noexcept = default;

private:
  void PointInto(const RNormal* otherPool);
};

// The corners of one face in the specified normal array; -1 for a corner
// without a specified normal.
class MeshNormalFace {
public:
  int GetNormalID(int corner) const { return corner >= 0 && corner < 3 ? id_[corner] : -1; }
  void SetNormalID(int corner, int id) {
    if (corner >= 0 && corner < 3) id_[corner] = id;
  }

private:
  int id_[3] = {-1, -1, -1};
};

// Normals set explicitly on a mesh, each face pointing its corners into them.
class MeshNormalSpec {
public:
  int GetNumFaces() const { return static_cast<int>(faces_.size()); }
  int GetNumNormals() const { return static_cast<int>(normals_.size()); }
  void SetNumFaces(int n) { faces_.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
  void SetNumNormals(int n) { normals_.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
  Point3& Normal(int i) { return normals_[static_cast<std::size_t>(i)]; }
  const Point3& Normal(int i) const { return normals_[static_cast<std::size_t>(i)]; }
  MeshNormalFace& Face(int f) { return faces_[static_cast<std::size_t>(f)]; }
  const MeshNormalFace& Face(int f) const { return faces_[static_cast<std::size_t>(f)]; }
  // Normalises every normal and points corners naming a missing normal at none.
  BOOL CheckNormals();

private:
  std::vector<Point3> normals_;
  std::vector<MeshNormalFace> faces_;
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
  // Resizes. Without keep the old contents are dropped first and the array holds
  // exactly n; with keep it grows as a list does, for meshes built piece by piece.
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

  // Texture vertices and faces: those of channel 1 (none without the channel).
  int getNumTVerts() const { return mapSupport(1) ? Map(1).getNumVerts() : 0; }
  int getNumTVFaces() const { return mapSupport(1) ? Map(1).getNumFaces() : 0; }
  // Setting a count turns channel 1 on.
  void setNumTVerts(int n, BOOL keep = FALSE);
  void setNumTVFaces(int n, BOOL keep = FALSE);
  UVVert& getTVert(int i) { return Map(1).tv[static_cast<std::size_t>(i)]; }
  void setTVert(int i, const UVVert& p) { getTVert(i) = p; }
  TVFace& getTVFace(int f) { return Map(1).tf[static_cast<std::size_t>(f)]; }
  const TVFace& getTVFace(int f) const { return Map(1).tf[static_cast<std::size_t>(f)]; }

  // The render vertices' normals by smoothing group: faces that share a vertex
  // and a smoothing group share its normal; a face without smoothing groups gets
  // a normal of its own at each corner. A vertex's specified normal (setNormal)
  // is kept.
  void buildNormals();
  // Valid after buildNormals; getNumRVerts is 0 before.
  int getNumRVerts() const { return static_cast<int>(rVerts_.verts.size()); }
  RVertex& getRVert(int i) { return rVerts_.verts[static_cast<std::size_t>(i)]; }
  const RVertex& getRVert(int i) const { return rVerts_.verts[static_cast<std::size_t>(i)]; }
  // Gives back the render vertices, specified normals with them.
  void freeRVerts();
  // The face's unit normal from its corners (zero for a face without area or
  // naming a missing vertex); computed when asked, so no mesh holds a copy.
  Point3 getFaceNormal(int f) const;
  // Gives vertex i (after buildNormals) a specified normal that later builds keep.
  void setNormal(int i, const Point3& n);

  // The specified normals, or null when the mesh has none.
  MeshNormalSpec* GetSpecifiedNormals() { return specNormals_ ? &*specNormals_ : nullptr; }
  // Gives the mesh an empty set of specified normals when it has none.
  void SpecifyNormals();
  void ClearSpecifiedNormals() { specNormals_.reset(); }

  void InvalidateGeomCache();
  void InvalidateTopologyCache();
  void buildBoundingBox();
  Box3 getBoundingBox(Matrix3* tm = nullptr);
  // Empties the mesh and gives its storage back.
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
  // The normals of the vertices that buildNormals marked as having several.
  void GatherSeveralNormals();

  std::vector<MeshMap> maps_;
  std::array<MeshMap, NUM_HIDDENMAPS> hidden_;
  RVertexTable rVerts_;
  std::optional<MeshNormalSpec> specNormals_;
  Box3 bounds_;
  bool boundsValid_ = false;
  int geomInvalidations_ = 0;
};
