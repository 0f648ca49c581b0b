// Shading contexts: what a texture map or material asks about the point it is
// evaluated at. A renderer derives its own context and answers the queries it
// knows; every other query gets the host's default, listed with each below.
#pragma once

#include "platform/host/maths/box3.h"
#include "platform/host/maths/color.h"
#include "platform/host/scene/object.h"

class INode;
class LightDesc;

// Coordinate frames of the transform queries. The context's own points and
// vectors are in its internal frame.
enum RefFrame : int { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// Shading modes.
inline constexpr int SCMODE_NORMAL = 0;
inline constexpr int SCMODE_SHADOW = 1;

class ShadeContext {
public:
  virtual ~ShadeContext() = default;

  int mode = SCMODE_NORMAL;
  BOOL doMaps = TRUE;      // texture maps are evaluated
  BOOL filterMaps = TRUE;  // maps may filter over the derivatives
  BOOL shadow = FALSE;
  BOOL backFace = FALSE;
  int mtlNum = 0;  // sub-material number of the face
  Color ambientLight;
  int nLights = 0;
  int rayLevel = 0;

  // Defaults: time 0, no node (id -1), no lights, not in the material editor.
  virtual TimeValue CurTime() { return 0; }
  virtual int NodeID() { return -1; }
  virtual INode* Node() { return nullptr; }
  virtual BOOL InMtlEditor() { return FALSE; }
  virtual LightDesc* Light(int) { return nullptr; }
  virtual int ProjType() { return 0; }

  // Directions: zero vectors by default; SetNormal and SetView are ignored.
  virtual Point3 Normal() { return Point3(); }
  virtual void SetNormal(const Point3&) {}
  virtual Point3 OrigNormal() { return Point3(); }
  virtual Point3 GNormal() { return Point3(); }
  virtual Point3 V() { return Point3(); }
  virtual void SetView(const Point3&) {}
  virtual Point3 OrigView() { return Point3(); }
  virtual Point3 ReflectVector() { return Point3(); }
  virtual Point3 RefractVector(float) { return Point3(); }
  virtual float GetIOR() { return 0.0f; }
  virtual Point3 CamPos() { return Point3(); }

  // The shading point in the internal frame and in object space, and their
  // derivatives: zero by default.
  virtual Point3 P() { return Point3(); }
  virtual Point3 DP() { return Point3(); }
  virtual Point3 PObj() { return Point3(); }
  virtual Point3 DPObj() { return Point3(); }
  virtual Box3 ObjectBox() { return Box3(Point3(), Point3()); }
  virtual Point3 PObjRelBox() { return Point3(); }
  virtual Point3 DPObjRelBox() { return Point3(); }

  // Screen and texture coordinates: zero by default.
  virtual void ScreenUV(Point2& uv, Point2& duv) { uv = Point2(); duv = Point2(); }
  virtual IPoint2 ScreenCoord() { return IPoint2(); }
  virtual Point3 UVW(int channel = 1) { (void)channel; return Point3(); }
  virtual Point3 DUVW(int channel = 1) { (void)channel; return Point3(); }
  // Derivatives of the point along u, v and w.
  virtual void DPdUVW(Point3 dP[3], int channel = 1) {
    (void)channel;
    dP[0] = dP[1] = dP[2] = Point3();
  }

  // Background seen through the point: black and opaque by default.
  virtual void GetBGColor(Color& bg, Color& transparency, BOOL fogBackground = TRUE) {
    (void)fogBackground;
    bg = Color();
    transparency = Color();
  }

  // Transforms between the internal frame and another frame. By default every
  // frame is the internal one: points and vectors come back unchanged and the
  // matrices are the identity.
  virtual Point3 PointTo(const Point3& p, RefFrame) { return p; }
  virtual Point3 PointFrom(const Point3& p, RefFrame) { return p; }
  virtual Point3 VectorTo(const Point3& v, RefFrame) { return v; }
  virtual Point3 VectorFrom(const Point3& v, RefFrame) { return v; }
  virtual Matrix3 MatrixTo(RefFrame) { return Matrix3(); }
  virtual Matrix3 MatrixFrom(RefFrame) { return Matrix3(); }
};
