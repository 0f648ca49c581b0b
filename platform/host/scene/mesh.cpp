#include "platform/host/scene/mesh.h"

#include <cstdint>
#include <stdexcept>

namespace {

std::size_t Count(int n) { return static_cast<std::size_t>(n < 0 ? 0 : n); }

// The array with n value-initialised elements in storage of exactly n: storage of
// another size is given back first, so a mesh never keeps the pages of a larger one.
template <class T>
void Refill(std::vector<T>& array, std::size_t n) {
  if (array.capacity() != n) std::vector<T>().swap(array);
  array.assign(n, T());
}

// Without keep, a fresh array of n; with keep, the contents kept and the array grown
// as a list grows, so that a mesh built piece by piece is not copied at every piece.
template <class T>
void SetCount(std::vector<T>& array, int n, BOOL keep) {
  if (keep) array.resize(Count(n));
  else Refill(array, Count(n));
}

template <class T>
void Release(std::vector<T>& array) {
  std::vector<T>().swap(array);
}

}  // namespace

void Face::setEdgeVisFlags(int va, int vb, int vc) {
  flags &= ~EDGE_ALL;
  if (va) flags |= EDGE_A;
  if (vb) flags |= EDGE_B;
  if (vc) flags |= EDGE_C;
}

void Face::setEdgeVis(int edge, int vis) {
  const DWORD bit = 1u << edge;
  flags = vis ? (flags | bit) : (flags & ~bit);
}

void MeshMap::setNumVerts(int n, BOOL keep) { SetCount(tv, n, keep); }

void MeshMap::setNumFaces(int n, BOOL keep) { SetCount(tf, n, keep); }

void MeshMap::Clear() {
  Release(tv);
  Release(tf);
  supported = false;
}

// Channel 0 (vertex colours) and 1 (the first texture channel) exist on a new mesh.
Mesh::Mesh() : maps_(2) { maps_[1].supported = true; }

BOOL Mesh::setNumVerts(int n, BOOL keep) {
  SetCount(verts, n, keep);
  InvalidateGeomCache();
  return TRUE;
}

BOOL Mesh::setNumFaces(int n, BOOL keep, BOOL) {
  SetCount(faces, n, keep);
  InvalidateTopologyCache();
  return TRUE;
}

void Mesh::setNumMaps(int n, BOOL keep) {
  if (n < 0) n = 0;
  if (n > MAX_MESHMAPS) n = MAX_MESHMAPS;
  if (!keep) maps_.clear();
  maps_.resize(static_cast<std::size_t>(n));
}

BOOL Mesh::mapSupport(int mp) const {
  if (mp < 0) return (-mp <= NUM_HIDDENMAPS && hidden_[static_cast<std::size_t>(-mp - 1)].supported) ? TRUE : FALSE;
  return (mp < getNumMaps() && maps_[static_cast<std::size_t>(mp)].supported) ? TRUE : FALSE;
}

void Mesh::setMapSupport(int mp, BOOL support) {
  if (mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS) return;
  if (mp >= getNumMaps()) {
    if (!support) return;
    setNumMaps(mp + 1, TRUE);
  }
  MeshMap& m = Map(mp);
  if (!support) m.Clear();
  m.supported = support != FALSE;
}

MeshMap& Mesh::Map(int mp) {
  if (mp < 0) {
    if (-mp > NUM_HIDDENMAPS) throw std::out_of_range("map channel");
    return hidden_[static_cast<std::size_t>(-mp - 1)];
  }
  return maps_.at(static_cast<std::size_t>(mp));
}

const MeshMap& Mesh::Map(int mp) const { return const_cast<Mesh*>(this)->Map(mp); }

void Mesh::setNumMapVerts(int mp, int n, BOOL keep) { Map(mp).setNumVerts(n, keep); }
void Mesh::setNumMapFaces(int mp, int n, BOOL keep) { Map(mp).setNumFaces(n, keep); }

BOOL MeshNormalSpec::CheckNormals() {
  for (Point3& n : normals_) n = n.Normalize();
  for (MeshNormalFace& f : faces_)
    for (int k = 0; k < 3; ++k)
      if (f.GetNormalID(k) >= GetNumNormals()) f.SetNormalID(k, -1);
  return TRUE;
}

void Mesh::setNumTVerts(int n, BOOL keep) {
  setMapSupport(1);
  Map(1).setNumVerts(n, keep);
}

