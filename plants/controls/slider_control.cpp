/*
 * Draws a horizontal slider track with a thumb and owns a spinner child at its right edge, keeping
 * both on one value. Mouse input on the track goes through SliderFromX to SliderSetValue, which
 * stores the value, pushes it quietly into the spinner, repaints and notifies the parent. Edits
 * made in the spinner come back as WM_COMMAND and are snapped into the slider's own range. The
 * settingSpinner flag brackets each push so the spinner's change notice isn't read back. Drag
 * state lives in SliderState, is driven through the controls_detail helpers, and kSliderEditDone
 * goes out when a drag ends.
 */
#include "plants/controls/slider_control.h"

#include "plants/controls/control_values.h"
#include "plants/controls/control_window.h"
#include "plants/controls/spinner_control.h"
#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"

#include <algorithm>

namespace {

using controls_detail::FillWith;
using controls_detail::Repaint;
using controls_detail::RepaintAndNotify;
using controls_detail::RepaintHover;

constexpr int kSpinnerWidth = 68;
// 74 is the 68-pixel spinner plus a 6-pixel gap, so the track never runs under the spinner.
constexpr int kTrackGap = 74;  // right of the track: the spinner and a gap
constexpr COLORREF kBackground = RGB(48, 48, 52);
constexpr COLORREF kGroove = RGB(30, 30, 33);
constexpr COLORREF kDone = RGB(198, 148, 62);
constexpr COLORREF kThumbHot = RGB(255, 200, 105);
constexpr COLORREF kThumb = RGB(205, 205, 210);
constexpr COLORREF kThumbOutline = RGB(24, 24, 26);

// Right end of the track in client coordinates; mouse handling uses it to tell track presses from
// presses in the gap or the spinner.
LONG TrackRight(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc.right - kTrackGap;
}

void Paint(HWND h, const SliderState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  const LONG l = rc.left;
  const LONG t = rc.top;
  const LONG b = rc.bottom;
  const LONG r = rc.right - kTrackGap;
  // Vertical centre of the thumb, which is inset 6 pixels top and bottom; the 4-pixel groove is
  // centred on it.
  const LONG mid = ((t + 6) + (b - 6)) / 2;
  // Fraction along the track; a near-empty range puts the thumb at the left instead of dividing by
  // zero. Example: min 0, max 10, value 2.5 gives f 0.25, and with a 200-pixel track x is left +
  // 50.
  const float f = (s.max - s.min) > 1e-9f ? (s.value - s.min) / (s.max - s.min) : 0.0f;
  const LONG x = l + static_cast<LONG>(static_cast<float>(r - l) * f);
  FillWith(dc, RECT{l, t, r, b}, kBackground);
  FillWith(dc, RECT{l, mid - 2, r, mid + 2}, kGroove);
  FillWith(dc, RECT{l, mid - 2, x, mid + 2}, kDone);
  // The thumb is 8 pixels wide, centred on x, and lights up while dragged or hovered.
  FillWith(dc, RECT{x - 4, t + 6, x + 4, b - 6}, (s.dragging || s.hover) ? kThumbHot : kThumb);
  HPEN pen = CreatePen(PS_SOLID, 1, kThumbOutline);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // A null brush makes Rectangle draw only the outline over the thumb already filled.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x - 4, t + 6, x + 4, b - 6);
  // The old objects are selected back before the pen is deleted, since a pen still selected in a
  // DC must not be deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  EndPaint(h, &ps);
}

void PushIntoSpinner(SliderState& s) {
  // While this flag is set the WM_COMMAND handler ignores kSpinnerValueChanged, so the value being
  // pushed isn't taken back in and notified a second time.
  s.settingSpinner = 1;
  SpinnerSetValueQuiet(s.spinner, s.value);
  s.settingSpinner = 0;
}

LRESULT Handle(HWND h, SliderState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      if (!s) return 0;
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      HINSTANCE instance = cs ? cs->hInstance : nullptr;
      // The spinner class must be registered before the child is created below;
      // RegisterSpinnerClass only registers it once.
      RegisterSpinnerClass(instance);
      RECT rc;
      GetClientRect(h, &rc);
      // The spinner takes the rightmost 68 pixels at full height and child id 1, which WM_COMMAND
      // checks for.
      s->spinner = CreateWindowExW(0, kSpinnerClassName, L"", WS_CHILD | WS_VISIBLE, rc.right - kSpinnerWidth, 0,
                                   kSpinnerWidth, rc.bottom, h, reinterpret_cast<HMENU>(1), instance, nullptr);
      return 0;
    }
    case WM_SIZE:
      // LOWORD and HIWORD of lParam are the new client width and height, so the spinner stays
      // pinned to the right edge.
      if (s) MoveWindow(s->spinner, LOWORD(lParam) - kSpinnerWidth, 0, kSpinnerWidth, HIWORD(lParam), TRUE);
      return 0;
    case WM_MOUSEMOVE: {
      if (!s) return 0;
      const int x = GET_X_LPARAM(lParam);
      // While dragging, every move sets the value, even past the track; SliderFromX clamps the
      // position.
      if (s->dragging) {
        SliderFromX(h, s, x);
        return 0;
      }
      const BYTE hover = x <= TrackRight(h) ? 1 : 0;
      // A repaint happens only when hover changes, not on every move.
      if (hover == s->hover) return 0;
      s->hover = hover;
      RepaintHover(h, hover);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      const int x = GET_X_LPARAM(lParam);
      // Presses in the gap or on the spinner side don't start a drag.
      if (x > TrackRight(h)) return 0;
      controls_detail::StartDrag(h, *s);
      // The thumb jumps to the press point at once instead of waiting for the first move.
      SliderFromX(h, s, x);
      return 0;
    }
    case WM_LBUTTONUP:
      if (controls_detail::ReleaseDrag(s)) RepaintAndNotify(h, kSliderEditDone);
      return 0;
    case WM_CAPTURECHANGED:
      if (controls_detail::LoseDrag(h, s, lParam)) RepaintAndNotify(h, kSliderEditDone);
      return 0;
    case WM_RBUTTONDOWN:
      // A right click on the track resets to min, with the usual change notice.
      if (s && GET_X_LPARAM(lParam) <= TrackRight(h)) SliderSetValue(h, s, s->min);
      return 0;
    case WM_MOUSELEAVE:
      if (!s) return 0;
      s->hover = 0;
      Repaint(h);
      return 0;
    case WM_COMMAND: {
      if (!s || LOWORD(wParam) != 1) return 0;
      const WORD code = HIWORD(wParam);
      // Only changes the spinner made on its own count; kSpinnerValueChanged during
      // PushIntoSpinner is skipped.
      if (code == kSpinnerValueChanged && !s->settingSpinner) {
        const SpinnerState* sp = SpinnerStateOf(s->spinner);
        if (!sp || sp->value == s->value) return 0;
        // The spinner's value is snapped and clamped into the slider's range, which can differ
        // from the spinner's.
        s->value = SnapAndClamp(sp->value, s->isInt != 0, s->min, s->max);
        RepaintAndNotify(h, kSliderValueChanged);
      } else if (code == kSpinnerEditDone) {
        // Finishing an edit in the spinner is passed on as the slider's own edit-done notice.
        NotifyControlParent(h, kSliderEditDone);
      }
      return 0;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

void SliderSetValue(HWND slider, SliderState* state, float value) {
  // Nothing happens when the state is null or StoreValue returns false, so no spinner push,
  // repaint or notice.
  if (!state || !controls_detail::StoreValue(*state, value)) return;
  PushIntoSpinner(*state);
  RepaintAndNotify(slider, kSliderValueChanged);
}

// Unlike SliderSetValue this stores even an unchanged value and sends no notice to the parent.
void SliderSetValueQuiet(HWND slider, SliderState* state, float value) {
  if (!state) return;
  state->value = SnapAndClamp(value, state->isInt != 0, state->min, state->max);
  PushIntoSpinner(*state);
  Repaint(slider);
}

void SliderFromX(HWND slider, SliderState* state, int x) {
  if (!state) return;
  RECT rc;
  GetClientRect(slider, &rc);
  // Track width in pixels. A client area 74 pixels wide or narrower gives 0 or less, and the call
  // is ignored rather than dividing by it.
  const LONG track = (rc.right - kTrackGap) - rc.left;
  if (track <= 0) return;
  // Example: left 0 and right 274 give a 200-pixel track; x = 150 gives t 0.75, so min 0 and max
  // 10 give 7.5. An x of -20 clamps to t 0, giving min.
  const float t = std::clamp(static_cast<float>(x - rc.left) / static_cast<float>(track), 0.0f, 1.0f);
  SliderSetValue(slider, state, state->min + t * (state->max - state->min));
}

SliderState* SliderStateOf(HWND slider) { return controls_detail::StateOf<SliderState>(slider, &SliderWndProc); }

void RegisterSliderClass(HINSTANCE instance) {
  controls_detail::RegisterOnce<&SliderWndProc>(instance, kSliderClassName);
}

LRESULT SliderWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // RunControlProc receives this procedure, Paint and Handle, and dispatches the slider's messages
  // through them.
  return controls_detail::RunControlProc<SliderState>(window, msg, wParam, lParam, &SliderWndProc, &Paint, &Handle);
}
