// The active viewport of the simulated host, and the test controls that set
// up viewports.
#include "platform/host/core/interface.h"
#include "platform/host/modes/mode_state.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <memory>

struct ViewExpAccess {
  static void SetCamera(ViewExp& vp, const ViewCamera& camera) { vp.camera_ = camera; }
  static void SetAlive(ViewExp& vp, bool alive) { vp.alive_ = alive; }
  static const ViewCamera& Camera(const ViewExp& vp) { return vp.camera_; }
  static void SetGraphicsWindow(ViewExp& vp, bool present) {
    if (!present) vp.gw_.reset();
    else if (!vp.gw_) vp.gw_ = std::make_unique<GraphicsWindow>(&vp.camera_);
  }
};

ViewExp& Interface::GetActiveViewExp() { return modes_->viewport; }

namespace simhost::testcontrol {

void SetViewCamera(ViewExp& vp, const ViewCamera& camera) { ViewExpAccess::SetCamera(vp, camera); }
void SetViewAlive(ViewExp& vp, bool alive) { ViewExpAccess::SetAlive(vp, alive); }
void SetViewGraphicsWindow(ViewExp& vp, bool present) { ViewExpAccess::SetGraphicsWindow(vp, present); }
const ViewCamera& ViewCameraOf(const ViewExp& vp) { return ViewExpAccess::Camera(vp); }
void ResetActiveViewport() {
  if (Interface* ip = GetCOREInterface()) {
    ViewExp& vp = ip->GetActiveViewExp();
    ViewExpAccess::SetCamera(vp, ViewCamera());
    ViewExpAccess::SetAlive(vp, true);
    ViewExpAccess::SetGraphicsWindow(vp, true);
  }
}

}  // namespace simhost::testcontrol