void Mesh::setNumTVFaces(int n, BOOL keep) {
  setMapSupport(1);
  Map(1).setNumFaces(n, keep);
}

namespace {

// The unit normal of a face, zero when it names a missing vertex or has no area.
Point3 FaceNormalOf(const std::vector<Point3>& verts, const Face& f) {
  const std::size_t n = verts.size();
  if (f.v[0] >= n || f.v[1] >= n || f.v[2] >= n) return Point3();
  const Point3& a = verts[f.v[0]];
  return CrossProd(verts[f.v[1]] - a, verts[f.v[2]] - a).Normalize();
}

}  // namespace

namespace {

// While normals are built: the vertex has several, to be gathered from its faces.
constexpr DWORD kSeveral = 2;

// The faces around each vertex in face order: those of vertex v are
// faces[first[v] .. first[v + 1]), a face once per corner on v.
struct FacesAround {
  std::vector<std::size_t> first;
  std::vector<std::uint32_t> faces;
};

// Only the vertices marked as having several normals get their faces.
FacesAround FacesAroundVertices(const std::vector<Face>& faces, const std::vector<RVertex>& rVerts) {
  FacesAround around;
  const std::size_t n = rVerts.size();
  const auto built = [&](DWORD v) { return v < n && rVerts[v].rFlags == kSeveral; };
  around.first.assign(n + 1, 0);
  for (const Face& f : faces)
    for (DWORD v : f.v)
      if (built(v)) ++around.first[v + 1];
  for (std::size_t v = 0; v < n; ++v) around.first[v + 1] += around.first[v];
  around.faces.resize(around.first[n]);
  // Each vertex's start moves to its end as its faces go in, then all move back one place.
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (DWORD v : faces[f].v)
      if (built(v)) around.faces[around.first[v]++] = static_cast<std::uint32_t>(f);
  for (std::size_t v = n; v > 0; --v) around.first[v] = around.first[v - 1];
  around.first[0] = 0;
  return around;
}

// The unnormalised normals of one vertex from its faces, in face order, into out;
// answers their count. The first face makes a normal; each later one adds to the
// first normal whose smoothing groups meet its own, or else makes another (while
// fewer than NORCT_MASK), so a face without smoothing groups always makes its own.
int VertexNormals(const std::uint32_t* around, std::size_t count, const std::vector<Face>& faces,
                  const std::vector<Point3>& verts, RNormal* out) {
  int made = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Face& face = faces[around[i]];
    const DWORD sm = face.smGroup;
    const Point3 n = FaceNormalOf(verts, face);
    RNormal* shared = nullptr;
    if (made > 0 && sm != 0) {
      for (int k = 0; k < made && !shared; ++k)
        if (out[k].getSmGroup() & sm) shared = &out[k];
    }
    if (shared) {
      shared->setNormal(shared->getNormal() + n);
      shared->setSmGroup(shared->getSmGroup() | sm);
    } else if (made < static_cast<int>(NORCT_MASK)) {
      out[made++] = RNormal(n, sm);
    }
  }
  return made;
}

void Normalise(RNormal& rn) { rn.setNormal(rn.getNormal().Normalize()); }

}  // namespace

RVertexTable::RVertexTable(const RVertexTable& other) : verts(other.verts), pool(other.pool) {
  PointInto(other.pool.data());
}

RVertexTable& RVertexTable::operator=(const RVertexTable& other) {
  if (this != &other) {
    verts = other.verts;
    pool = other.pool;
    PointInto(other.pool.data());
  }
  return *this;
}

void RVertexTable::PointInto(const RNormal* otherPool) {
  for (RVertex& v : verts)
    if (v.ern) v.ern = pool.data() + (v.ern - otherPool);
}

