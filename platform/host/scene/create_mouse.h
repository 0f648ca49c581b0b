// Interactive creation: the viewport a creation click lands in, and the mouse
// callback through which an object places itself.
#pragma once

#include "platform/host/maths/matrix3.h"
#include "platform/host/maths/ray.h"
#include "platform/host/scene/object.h"
#include "platform/host/viewport/graphics_window.h"

#include <memory>

inline constexpr int MOUSE_ABORT = 0;
inline constexpr int MOUSE_IDLE = 1;
inline constexpr int MOUSE_POINT = 2;
inline constexpr int MOUSE_MOVE = 3;
inline constexpr int MOUSE_DBLCLICK = 4;
inline constexpr int MOUSE_INIT = 5;
inline constexpr int MOUSE_UNINIT = 6;
inline constexpr int MOUSE_FREEMOVE = 7;

inline constexpr int CREATE_STOP = 0;
inline constexpr int CREATE_CONTINUE = 1;
inline constexpr int CREATE_ABORT = 2;

// A viewport. The simulated one maps a screen point onto the world's ground
// plane: x to the right, y up the screen, at a fixed world length per pixel,
// snapped to a grid when one is set. Its camera and graphics window serve the
// viewport's drawing and hit testing.
class ViewExp {
public:
  explicit ViewExp(bool alive = true, float worldPerPixel = 1.0f, float snapGrid = 0.0f)
      : alive_(alive), worldPerPixel_(worldPerPixel), snapGrid_(snapGrid),
        gw_(std::make_unique<GraphicsWindow>(&camera_)) {}
  virtual ~ViewExp() = default;

  BOOL IsAlive() const { return alive_ ? TRUE : FALSE; }
  // The world point under the screen point, snapped; out receives the screen point used.
  Point3 SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0);
  // The world ray through a screen point: the one a test scripted for the point,
  // else a ray straight down onto the point SnapPoint gives.
  void MapScreenToWorldRay(float sx, float sy, Ray& ray);

  // The viewport's graphics window (null when it has none).
  GraphicsWindow* getGW() { return gw_.get(); }
  BOOL IsPerspView() const { return camera_.perspective ? TRUE : FALSE; }
  // The world-to-view transform.
  Matrix3& GetAffineTM(Matrix3& tm) const {
    tm = camera_.viewTm;
    return tm;
  }
  // The horizontal field of view of a perspective view, radians.
  float GetFOV() const { return camera_.fov; }
  // The camera node the view looks through; null for a free view.
  INode* GetViewCamera() const { return cameraNode_; }
  // Half the view's width in world units at the depth of wPoint: from the view's
  // centre line to its side edge (0 for a point not in front of a perspective view).
  float GetVPWorldWidth(const Point3& wPoint) const;

private:
  friend struct ViewExpAccess;
  bool alive_;
  float worldPerPixel_;
  float snapGrid_;
  ViewCamera camera_;
  INode* cameraNode_ = nullptr;
  std::unique_ptr<GraphicsWindow> gw_;
};

class CreateMouseCallBack {
public:
  virtual ~CreateMouseCallBack() = default;
  // One mouse event of the creation; answers CREATE_CONTINUE, CREATE_STOP or CREATE_ABORT.
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};
