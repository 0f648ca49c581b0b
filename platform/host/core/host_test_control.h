// Controls of the simulated host that the real host lacks: tests use them to
// set the scene's units and time, the colour pipeline, and to reset state.
// Never included by plug-in code.
#pragma once

#include "platform/host/render/bitmap.h"
#include "platform/host/core/class_id.h"
#include "platform/host/core/notifications.h"
#include "platform/host/core/strings.h"
#include "platform/win/win_types.h"

#include <vector>

class CommandMode;
class INode;
class LightObject;
class Point3;
class TriObject;

namespace simhost::testcontrol {

// Metres per system unit (1 by default); 0 and NaN are allowed, for guards.
void SetSystemUnitScaleMeters(double metresPerUnit);
// Ticks per frame of the scene (160 by default).
void SetTicksPerFrame(int ticks);
// Whether IColorPipelineMgr::GetInstance answers, and its mode (1 by default).
void SetColorPipelinePresent(bool present);
void SetColorPipelineMode(int mode);
// Fills every pixel of the bitmap with one colour (for sentinels).
void FillBitmap(Bitmap& bitmap, const BMM_Color_fl& colour);
// Reads one pixel; outside the bitmap gives all zeros.
BMM_Color_fl ReadPixel(const Bitmap& bitmap, int x, int y);

// Back to the start-up state of the settings above.
void ResetCore();

// Whether GetCOREInterface answers (it does by default).
void SetCoreInterfacePresent(bool present);
// A fresh scene: new core interface with an empty node tree, animate mode off.
void ResetScene();
// Forgets every notification registration.
void ResetNotifications();
int NotificationCount();
// Every notification registration, oldest first.
struct NotificationRecord {
  int code;
  NOTIFYPROC proc;
  void* param;
};
std::vector<NotificationRecord> Notifications();
// The plug-in API version the loader accepts (the 2027 release by default).
void SetHostPluginVersion(ULONG version);
ULONG HostPluginVersion();
// The first rollup page of the command panel with that title, or null.
HWND FindRollupPage(const MCHAR* title);
// The mouse messages pages handed to the command panel, oldest first.
struct RollupMouseRecord {
  HWND page;
  UINT message;
};
std::vector<RollupMouseRecord> RollupMouseMessages();

// The node the user picks when a node-list Add or pick button is pressed.
void SetPickNodeAnswer(INode* node);

// Scene saves write only this many more bytes, then every ISave::Write comes
// up short with IO_ERROR (a full disk); a negative count lifts the limit.
void FailSaveWritesAfter(long long bytes);

// Counters of host activity.
int TriObjectsCreated();
int TriObjectsDeleted();
int BuildMeshCalls();
int LibInitializeCalls();
int LibShutdownCalls();
// Meshes that prepared their viewport data, and the face count of the last one.
int MeshPrepareDisplayCalls();
int LastPreparedFaces();
// Modifier stacks that ran their modifiers (evaluations the kept result did not answer).
int PipelineRuns();

// Every text given to DebugPrint, one entry per call, oldest first.
std::vector<MSTR> DebugOutput();
void ClearDebugOutput();

// A mesh object that reports the given class name (localised and not), standing
// for another plug-in's mesh object such as the city generator's. The caller
// owns it until a node references it.
TriObject* CreateNamedTriObject(const MCHAR* className);
// A light of the given type (OMNI_LGT, DIRECT_LGT, ...) that is on or off and
// whose state evaluates or fails. The caller owns it until a node references it.
LightObject* CreateLight(int type, bool on, bool evaluates = true);

// The simulated viewport: its window, where the mouse below clicks, and the
// world ray it gives for a screen point (scripted until the scene is reset).
HWND ViewportWindow();
void SetScreenRay(int x, int y, const Point3& origin, const Point3& dir);
void ClearScreenRays();
// Views taken with GetViewExp and not yet released.
int OpenViewCount();
// Mode changes after which the host rebuilt its foreground.
int ForegroundChangeCount();
// The first live command mode with this ID, such as a loaded plug-in's own mode
// that the host would reach through its rollout; null when there is none.
CommandMode* FindCommandMode(int id);

// The mouse in the viewport, driving the current command mode's procedure as
// the host does: a press is a click of the mode's sequence (MOUSE_POINT, point 0
// first), a drag moves with the button down (MOUSE_MOVE), a release is the next
// click, a free move has no button down (MOUSE_FREEMOVE), an abort (a right
// click or Esc) ends the sequence with MOUSE_ABORT. The sequence ends at the
// mode's last point or when the procedure answers 0. ctrl holds Ctrl down.
// Each answers the procedure's answer, or -1 when the mouse cannot do that now
// (a press with the button down, a drag or release without it).
int MousePress(int x, int y, bool ctrl = false);
int MouseDrag(int x, int y, bool ctrl = false);
int MouseRelease(int x, int y, bool ctrl = false);
int MouseFreeMove(int x, int y, bool ctrl = false);
int MouseAbort();

// Everything above, plus the undo stack, the counters, the viewport device,
// the windows and the system figures and fake modules of the Windows layer,
// and the deferred plug-in files (not what they loaded).
// Call it before unloading a plug-in whose objects are in the scene.
void ResetAll();

}  // namespace simhost::testcontrol
