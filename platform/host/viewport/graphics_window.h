// The graphics window of a viewport: the object transform and projection that
// plug-ins draw through, rendering limits, and hit testing of drawn polylines
// against a hit region. The simulated window draws nothing outside hit testing.
#pragma once

#include "platform/host/scene/object.h"
#include "platform/host/viewport/view_camera.h"
#include "platform/win/win_types.h"

#include <vector>

struct IPoint3 {
  int x = 0, y = 0, z = 0;
};

// Hit region types.
inline constexpr int POINT_RGN = 0x1;
inline constexpr int RECT_RGN = 0x2;
inline constexpr int CIRCLE_RGN = 0x4;
inline constexpr int FENCE_RGN = 0x8;

// A selection region in window pixels. In crossing mode a primitive is hit when
// any part of it lies in the region; in window mode only when all of it does.
// Point regions always cross.
struct HitRegion {
  int type = POINT_RGN;
  int crossing = 1;
  int epsilon = 0;
  IPoint2 pt;                  // point region; circle centre
  IPoint2 corner[2];           // rectangle region, as given
  int radius = 0;              // circle region
  std::vector<IPoint2> fence;  // fence region: the polygon's corners
};

// Fills hr from the picked points: a point region takes p[0]; a rectangle p[0]
// and p[1] as opposite corners; a circle its centre p[0] and a point p[1] on
// its rim; a fence the points up to the first one with a negative x.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, IPoint2* p);

// Colours a graphics window draws with.
enum ColorType { LINE_COLOR = 0, FILL_COLOR = 1, TEXT_COLOR = 2, CLEAR_COLOR = 3 };

// A polyline as the simulated window draws it: world points (through the
// transform at the time), the line colour and whether it closes.
struct DrawnPolyline {
  std::vector<Point3> points;
  Point3 colour;
  bool closed = false;
};

// Rendering limits.
inline constexpr DWORD GW_WIREFRAME = 0x1;
inline constexpr DWORD GW_ILLUM = 0x2;
inline constexpr DWORD GW_Z_BUFFER = 0x8;
inline constexpr DWORD GW_PICK = 0x1000;

class GraphicsWindow {
public:
  explicit GraphicsWindow(const ViewCamera* camera) : camera_(camera) {}

  // Object to world transform of what is drawn next.
  void setTransform(const Matrix3& m) { transform_ = m; }
  Matrix3 getTransform() const { return transform_; }
  DWORD getRndLimits() const { return limits_; }
  void setRndLimits(DWORD limits) { limits_ = limits; }
  int getWinSizeX() const { return camera_->width; }
  int getWinSizeY() const { return camera_->height; }

  // Projects an object point (through the transform) to window pixels; z holds
  // the depth. Answers 0, or 1 when the point lies behind a perspective camera.
  DWORD transPoint(const Point3* in, IPoint3* out) const;

  // Hit testing: the region is used by later polylines while GW_PICK is set.
  void setHitRegion(const HitRegion* hr) { region_ = hr; }
  void clearHitCode() { hit_ = false; windowFailed_ = false; }
  void setHitCode(BOOL hit) { hit_ = hit != FALSE; }
  // Whether the polylines drawn since clearHitCode hit the region: in window
  // mode at least one was drawn and every one lay wholly inside.
  BOOL checkHitCode() const { return hit_ && !windowFailed_ ? TRUE : FALSE; }

  void setColor(ColorType t, float r, float g, float b);
  void setColor(ColorType t, const Point3& c) { setColor(t, c.x, c.y, c.z); }

  // A polyline of ct points (closed joins the last to the first) in the line
  // colour: recorded outside pick mode, tested against the hit region in it.
  // Per-point colours, texture coordinates and edge flags are accepted and unused.
  void polyline(int ct, Point3* xyz, Point3* rgb, Point3* uvw, int closed, int* es);

private:
  friend struct GraphicsWindowAccess;
  // Whether any part / all of the window-space segment lies in the region.
  bool SegmentTouches(float x0, float y0, float x1, float y1) const;
  bool SegmentInside(float x0, float y0, float x1, float y1) const;

  const ViewCamera* camera_;
  Matrix3 transform_;
  DWORD limits_ = GW_Z_BUFFER | GW_ILLUM;
  const HitRegion* region_ = nullptr;
  bool hit_ = false;
  bool windowFailed_ = false;
  Point3 lineColour_{1.0f, 1.0f, 1.0f};
  std::vector<DrawnPolyline> drawn_;
};
