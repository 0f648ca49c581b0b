/*
 * Holds the one state record shared by the two paint rollouts, plus the helpers their dialog
 * procedures use. PaintRollouts hands out that record, and ForgetPaintObject clears its object
 * pointer when that object goes away. RolloutMessage sends mouse messages to the host's rollup and
 * all other messages to the page's handler, and stops exceptions there. PlaceBelow works out where
 * a code-built panel sits under a template text.
 */
#include "plants/paint/paint_rollout_state.h"

#include "plants/paint/paint_rollouts.h"
#include "platform/host/core/interface.h"

#include <exception>

namespace {

// Zeroed when the deliverable loads, destroyed when it unloads.
PaintRolloutState gRollouts;

}  // namespace

PaintRolloutState& PaintRollouts() { return gRollouts; }

void ForgetPaintObject(WildholdObj* obj) {
  // The pointer is cleared only when obj is the edited object, so forgetting some other object
  // keeps the rollouts on theirs. A null obj does nothing.
  if (obj && gRollouts.paintObject == obj) gRollouts.paintObject = nullptr;
}

INT_PTR RolloutMessage(RolloutHandler handler, ControlPanel& panel, HWND hWnd, UINT msg, WPARAM wParam,
                       LPARAM lParam) {
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
    if (Interface* ip = GetCOREInterface()) ip->RollupMouseMessage(hWnd, msg, wParam, lParam);
    return FALSE;
  }
  try {
    return handler(hWnd, msg, wParam, lParam);
  } catch (const std::exception&) {
    // Only a throw during WM_INITDIALOG destroys the panel. Any other message that throws just
    // reports itself as not handled.
    if (msg != WM_INITDIALOG) return FALSE;
    PanelDestroy(panel);
    return TRUE;
  }
}

PanelPlace PlaceBelow(HWND dialog, int textId, int gap) {
  PanelPlace at;
  RECT text{};
  RECT client{};
  // If either rectangle cannot be read, the all-zero place is returned.
  if (!GetWindowRect(GetDlgItem(dialog, textId), &text) || !GetClientRect(dialog, &client)) return at;
  POINT leftBottom{text.left, text.bottom};
  ScreenToClient(dialog, &leftBottom);
  at.x = leftBottom.x;
  at.y = leftBottom.y + gap;
  // The left margin is mirrored on the right: a text at client x 6 in a dialog 200 wide gives a
  // width of 188.
  at.width = (client.right - client.left) - 2 * at.x;
  return at;
}
