// Following the camera: after every viewport redraw the watch compares the
// active viewport's eye with the last one; a change (re)starts a rest timer,
// and once the camera has rested the clouds built for an eye that moved too
// far are rebuilt.
#include "plants/display/plant_cloud.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/interface.h"
#include "platform/host/viewport/redraw_callback.h"
#include "platform/win/win_time.h"

#include <exception>

namespace {

UINT_PTR gEyeTimer = 0;

class CloudViewWatchCallback : public RedrawViewsCallback {
public:
  void proc(Interface*) override { CloudViewWatch(); }
  Point3 lastEye;
  bool seen = false;
};

CloudViewWatchCallback gWatch;
bool gWatchRegistered = false;

}  // namespace

void RegisterCloudViewWatch() {
  if (gWatchRegistered) return;
  if (Interface* ip = GetCOREInterface()) {
    ip->RegisterRedrawViewsCallback(&gWatch);
    gWatchRegistered = true;
  }
}

UINT_PTR PendingCloudEyeTimer() { return gEyeTimer; }

void StopCloudEyeTimer() {
  if (gEyeTimer != 0) KillTimer(nullptr, gEyeTimer);
  gEyeTimer = 0;
}

void CloudViewWatch() {
  try {
    if (LiveObjects().empty()) return;
    Point3 eye, viewDir;
    if (!ViewportEye(eye, viewDir)) return;
    if (gWatch.seen && eye == gWatch.lastEye) return;
    gWatch.lastEye = eye;
    gWatch.seen = true;
    if (gEyeTimer != 0) KillTimer(nullptr, gEyeTimer);
    gEyeTimer = SetTimer(nullptr, 0, kCloudEyeRestMs, CloudEyeTimer);
  } catch (const std::exception&) {
    // No timer: the cloud keeps its eye until the next redraw.
  }
}

void CloudEyeTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (id == gEyeTimer) gEyeTimer = 0;
  try {
    Point3 eye, viewDir;
    if (!ViewportEye(eye, viewDir)) return;
    bool notified = false;
    const std::vector<WildholdObj*> objects = LiveObjects();
    for (WildholdObj* obj : objects) {
      if (!CloudEyeMoved(obj, eye)) continue;
      obj->NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
      notified = true;
    }
    if (notified)
      if (Interface* ip = GetCOREInterface()) ip->RedrawViews(ip->GetTime());
  } catch (const std::exception&) {
    // The clouds keep their eye; the next camera move tries again.
  }
}
