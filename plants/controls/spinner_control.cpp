/*
 * Implements a numeric spinner: an edit box filling the left part and a 15-pixel arrow column on
 * the right. The value changes through typing (parsed on EN_CHANGE), clicks on the upper or lower
 * arrow half (one step), vertical drags on the column, and Enter or Escape in the edit box. The
 * edit box is subclassed by EditSubclassProc, which finds the spinner through the edit's user data
 * and calls the edit's own procedure kept in SpinnerState. The settingText flag brackets every
 * text rewrite so the resulting EN_CHANGE isn't parsed again. The parent hears
 * kSpinnerValueChanged on each change and kSpinnerEditDone when an edit or drag finishes.
 */
#include "plants/controls/spinner_control.h"

#include "plants/controls/control_values.h"
#include "plants/controls/control_window.h"
#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {

using controls_detail::FillWith;
using controls_detail::Repaint;
using controls_detail::RepaintAndNotify;
using controls_detail::RepaintHover;

constexpr int kArrowColumn = 15;
constexpr COLORREF kColumn = RGB(58, 58, 62);
constexpr COLORREF kHover = RGB(82, 82, 88);
constexpr COLORREF kArrow = RGB(205, 205, 210);
constexpr COLORREF kArrowDragging = RGB(255, 190, 90);
constexpr COLORREF kSeparator = RGB(30, 30, 32);

