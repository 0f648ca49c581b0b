// The shading context the environment map is evaluated in: one direction d of
// the latitude-longitude bake, seen from the centre of the scene.
#pragma once

#include "platform/host/materials/shade_context.h"

class EnvSC : public ShadeContext {
public:
  EnvSC(TimeValue t, float du, float dv) : t_(t), du_(du), dv_(dv) {}

  // The direction and the texture coordinates of the next evaluation.
  void Set(const Point3& d, float u, float v, float w = 0.0f) {
    d_ = d;
    uvw_ = Point3(u, v, w);
  }

  TimeValue CurTime() override { return t_; }
  Point3 V() override { return d_; }
  Point3 OrigView() override { return d_; }
  Point3 ReflectVector() override { return d_; }
  void SetView(const Point3& d) override { d_ = d; }
  Point3 Normal() override { return -d_; }
  Point3 OrigNormal() override { return -d_; }
  Point3 GNormal() override { return -d_; }
  Point3 P() override { return d_ * 1000.0f; }
  Point3 PObj() override { return d_ * 1000.0f; }
  Point3 DP() override { return Point3(1000.0f * du_, 1000.0f * du_, 1000.0f * du_); }
  Box3 ObjectBox() override { return Box3(Point3(-1000.0f, -1000.0f, -1000.0f), Point3(1000.0f, 1000.0f, 1000.0f)); }
  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return Point3(du_, dv_, 0.0f); }
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = Point2{uvw_.x, uvw_.y};
    duv = Point2{du_, dv_};
  }
  void DPdUVW(Point3 dP[3], int) override {
    dP[0] = Point3(1.0f, 0.0f, 0.0f);
    dP[1] = Point3(0.0f, 1.0f, 0.0f);
    dP[2] = Point3(0.0f, 0.0f, 1.0f);
  }
  // Background (black, no transparency) and every transform (the identity)
  // are the host's defaults.

private:
  TimeValue t_;
  float du_;
  float dv_;
  Point3 d_;
  Point3 uvw_;
};