// Sized once: a render vertex per vertex, then, with the count of every vertex's
// normals known, one pool holding exactly the normals of the vertices that have
// several.
void Mesh::buildNormals() {
  // Specified normals are kept; every other vertex starts without normals.
  std::vector<RVertex>& rVerts = rVerts_.verts;
  if (rVerts.capacity() != verts.size()) {
    std::vector<RVertex> kept(verts.size());
    for (std::size_t v = 0; v < kept.size() && v < rVerts.size(); ++v)
      if (rVerts[v].rFlags & SPECIFIED_NORMAL) kept[v] = rVerts[v];
    rVerts.swap(kept);
  } else {
    rVerts.resize(verts.size());
    for (RVertex& rv : rVerts)
      if (!(rv.rFlags & SPECIFIED_NORMAL)) rv = RVertex();
  }
  Release(rVerts_.pool);

  // One walk over the faces settles every vertex whose faces all share one normal
  // (the first face makes it, each later one meets its smoothing groups), as most
  // vertices of smooth meshes and of triangle soups do. A vertex where a face does
  // not is marked and gathered again from the faces around it.
  bool several = false;
  for (const Face& face : faces) {
    const Point3 n = FaceNormalOf(verts, face);
    const DWORD sm = face.smGroup;
    for (DWORD v : face.v) {
      if (v >= rVerts.size()) continue;
      RVertex& rv = rVerts[v];
      if (rv.rFlags == 0) {
        rv.rn = RNormal(n, sm);
        rv.rFlags = 1;
      } else if (rv.rFlags == 1) {
        if (sm != 0 && (rv.rn.getSmGroup() & sm)) {
          rv.rn.setNormal(rv.rn.getNormal() + n);
          rv.rn.setSmGroup(rv.rn.getSmGroup() | sm);
        } else {
          rv.rFlags = kSeveral;
          several = true;
        }
      }
    }
  }
  for (RVertex& rv : rVerts)
    if (rv.rFlags == 1) Normalise(rv.rn);
  if (several) GatherSeveralNormals();
}

void Mesh::GatherSeveralNormals() {
  std::vector<RVertex>& rVerts = rVerts_.verts;
  const FacesAround around = FacesAroundVertices(faces, rVerts);
  const auto gather = [&](std::size_t v, RNormal* out) {
    const std::size_t first = around.first[v];
    return VertexNormals(&around.faces[first], around.first[v + 1] - first, faces, verts, out);
  };
  RNormal counted[NORCT_MASK];
  std::size_t pooled = 0;
  for (std::size_t v = 0; v < rVerts.size(); ++v)
    if (rVerts[v].rFlags == kSeveral) pooled += static_cast<std::size_t>(gather(v, counted));
  rVerts_.pool.resize(pooled);
  RNormal* next = rVerts_.pool.data();
  for (std::size_t v = 0; v < rVerts.size(); ++v) {
    RVertex& rv = rVerts[v];
    if (rv.rFlags != kSeveral) continue;
    const int count = gather(v, next);
    for (int k = 0; k < count; ++k) Normalise(next[k]);
    rv.rFlags = static_cast<DWORD>(count);
    rv.ern = next;
    rv.rn = next[0];
    next += count;
  }
}

void Mesh::freeRVerts() { rVerts_ = RVertexTable(); }

Point3 Mesh::getFaceNormal(int f) const { return FaceNormalOf(verts, faces[static_cast<std::size_t>(f)]); }

void Mesh::setNormal(int i, const Point3& n) {
  if (i < 0) return;
  std::vector<RVertex>& rVerts = rVerts_.verts;
  if (static_cast<std::size_t>(i) >= rVerts.size()) rVerts.resize(static_cast<std::size_t>(i) + 1);
  RVertex& rv = rVerts[static_cast<std::size_t>(i)];
  rv.rFlags = SPECIFIED_NORMAL | 1u;
  rv.rn = RNormal(n, 0);
  rv.ern = nullptr;
}

void Mesh::SpecifyNormals() {
  if (!specNormals_) specNormals_.emplace();
}

void Mesh::InvalidateGeomCache() {
  boundsValid_ = false;
  ++geomInvalidations_;
}

void Mesh::InvalidateTopologyCache() { boundsValid_ = false; }

void Mesh::buildBoundingBox() {
  bounds_.Init();
  for (const Point3& p : verts) bounds_ += p;
  boundsValid_ = true;
}

Box3 Mesh::getBoundingBox(Matrix3* tm) {
  if (tm) {
    Box3 b;
    for (const Point3& p : verts) b += p * *tm;
    return b;
  }
  if (!boundsValid_) buildBoundingBox();
  return bounds_;
}

void Mesh::FreeAll() {
  Release(verts);
  Release(faces);
  maps_ = std::vector<MeshMap>(2);
  maps_[1].supported = true;
  for (MeshMap& m : hidden_) m.Clear();
  freeRVerts();
  specNormals_.reset();
  boundsValid_ = false;
}