// The brush and the pen share one colour, so the triangle is filled solid with no visible outline.
// Both are selected out again before deletion.
void DrawArrow(HDC dc, const POINT (&tri)[3], COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polygon(dc, tri, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void Paint(HWND h, const SpinnerState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  const RECT column{rc.right - kArrowColumn, rc.top, rc.right, rc.bottom};
  FillWith(dc, column, kColumn);
  // The column is split at its vertical midpoint. Hover lights only the half under the mouse, and
  // each arrow is centred in its own half.
  const LONG mid = (rc.top + rc.bottom) / 2;
  const RECT upper{column.left, rc.top, column.right, mid};
  const RECT lower{column.left, mid, column.right, rc.bottom};
  if (s.hoverColumn && s.hoverUp) FillWith(dc, upper, kHover);
  if (s.hoverColumn && s.hoverDown) FillWith(dc, lower, kHover);
  const COLORREF arrow = s.dragging ? kArrowDragging : kArrow;
  const LONG cx = (column.left + column.right) / 2;
  const LONG cyUp = (upper.top + upper.bottom) / 2;
  const LONG cyDown = (lower.top + lower.bottom) / 2;
  // Each arrow is 8 pixels wide and 5 pixels tall around its half's centre; up points up and down
  // points down.
  const POINT up[3] = {{cx, cyUp - 3}, {cx - 4, cyUp + 2}, {cx + 4, cyUp + 2}};
  const POINT down[3] = {{cx, cyDown + 3}, {cx - 4, cyDown - 2}, {cx + 4, cyDown - 2}};
  DrawArrow(dc, up, arrow);
  DrawArrow(dc, down, arrow);
  // A one-pixel line on the column's left edge separates the arrows from the edit box.
  HPEN pen = CreatePen(PS_SOLID, 1, kSeparator);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, column.left, rc.top, nullptr);
  LineTo(dc, column.left, rc.bottom);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  EndPaint(h, &ps);
}

// GetKeyState sets the high bit of its SHORT result while the key is down, which makes the value
// negative.
bool HeldDown(int key) { return GetKeyState(key) < 0; }

// The edit box's procedure while the spinner owns it. Its own procedure is
// kept in the spinner's state; once that state is gone (the spinner dies
// before its children) the class's procedure serves.
LRESULT EditSubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Exceptions are caught here because they must not pass out of a window procedure into the
  // system that called it; the message then returns 0.
  try {
    // The spinner's handle was put in the edit's user data in the spinner's WM_CREATE.
    const auto spinner = reinterpret_cast<HWND>(GetWindowLongPtrW(h, GWLP_USERDATA));
    SpinnerState* s = SpinnerStateOf(spinner);
    const WNDPROC own = (s && s->editProc) ? s->editProc : reinterpret_cast<WNDPROC>(GetClassLongPtrW(h, GCLP_WNDPROC));
    switch (msg) {
      // DLGC_WANTALLKEYS makes a dialog send Enter and Escape to the edit box instead of using
      // them for its own buttons.
      case WM_GETDLGCODE: return CallWindowProcW(own, h, msg, wParam, lParam) | DLGC_WANTALLKEYS;
      case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
          if (!s) return 0;
          // Enter rewrites the text from the stored value, so typed text that was snapped or
          // clamped is shown as stored.
          SpinnerSetText(s);
          NotifyControlParent(spinner, kSpinnerEditDone);
          return 0;
        }
        if (wParam == VK_ESCAPE) {
          if (!s) return 0;
          // Escape goes back to the value held when the edit box got the focus; SpinnerSetValue
          // notifies only if that differs.
          SpinnerSetValue(spinner, s, s->focusValue);
          NotifyControlParent(spinner, kSpinnerEditDone);
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == L'\r' || wParam == 0x1B) return 0;  // no beep
        break;
      case WM_NCDESTROY:
        // The edit's own procedure is restored before this last message is passed on, so the
        // window isn't left pointing at the subclass.
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        break;
      default: break;
    }
    return CallWindowProcW(own, h, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

void OnEditCommand(HWND h, SpinnerState& s, WORD code) {
  switch (code) {
    case EN_CHANGE: {
      // Text written by SpinnerSetText is ignored here; only typing is parsed.
      if (s.settingText) return;
      wchar_t text[65];
      // At most 64 characters plus the terminator are read; longer text is cut.
      GetWindowTextW(s.edit, text, 65);
      float typed = 0.0f;
      // The edit text isn't rewritten while typing, so a snapped or clamped value shows in the box
      // only after Enter or losing focus.
      if (ParseSpinnerText(text, typed) && controls_detail::StoreValue(s, typed))
        NotifyControlParent(h, kSpinnerValueChanged);
      return;
    }
    // Remembered for Escape in EditSubclassProc.
    case EN_SETFOCUS: s.focusValue = s.value; return;
    case EN_KILLFOCUS:
      SpinnerSetText(&s);
      NotifyControlParent(h, kSpinnerEditDone);
      return;
    default: return;
  }
}

LRESULT Handle(HWND h, SpinnerState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      if (!s) return 0;
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      RECT rc;
      GetClientRect(h, &rc);
      // The edit box fills the client area left of the arrow column and is child id 1, which
      // WM_COMMAND checks for.
      s->edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_RIGHT | ES_AUTOHSCROLL, 0, 0,
                                rc.right - kArrowColumn, rc.bottom, h, reinterpret_cast<HMENU>(1),
                                cs ? cs->hInstance : nullptr, nullptr);
      if (!s->edit) return 0;
      SendMessageW(s->edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
      // The user data is set before subclassing, so EditSubclassProc can find the spinner from the
      // first message it handles.
      SetWindowLongPtrW(s->edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
      // SetWindowLongPtrW returns the previous procedure, which is the edit's own, kept for
      // CallWindowProcW.
      s->editProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(s->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclassProc)));
      return 0;
    }
    case WM_SIZE:
      if (s) MoveWindow(s->edit, 0, 0, LOWORD(lParam) - kArrowColumn, HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // Focus given to the spinner is passed on to its edit box.
      if (s && s->edit) SetFocus(s->edit);
      return 0;
    case WM_MOUSEMOVE: {
      if (!s) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      const int x = GET_X_LPARAM(lParam);
      const int y = GET_Y_LPARAM(lParam);
      if (s->dragging) {
        // Moving up gives a positive dy and raises the value.
        const int dy = s->dragStartY - y;
        if (std::abs(dy) > 2) s->moved = 1;
        // Each pixel is a quarter step, ten times that with Ctrl and a tenth with Shift. Example:
        // step 1 and 20 pixels up gives +5, +50 with Ctrl and +0.5 with Shift. The value is taken
        // from dragStartValue, so rounding doesn't build up over moves.
        float rate = s->step * 0.25f;
        if (HeldDown(VK_CONTROL)) rate *= 10.0f;
        if (HeldDown(VK_SHIFT)) rate *= 0.1f;
        SpinnerSetValue(h, s, s->dragStartValue + static_cast<float>(dy) * rate);
        return 0;
      }
      const BYTE column = x >= rc.right - kArrowColumn ? 1 : 0;
      const BYTE up = column && y < rc.bottom / 2 ? 1 : 0;
      const BYTE down = column && y >= rc.bottom / 2 ? 1 : 0;
      // A repaint happens only when the hovered part changes.
      if (column == s->hoverColumn && up == s->hoverUp && down == s->hoverDown) return 0;
      s->hoverColumn = column;
      s->hoverUp = up;
      s->hoverDown = down;
      RepaintHover(h, column);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!s) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      // Only presses on the arrow column start a drag; the edit box handles its own clicks.
      if (GET_X_LPARAM(lParam) < rc.right - kArrowColumn) return 0;
      controls_detail::StartDrag(h, *s);
      s->dragStartY = GET_Y_LPARAM(lParam);
      s->dragStartValue = s->value;
      s->moved = 0;
      Repaint(h);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!controls_detail::ReleaseDrag(s)) return 0;
      // A press released without moving more than 2 pixels counts as a click: one step up or down,
      // chosen by the half the release point is in.
      if (!s->moved) {
        RECT rc;
        GetClientRect(h, &rc);
        const bool upper = GET_Y_LPARAM(lParam) < rc.bottom / 2;
        SpinnerSetValue(h, s, upper ? s->value + s->step : s->value - s->step);
      }
      // Every ended drag, click or not, ends with kSpinnerEditDone.
      RepaintAndNotify(h, kSpinnerEditDone);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      if (!s) return 0;
      // A right press during a drag ends it and puts back the value from the press.
      if (controls_detail::ReleaseDrag(s)) {  // a cancel: back to the value at the press
        SpinnerSetValue(h, s, s->dragStartValue);
        RepaintAndNotify(h, kSpinnerEditDone);
        return 0;
      }
      RECT rc;
      GetClientRect(h, &rc);
      // Without a drag, a right click on the arrow column resets the value to 0.
      if (GET_X_LPARAM(lParam) >= rc.right - kArrowColumn) SpinnerSetValue(h, s, 0.0f);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing capture ends the drag where it is, without going back to the start value.
      if (controls_detail::LoseDrag(h, s, lParam)) RepaintAndNotify(h, kSpinnerEditDone);
      return 0;
    case WM_MOUSELEAVE:
      if (!s) return 0;
      s->hoverUp = s->hoverDown = s->hoverColumn = 0;
      Repaint(h);
      return 0;
    case WM_COMMAND:
      if (s && LOWORD(wParam) == 1) OnEditCommand(h, *s, HIWORD(wParam));
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

void SpinnerSetText(SpinnerState* state) {
  if (!state) return;
  wchar_t text[64];
  // Whole-number spinners round half away from zero, so 2.5 shows as "3"; others show three
  // decimals, so 1.23456 shows as "1.235".
  if (state->isInt)
    std::swprintf(text, 64, L"%lld", static_cast<long long>(std::llround(state->value)));
  else
    std::swprintf(text, 64, L"%.3f", static_cast<double>(state->value));
  // SetWindowTextW makes the edit send EN_CHANGE before it returns, and OnEditCommand skips it
  // while this flag is set.
  state->settingText = 1;
  SetWindowTextW(state->edit, text);
  state->settingText = 0;
}

void SpinnerSetValue(HWND spinner, SpinnerState* state, float value) {
  // Nothing happens when the state is null or StoreValue returns false, so the text, repaint and
  // notice are skipped.
  if (!state || !controls_detail::StoreValue(*state, value)) return;
  SpinnerSetText(state);
  RepaintAndNotify(spinner, kSpinnerValueChanged);
}

// Unlike SpinnerSetValue, it looks the state up from the window, stores even an unchanged value
// and sends no notice.
void SpinnerSetValueQuiet(HWND spinner, float value) {
  SpinnerState* state = SpinnerStateOf(spinner);
  if (!state) return;
  state->value = SnapAndClamp(value, state->isInt != 0, state->min, state->max);
  SpinnerSetText(state);
  Repaint(spinner);
}

SpinnerState* SpinnerStateOf(HWND spinner) { return controls_detail::StateOf<SpinnerState>(spinner, &SpinnerWndProc); }

void RegisterSpinnerClass(HINSTANCE instance) {
  controls_detail::RegisterOnce<&SpinnerWndProc>(instance, kSpinnerClassName);
}

LRESULT SpinnerWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // RunControlProc receives this procedure, Paint and Handle, and dispatches the spinner's
  // messages through them.
  return controls_detail::RunControlProc<SpinnerState>(window, msg, wParam, lParam, &SpinnerWndProc, &Paint, &Handle);
}
