#include "plants/paint/paint_rollout_state.h"

#include "plants/paint/paint_rollouts.h"
#include "platform/host/core/interface.h"

namespace {

// Zeroed when the deliverable loads, destroyed when it unloads.
PaintRolloutState gRollouts;

}  // namespace

PaintRolloutState& PaintRollouts() { return gRollouts; }

void ForgetPaintObject(WildholdObj* obj) {
  if (obj && gRollouts.paintObject == obj) gRollouts.paintObject = nullptr;
}

bool IsRollupMouseMessage(UINT msg) { return msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP; }

void ForwardRollupMouse(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Interface* ip = GetCOREInterface()) ip->RollupMouseMessage(hWnd, msg, wParam, lParam);
}

PanelPlace PlaceBelow(HWND dialog, int textId, int gap) {
  PanelPlace at;
  RECT text{};
  RECT client{};
  if (!GetWindowRect(GetDlgItem(dialog, textId), &text) || !GetClientRect(dialog, &client)) return at;
  POINT leftBottom{text.left, text.bottom};
  ScreenToClient(dialog, &leftBottom);
  at.x = leftBottom.x;
  at.y = leftBottom.y + gap;
  at.width = (client.right - client.left) - 2 * at.x;
  return at;
}
