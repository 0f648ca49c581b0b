/*
 * Small window steps the slider and the spinner share: a full repaint with background erase, a
 * repaint followed by a parent notice, a solid fill whose brush is freed at once, and a hover
 * repaint that asks for a mouse-leave notice.
 */
#include "plants/controls/control_window.h"

namespace controls_detail {

void Repaint(HWND window) { InvalidateRect(window, nullptr, TRUE); }

void RepaintAndNotify(HWND window, WORD code) {
  Repaint(window);
  NotifyControlParent(window, code);
}

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void RepaintHover(HWND window, bool hovering) {
  Repaint(window);
  if (!hovering) return;
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = window;
  TrackMouseEvent(&tme);
}

}  // namespace controls_detail
