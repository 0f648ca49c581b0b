#include "platform/host/scene/mesh.h"

#include <stdexcept>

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

void MeshMap::setNumVerts(int n, BOOL keep) {
  if (!keep) tv.clear();
  tv.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
}

void MeshMap::setNumFaces(int n, BOOL keep) {
  if (!keep) tf.clear();
  tf.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
}

void MeshMap::Clear() {
  tv.clear();
  tf.clear();
  supported = false;
}

// Channel 0 (vertex colours) and 1 (the first texture channel) exist on a new mesh.
Mesh::Mesh() : maps_(2) { maps_[1].supported = true; }

BOOL Mesh::setNumVerts(int n, BOOL keep) {
  if (!keep) verts.clear();
  verts.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  InvalidateGeomCache();
  return TRUE;
}

BOOL Mesh::setNumFaces(int n, BOOL keep, BOOL) {
  if (!keep) faces.clear();
  faces.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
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

void Mesh::buildNormals() {
  faceNormals_.resize(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) faceNormals_[f] = FaceNormalOf(verts, faces[f]);
  std::vector<RVertex> built(verts.size());
  // Kept specified normals; every other vertex collects one normal in rn and
  // moves to ern at its second.
  for (std::size_t v = 0; v < verts.size() && v < rVerts_.size(); ++v)
    if (rVerts_[v].rFlags & SPECIFIED_NORMAL) built[v] = rVerts_[v];
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const DWORD sm = faces[f].smGroup;
    const Point3& n = faceNormals_[f];
    for (DWORD v : faces[f].v) {
      if (v >= built.size()) continue;
      RVertex& rv = built[v];
      if (rv.rFlags & SPECIFIED_NORMAL) continue;
      if (rv.rFlags == 0) {
        rv.rn = RNormal(n, sm);
        rv.rFlags = 1;
        continue;
      }
      RNormal* shared = nullptr;
      if (rv.rFlags == 1) {
        if (sm != 0 && (rv.rn.getSmGroup() & sm)) shared = &rv.rn;
      } else if (sm != 0) {
        for (RNormal& rn : rv.ern)
          if (rn.getSmGroup() & sm) {
            shared = &rn;
            break;
          }
      }
      if (shared) {
        shared->setNormal(shared->getNormal() + n);
        shared->setSmGroup(shared->getSmGroup() | sm);
      } else if (rv.rFlags < NORCT_MASK) {
        if (rv.rFlags == 1) rv.ern.push_back(rv.rn);
        rv.ern.emplace_back(n, sm);
        rv.rFlags = static_cast<DWORD>(rv.ern.size());
      }
    }
  }
  for (RVertex& rv : built) {
    if (rv.rFlags & SPECIFIED_NORMAL) continue;
    rv.rn.setNormal(rv.rn.getNormal().Normalize());
    for (RNormal& rn : rv.ern) rn.setNormal(rn.getNormal().Normalize());
  }
  rVerts_ = std::move(built);
}

Point3 Mesh::getFaceNormal(int f) const {
  const auto i = static_cast<std::size_t>(f);
  if (faceNormals_.size() == faces.size()) return faceNormals_[i];
  return FaceNormalOf(verts, faces[i]);
}

void Mesh::setNormal(int i, const Point3& n) {
  if (i < 0) return;
  if (static_cast<std::size_t>(i) >= rVerts_.size()) rVerts_.resize(static_cast<std::size_t>(i) + 1);
  RVertex& rv = rVerts_[static_cast<std::size_t>(i)];
  rv.rFlags = SPECIFIED_NORMAL | 1u;
  rv.rn = RNormal(n, 0);
  rv.ern.clear();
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
  verts.clear();
  faces.clear();
  maps_.assign(2, MeshMap());
  maps_[1].supported = true;
  for (MeshMap& m : hidden_) m.Clear();
  rVerts_.clear();
  faceNormals_.clear();
  specNormals_.reset();
  boundsValid_ = false;
}
