// The core interface's command-mode stack, viewports and mouse state. Internal
// to the simulated host: plug-ins reach it through Interface and the test
// controls.
#pragma once

#include "platform/host/core/interface.h"
#include "platform/host/maths/ray.h"
#include "platform/host/modes/command_mode.h"

#include <map>
#include <utility>
#include <vector>

namespace simhost {

// The host's own select mode, at the bottom of the stack: clicks select
// nothing here, as the simulated viewports draw no objects to pick.
class StdSelectMode : public CommandMode, public MouseCallBack {
public:
  int Class() override { return SELECT_COMMAND; }
  int SuperClass() override { return 0; }
  int ID() override { return CID_OBJSELECT; }
  MouseCallBack* MouseProc(int* numPoints) override {
    if (numPoints) *numPoints = 1;
    return this;
  }
  ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
  BOOL ChangeFG(CommandMode*) override { return FALSE; }
  void EnterMode() override {}
  void ExitMode() override {}
  int proc(HWND, int, int, int, IPoint2) override { return 1; }
};

struct ModeState {
  StdSelectMode select;
  std::vector<CommandMode*> stack{&select};  // back() is the current mode
  int foregroundChanges = 0;

  // One live viewport; any other window handle gives a dead one.
  ViewExp viewport{true};
  ViewExp deadViewport{false};
  int openViews = 0;
  std::map<std::pair<int, int>, Ray> screenRays;

  int interactiveRedraws = 0;
  int normalRedraws = 0;

  // The mouse: the click sequence in progress (the mode it belongs to and its
  // next point) and whether the button is down.
  CommandMode* sequenceMode = nullptr;
  int nextPoint = 0;
  bool buttonDown = false;

  HWND ViewportWindow() { return reinterpret_cast<HWND>(&viewport); }
};

// A viewport that looks through node becomes a free view (the node is going).
void DropViewCamera(ModeState& state, INode* node);

// The state of the current core interface, or null without one.
struct ModeAccess {
  static ModeState* State() {
    Interface* ip = GetCOREInterface();
    return ip ? ip->modes_.get() : nullptr;
  }
};

}  // namespace simhost
