/*
 * Exposes the host counters to tests and makes mesh objects that report a chosen class name.
 * ResetAll calls each subsystem's reset in turn, returning the simulated host to its start-up
 * state in a single call.
 */
#include "platform/host/core/host_test_control.h"

#include "platform/host/undo/hold.h"
#include "platform/host/core/deferred_load_test_control.h"
#include "platform/host/core/host_counters.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/scene/object.h"
#include "platform/host/script/script_test_control.h"
#include "platform/host/viewport/viewport_test_control.h"
#include "platform/win/system/win_system_test_control.h"
#include "platform/win/win_test_control.h"

namespace simhost::testcontrol {

int TriObjectsCreated() { return Counters().triObjectsCreated.load(); }
int TriObjectsDeleted() { return Counters().triObjectsDeleted.load(); }
int BuildMeshCalls() { return Counters().buildMeshCalls.load(); }
int LibInitializeCalls() { return Counters().libInitializeCalls.load(); }
int LibShutdownCalls() { return Counters().libShutdownCalls.load(); }
int MeshPrepareDisplayCalls() { return Counters().meshPrepareDisplayCalls.load(); }
int LastPreparedFaces() { return Counters().lastPreparedFaces.load(); }
int PipelineRuns() { return Counters().pipelineRuns.load(); }

namespace {
// Overrides only GetClassName and ignores its bool, so the localised and plain names are the same;
// a null name gives an empty one.
class NamedTriObject : public TriObject {
public:
  explicit NamedTriObject(const MCHAR* name) : name_(name ? name : L"") {}
  void GetClassName(MSTR& s, bool) const override { s = name_; }

private:
  MSTR name_;
};
}  // namespace

TriObject* CreateNamedTriObject(const MCHAR* className) { return new NamedTriObject(className); }

void ResetAll() {
  // The undo stack is emptied before ResetScene replaces the core interface and its node tree.
  theHold.Reset();
  ResetScene();
  SetCoreInterfacePresent(true);
  ResetNotifications();
  ResetCore();
  SetPickNodeAnswer(nullptr);
  ResetCounters();
  ResetScripts();
  // A negative count lifts the limit on scene-save writes.
  FailSaveWritesAfter(-1);
  simwin::testcontrol::ResetWindows();
  simwin::testcontrol::ResetSystem();
  ResetViewportDevice();
  ClearDebugOutput();
  ResetMaterials();
  ResetActiveViewport();
  // Only the deferred-file records go; libraries they loaded stay loaded.
  ForgetDeferredPlugins();
}

}  // namespace simhost::testcontrol
