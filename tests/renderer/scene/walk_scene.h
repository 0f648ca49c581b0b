// Small scenes for the walk's tests: lights of a given class, box meshes, and the
// sibling products' objects, each on a node of its own.
#pragma once

#include "platform/host/core/interface.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/bridges/bridges.h"

#include <string>

// A light whose class has the given name; it points down its node's z axis.
class NamedLight : public Object {
public:
  explicit NamedLight(std::wstring name) : name_(std::move(name)) {}
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7A11, 0x1161); }
  void GetClassName(MSTR& s, bool) const override { s = name_; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  std::wstring name_;
};

inline INode* AddNode(Object* obj, INode* parent = nullptr, const Matrix3& tm = Matrix3()) {
  INode* node = GetCOREInterface()->CreateObjectNode(obj);
  if (parent) parent->AttachChild(node);
  node->SetNodeTM(0, tm);
  return node;
}

// A node whose z axis is the given one.
inline INode* AddLight(const wchar_t* className, const Point3& z, INode* parent = nullptr) {
  return AddNode(new NamedLight(className), parent, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), z, Point3(0, 0, 0)));
}

// A closed box mesh.
inline TriObject* BoxMesh(const Point3& lo, const Point3& hi) {
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->GetMesh();
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  m.setNumFaces(12);
  for (int f = 0; f < 12; ++f) m.faces[static_cast<size_t>(f)].setVerts(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
  return tri;
}

inline Object* NewCloudObject() {
  return static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, kCloudObjectClassId));
}

inline Object* NewTornadoObject() {
  return static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, kTornadoObjectClassId));
}

inline Mtl* NewCloudMaterial() {
  return static_cast<Mtl*>(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, kCloudMaterialClassId));
}
