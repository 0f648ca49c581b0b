// What the two paint rollouts share: one set per process, as the host edits one
// object at a time.
#pragma once

#include "plants/controls/control_panel.h"

class WildholdObj;

struct PaintRolloutState {
  HWND paintDialog = nullptr;
  WildholdObj* paintObject = nullptr;  // the Brush Settings rollout edits it too
  HWND brushDialog = nullptr;
  ControlPanel paintPanel;
  ControlPanel brushPanel;
};

PaintRolloutState& PaintRollouts();

// What both rollouts' dialog procedures do: mouse moves and left-button
// messages go to the host, which drags the panel with them (answer 0); every
// other message goes to the handler, and nothing it throws leaves the
// procedure: out of memory while the dialog starts leaves the page without
// its panel.
using RolloutHandler = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
INT_PTR RolloutMessage(RolloutHandler handler, ControlPanel& panel, HWND hWnd, UINT msg, WPARAM wParam,
                       LPARAM lParam);

// The panel's top-left corner and width under a template text: x its left edge,
// y its bottom + gap, width the dialog's client width less x on both sides.
struct PanelPlace {
  int x = 0;
  int y = 0;
  int width = 0;
};
PanelPlace PlaceBelow(HWND dialog, int textId, int gap);
