/*
 * Turns a node's evaluated object into world-space triangles and tells whether a node's base
 * object is a city object, whose faces then carry material ids. AppendWorldFaces converts the
 * object to a triangle mesh, transforms each corner by the node's object transform, leaves out
 * faces with a bad vertex index or a non-finite corner, and appends nine floats and one id per
 * face it keeps. Only uint32_t and int32_t ids are instantiated, since the template body lives
 * here.
 */
#include "plants/world_faces.h"

#include "platform/host/scene/inode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {

bool IsFinitePoint(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Deleter for the converted mesh: ConvertToType may hand back the evaluated object itself, so only
// a copy distinct from it is deleted.
struct FreeConverted {
  Object* evaluated;
  void operator()(TriObject* tri) const {
    if (tri != evaluated) tri->DeleteThis();
  }
};

}  // namespace

bool IsCityObject(INode* node) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  if (!base) return false;
  MSTR name;
  base->GetClassName(name, true);
  return name == L"OstluneCity";
}

template <class Id>
bool AppendWorldFaces(INode* node, Object* evaluated, TimeValue t, bool city, std::vector<float>& triangles,
                      std::vector<Id>& ids, LeftOutFaces* leftOut) {
  // A local tally takes the counts when the caller passes no leftOut, so the loop needs no null
  // checks.
  LeftOutFaces unused;
  LeftOutFaces& skipped = leftOut ? *leftOut : unused;
  if (!node || !evaluated || !evaluated->CanConvertToType(triObjectClassID)) return false;
  // The converted mesh is freed however this ends, unless it is the evaluated
  // object itself.
  std::unique_ptr<TriObject, FreeConverted> tri(
      static_cast<TriObject*>(evaluated->ConvertToType(t, triObjectClassID)), FreeConverted{evaluated});
  if (!tri) return false;
  const Matrix3 tm = node->GetObjectTM(t);
  const Mesh& mesh = tri->GetMesh();
  const std::size_t nv = mesh.verts.size();
  for (const Face& f : mesh.faces) {
    // An index at or past the vertex count would read outside verts; such faces are counted and
    // skipped.
    if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) {
      ++skipped.missingVertex;
      continue;
    }
    const Point3 corners[3] = {mesh.verts[f.v[0]] * tm, mesh.verts[f.v[1]] * tm, mesh.verts[f.v[2]] * tm};
    if (!std::all_of(std::begin(corners), std::end(corners), IsFinitePoint)) {
      ++skipped.notFinite;
      continue;
    }
    // Nine floats per kept face, in corner order, so triangles grows in step with ids: the k-th
    // face appended by this call takes the nine floats after those already present plus 9k.
    for (const Point3& p : corners) triangles.insert(triangles.end(), {p.x, p.y, p.z});
    // Example: material id 0 on a city object gives id 1, so 0 stays distinct for faces of other
    // objects.
    ids.push_back(city ? static_cast<Id>(f.getMatID()) + 1 : Id{0});
  }
  return true;
}

template bool AppendWorldFaces<uint32_t>(INode*, Object*, TimeValue, bool, std::vector<float>&,
                                         std::vector<uint32_t>&, LeftOutFaces*);
template bool AppendWorldFaces<int32_t>(INode*, Object*, TimeValue, bool, std::vector<float>&,
                                        std::vector<int32_t>&, LeftOutFaces*);
