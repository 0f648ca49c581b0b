// The active viewport of the simulated host, and the test controls that set
// up viewports.
#include "platform/host/core/interface.h"
#include "platform/host/modes/mode_state.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/camera_object.h"
#include "platform/host/scene/inode.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Gives the functions in this file direct access to ViewExp's private camera, camera node, alive
// flag and graphics window, which the test controls below set.
struct ViewExpAccess {
  static void SetCamera(ViewExp& vp, const ViewCamera& camera) { vp.camera_ = camera; }
  static void SetCameraNode(ViewExp& vp, INode* node) { vp.cameraNode_ = node; }
  static INode* CameraNode(const ViewExp& vp) { return vp.cameraNode_; }
  static void SetAlive(ViewExp& vp, bool alive) { vp.alive_ = alive; }
  static const ViewCamera& Camera(const ViewExp& vp) { return vp.camera_; }
  // The window is created once and keeps a pointer to vp.camera_, so later SetCamera calls reach
  // an existing window without rebuilding it; passing false destroys it.
  static void SetGraphicsWindow(ViewExp& vp, bool present) {
    if (!present) vp.gw_.reset();
    else if (!vp.gw_) vp.gw_ = std::make_unique<GraphicsWindow>(&vp.camera_);
  }
};

ViewExp& Interface::GetActiveViewExp() { return modes_->viewport; }

// Orthographic views give half the ortho width wherever the point lies. Perspective views give
// half the visible width at the point's depth along view -z, for example depth 10 with fov pi/2
// gives 10 * tan(pi/4) = 10. Points at or behind the camera give 0.
float ViewExp::GetVPWorldWidth(const Point3& wPoint) const {
  if (!camera_.perspective) return 0.5f * camera_.orthoWidth;
  const float depth = -(wPoint * camera_.viewTm).z;
  return depth > 0.0f ? depth * std::tan(0.5f * camera_.fov) : 0.0f;
}

namespace simhost {

// Detaches node from both the live and the dead viewport when either looks through it, leaving
// their camera settings as they were. A null node changes nothing.
void DropViewCamera(ModeState& state, INode* node) {
  for (ViewExp* vp : {&state.viewport, &state.deadViewport})
    if (node && ViewExpAccess::CameraNode(*vp) == node) ViewExpAccess::SetCameraNode(*vp, nullptr);
}

}  // namespace simhost

namespace simhost::testcontrol {

void SetViewCamera(ViewExp& vp, const ViewCamera& camera) { ViewExpAccess::SetCamera(vp, camera); }
void LookThroughCamera(ViewExp& vp, INode* node, TimeValue t) {
  // The link is cleared first, so every early return below leaves the viewport with its old camera
  // settings but no camera node.
  ViewExpAccess::SetCameraNode(vp, nullptr);
  Object* obj = node ? node->EvalWorldState(t).obj : nullptr;
  if (!obj || obj->SuperClassID() != CAMERA_CLASS_ID) return;
  CameraState state;
  Interval valid = FOREVER;
  if (static_cast<CameraObject*>(obj)->EvalCameraState(t, valid, &state) != REF_SUCCEED) return;
  ViewCamera camera = ViewExpAccess::Camera(vp);
  camera.perspective = state.isOrtho == FALSE;
  camera.viewTm = Inverse(node->GetNodeTM(t));
  camera.fov = state.fov;
  // The ortho width is the perspective width at the target distance, with the distance at least 1.
  // For example fov pi/2 with tdist 50 gives 2 * 1 * 50 = 100.
  camera.orthoWidth = 2.0f * std::tan(0.5f * state.fov) * std::max(state.tdist, 1.0f);
  ViewExpAccess::SetCamera(vp, camera);
  ViewExpAccess::SetCameraNode(vp, node);
}
void SetViewAlive(ViewExp& vp, bool alive) { ViewExpAccess::SetAlive(vp, alive); }
void SetViewGraphicsWindow(ViewExp& vp, bool present) { ViewExpAccess::SetGraphicsWindow(vp, present); }
const ViewCamera& ViewCameraOf(const ViewExp& vp) { return ViewExpAccess::Camera(vp); }
// Without a core interface nothing happens. Otherwise the active viewport gets a default camera,
// no camera node, the alive flag and a graphics window.
void ResetActiveViewport() {
  if (Interface* ip = GetCOREInterface()) {
    ViewExp& vp = ip->GetActiveViewExp();
    ViewExpAccess::SetCamera(vp, ViewCamera());
    ViewExpAccess::SetCameraNode(vp, nullptr);
    ViewExpAccess::SetAlive(vp, true);
    ViewExpAccess::SetGraphicsWindow(vp, true);
  }
}

}  // namespace simhost::testcontrol
