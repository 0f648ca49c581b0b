// The shading contexts that texture maps are evaluated in when they are turned
// into data the GPU engine reads: BakeSC at a coordinate of a 512 x 512 bake,
// CornerSC at one face corner of a mesh. Queries not answered here get the
// host's defaults: 0, null, node id -1, or the input unchanged.
#pragma once

#include "platform/host/materials/shade_context.h"

namespace owmesh {

inline constexpr int kBakeSize = 512;

class BakeSC : public ShadeContext {
public:
  BakeSC(float u, float v, TimeValue t) : u_(u), v_(v), t_(t) {}
  void SetCoords(float u, float v) {
    u_ = u;
    v_ = v;
  }

  TimeValue CurTime() override { return t_; }
  Point3 Normal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 OrigNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 GNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 ReflectVector() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 CamPos() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 V() override { return Point3(0.0f, 0.0f, -1.0f); }
  Point3 RefractVector(float) override { return Point3(0.0f, 0.0f, -1.0f); }
  float GetIOR() override { return 1.0f; }
  Point3 P() override { return Point3(u_, v_, 0.0f) * 100.0f; }
  Point3 PObj() override { return P(); }
  Point3 DP() override { return Step() * 100.0f; }
  Point3 DPObj() override { return DP(); }
  Box3 ObjectBox() override { return Box3(Point3(0.0f, 0.0f, 0.0f), Point3(100.0f, 100.0f, 100.0f)); }
  Point3 PObjRelBox() override { return Point3(u_ * 2.0f - 1.0f, v_ * 2.0f - 1.0f, -1.0f); }
  Point3 DPObjRelBox() override { return Step() * 2.0f; }
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = Point2{u_, v_};
    duv = Point2{kStep, kStep};
  }
  Point3 UVW(int) override { return Point3(u_, v_, 0.0f); }
  Point3 DUVW(int) override { return Step(); }
  void DPdUVW(Point3 dP[3], int) override {
    dP[0] = Point3(1.0f, 0.0f, 0.0f);
    dP[1] = Point3(0.0f, 1.0f, 0.0f);
    dP[2] = Point3(0.0f, 0.0f, 1.0f);
  }

private:
  static constexpr float kStep = 1.0f / kBakeSize;
  static Point3 Step() { return Point3(kStep, kStep, 0.0f); }

  float u_;
  float v_;
  TimeValue t_;
};

// One face corner: world point P, object point Po, the world corner and face
// normals, the coordinates of map channels 0 to 3, the object-to-world
// transform and its inverse, and the mesh's object-space box.
class CornerSC : public ShadeContext {
public:
  static constexpr int kChannels = 4;

  TimeValue time = 0;
  Point3 p;
  Point3 pObj;
  Point3 normal;
  Point3 faceNormal;
  Point3 uvw[kChannels];
  Matrix3 objToWorld;
  Matrix3 worldToObj;
  Box3 box{Point3(), Point3()};

  TimeValue CurTime() override { return time; }
  Point3 Normal() override { return normal; }
  Point3 OrigNormal() override { return normal; }
  Point3 ReflectVector() override { return normal; }
  Point3 GNormal() override { return faceNormal; }
  Point3 V() override { return -normal; }
  Point3 RefractVector(float) override { return -normal; }
  float GetIOR() override { return 1.0f; }
  Point3 CamPos() override { return p + normal; }
  Point3 P() override { return p; }
  Point3 PObj() override { return pObj; }
  Point3 DP() override { return Small(); }
  Point3 DPObj() override { return Small(); }
  Point3 DPObjRelBox() override { return Small(); }
  Point3 DUVW(int) override { return Small(); }
  Box3 ObjectBox() override { return box; }
  Point3 PObjRelBox() override;
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = Point2{uvw[1].x, uvw[1].y};
    duv = Point2{0.001f, 0.001f};
  }
  Point3 UVW(int channel) override {
    return channel >= 0 && channel < kChannels ? uvw[channel] : Point3(0.0f, 0.0f, 0.0f);
  }
  void DPdUVW(Point3 dP[3], int) override {
    dP[0] = Point3(1.0f, 0.0f, 0.0f);
    dP[1] = Point3(0.0f, 1.0f, 0.0f);
    dP[2] = Point3(0.0f, 0.0f, 1.0f);
  }
  // The internal frame is the world; only the object frame differs from it.
  Point3 PointTo(const Point3& q, RefFrame frame) override { return frame == REF_OBJECT ? q * worldToObj : q; }
  Point3 PointFrom(const Point3& q, RefFrame frame) override { return frame == REF_OBJECT ? q * objToWorld : q; }
  Point3 VectorTo(const Point3& v, RefFrame frame) override {
    return frame == REF_OBJECT ? VectorTransform(worldToObj, v) : v;
  }
  Point3 VectorFrom(const Point3& v, RefFrame frame) override {
    return frame == REF_OBJECT ? VectorTransform(objToWorld, v) : v;
  }
  Matrix3 MatrixTo(RefFrame frame) override { return frame == REF_OBJECT ? worldToObj : Matrix3(); }
  Matrix3 MatrixFrom(RefFrame frame) override { return frame == REF_OBJECT ? objToWorld : Matrix3(); }

private:
  static Point3 Small() { return Point3(0.001f, 0.001f, 0.001f); }
};

}  // namespace owmesh
