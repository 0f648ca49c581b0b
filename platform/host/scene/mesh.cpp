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
  boundsValid_ = false;
}
