// The simulated viewport: its window, the world rays it gives for screen
// points, and redraws counted by kind.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_registry.h"
#include "platform/host/modes/mode_state.h"

namespace {

// Unscripted points look straight down onto the point of the ground plane that
// SnapPoint gives, from this high above it.
constexpr float kDefaultEyeHeight = 10000.0f;

}  // namespace

void ViewExp::MapScreenToWorldRay(float sx, float sy, Ray& ray) {
  const int x = static_cast<int>(sx), y = static_cast<int>(sy);
  if (simhost::ModeState* s = simhost::ModeAccess::State()) {
    const auto it = s->screenRays.find({x, y});
    if (it != s->screenRays.end()) {
      ray = it->second;
      return;
    }
  }
  IPoint2 snapped;
  const Point3 ground = SnapPoint(IPoint2{x, y}, snapped);
  ray.p = Point3(ground.x, ground.y, kDefaultEyeHeight);
  ray.dir = Point3(0.0f, 0.0f, -1.0f);
}

ViewExp& Interface::GetViewExp(HWND hwnd) {
  simhost::ModeState& s = *modes_;
  ++s.openViews;
  return hwnd == s.ViewportWindow() ? s.viewport : s.deadViewport;
}

void Interface::ReleaseViewExp(ViewExp&) { --modes_->openViews; }

void Interface::RedrawViews(TimeValue, DWORD vpFlags, ReferenceTarget*) {
  ++redraws_;
  if (vpFlags & REDRAW_INTERACTIVE) ++modes_->interactiveRedraws;
  if (vpFlags & REDRAW_NORMAL) ++modes_->normalRedraws;
  simhost::RunRedrawViewsCallbacks(this);
}

int Interface::RedrawCount(DWORD kind) const {
  int n = 0;
  if (kind & REDRAW_INTERACTIVE) n += modes_->interactiveRedraws;
  if (kind & REDRAW_NORMAL) n += modes_->normalRedraws;
  return n;
}

namespace simhost::testcontrol {

HWND ViewportWindow() {
  ModeState* s = ModeAccess::State();
  return s ? s->ViewportWindow() : nullptr;
}

void SetScreenRay(int x, int y, const Point3& origin, const Point3& dir) {
  if (ModeState* s = ModeAccess::State()) s->screenRays[{x, y}] = Ray{origin, dir};
}

void ClearScreenRays() {
  if (ModeState* s = ModeAccess::State()) s->screenRays.clear();
}

int OpenViewCount() {
  ModeState* s = ModeAccess::State();
  return s ? s->openViews : 0;
}

int ForegroundChangeCount() {
  ModeState* s = ModeAccess::State();
  return s ? s->foregroundChanges : 0;
}

}  // namespace simhost::testcontrol
