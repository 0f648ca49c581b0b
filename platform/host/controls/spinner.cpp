/*
 * Implements the spinner: each "SPINNER" window keeps a SpinState from creation to destruction,
 * steps its value by the scale on a click in its upper or lower half, and mirrors the value into a
 * linked edit field. Linking subclasses that field, and a process-wide map from field to spinner
 * and original procedure lets the replacement procedure take typed numbers and later restore the
 * field. Every change of value goes through Bounded, then ShowValue, then an optional notification
 * that carries the spinner's own interface. Handles from GetISpinner are counted; the one each
 * spinner owns is not.
 */
#include "platform/host/controls/spinner.h"

#include "platform/host/controls/control_window.h"
#include "platform/host/controls/controls_test_control.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <map>
#include <memory>
#include <string>

// The one place handles are built; it serves both the counted handles and the uncounted one each
// state owns.
ISpinnerControl* NewSpinnerInterface(HWND window) { return new ISpinnerControl(window); }

namespace {

using simhost::controls::StateOf;

struct SpinState {
  double value = 0.0;
  // The default limits span the float range, because limits are set through floats.
  double minimum = -FLT_MAX;
  double maximum = FLT_MAX;
  double scale = 0.1;
  EditSpinnerType type = EDITTYPE_FLOAT;
  HWND edit = nullptr;
  HFONT font = nullptr;
  // True from a press on the arrows until capture is lost; Paint shows it as a darker face.
  bool held = false;
  std::unique_ptr<ISpinnerControl> self;  // the interface the notifications carry
};

// Linked edit fields, subclassed while linked: their spinner and their own procedure.
struct Link {
  HWND spinner;
  WNDPROC proc;
};
// A function-local static, so the map exists whenever a procedure first needs it; it is keyed by
// field, so a field links to at most one spinner.
std::map<HWND, Link>& Links() {
  static std::map<HWND, Link> links;
  return links;
}

constexpr COLORREF kFace = RGB(84, 84, 84);
constexpr COLORREF kBorder = RGB(40, 40, 40);
constexpr COLORREF kArrow = RGB(220, 220, 220);

// NaN would pass through the comparisons in std::clamp unchanged, so it is replaced by the minimum
// first. An integer spinner then rounds half away from zero: with limits 0..10, 3.5 gives 4 and 12
// gives 10.
double Bounded(const SpinState& s, double v) {
  if (std::isnan(v)) v = s.minimum;
  v = std::clamp(v, s.minimum, s.maximum);
  return s.type == EDITTYPE_INT ? std::round(v) : v;
}

// Any type but EDITTYPE_INT, EDITTYPE_UNIVERSE included, shows three decimals, so 2.5 shows as
// 2.500; an integer spinner shows 4 as 4.
std::wstring Shown(const SpinState& s) {
  wchar_t text[64];
  if (s.type == EDITTYPE_INT)
    std::swprintf(text, 64, L"%.0f", s.value);
  else
    std::swprintf(text, 64, L"%.3f", s.value);
  return text;
}

// Does nothing when no field is linked or the linked field no longer exists.
void ShowValue(const SpinState& s) {
  if (s.edit && IsWindow(s.edit)) SetWindowTextW(s.edit, Shown(s).c_str());
}

// lParam is the spinner's owned interface, so the parent can query it without getting and
// releasing one.
void Notify(HWND h, UINT msg, bool held) {
  SpinState* s = StateOf<SpinState>(h);
  if (!s) return;
  SendMessageW(GetParent(h), msg, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), held ? TRUE : FALSE),
               reinterpret_cast<LPARAM>(s->self.get()));
}

// Restores the field's procedure only while the field still exists, and clears the spinner's
// pointer only while it still names this field. A field not in the map is ignored, so callers can
// unlink without checking first.
void Unlink(HWND edit) {
  auto it = Links().find(edit);
  if (it == Links().end()) return;
  if (IsWindow(edit)) SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.proc));
  if (SpinState* s = StateOf<SpinState>(it->second.spinner); s && s->edit == edit) s->edit = nullptr;
  Links().erase(it);
}

// The number typed into the linked field becomes the value; anything else is undone.
void TakeTypedValue(HWND spinner) {
  SpinState* s = StateOf<SpinState>(spinner);
  if (!s || !s->edit) return;
  wchar_t text[128];
  GetWindowTextW(s->edit, text, 128);
  wchar_t* end = nullptr;
  // wcstod reads a leading number and ignores what follows, so "12abc" gives 12; text with no
  // readable number leaves end at text, and the old value is shown again.
  const double typed = std::wcstod(text, &end);
  if (end == text || std::isnan(typed)) {
    ShowValue(*s);
    return;
  }
  const double old = s->value;
  s->value = Bounded(*s, typed);
  ShowValue(*s);
  // Notifies only when the value actually changed, with held false; the field always shows the
  // bounded number, so with a maximum of 10, typing 15 shows 10.000.
  if (s->value != old) Notify(spinner, CC_SPINNER_CHANGE, false);
}

LRESULT LinkedEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Links().find(edit);
  if (it == Links().end()) return DefWindowProcW(edit, msg, wParam, lParam);
  // The entry is copied because Unlink, called on WM_NCDESTROY, erases it while the original
  // procedure is still needed afterwards.
  const Link link = it->second;
  switch (msg) {
    case WM_GETDLGCODE: {
      const LRESULT code = CallWindowProcW(link.proc, edit, msg, wParam, lParam);
      // Asks for all keys only when the key in question is Enter, so the dialog does not take
      // Enter away from the field; for other keys the field's own answer stands.
      return wParam == VK_RETURN ? (code | DLGC_WANTALLKEYS) : code;
    }
    case WM_KEYDOWN:
      // Enter is consumed on key down, where the typed value is taken, and its WM_CHAR is
      // swallowed too, so the field never receives it as a character.
      if (wParam == VK_RETURN) {
        TakeTypedValue(link.spinner);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == VK_RETURN) return 0;
      break;
    case WM_KILLFOCUS: {
      // The field handles the loss of focus first, then the typed text is taken, and the field's
      // own result is returned.
      const LRESULT r = CallWindowProcW(link.proc, edit, msg, wParam, lParam);
      TakeTypedValue(link.spinner);
      return r;
    }
    case WM_NCDESTROY:
      // Unlink restores the original procedure first, then the original procedure receives its own
      // destroy message.
      Unlink(edit);
      return CallWindowProcW(link.proc, edit, msg, wParam, lParam);
    default:
      break;
  }
  return CallWindowProcW(link.proc, edit, msg, wParam, lParam);
}

// With scale 0.1, value 0.95 and a maximum of 1, an up step gives 1.05, which is clamped to 1.
// Held is true because only a press on the arrows steps.
void Step(HWND h, bool up) {
  SpinState* s = StateOf<SpinState>(h);
  if (!s) return;
  s->value = Bounded(*s, s->value + (up ? s->scale : -s->scale));
  ShowValue(*s);
  Notify(h, CC_SPINNER_CHANGE, true);
}

// The arrow half-size r is the smaller of a quarter of the width and half the height of the upper
// half, at least 1: a 16x20 client gives cx 8, mid 10 and r = min(4, 5) = 4, with the arrows
// centred at y 5 and 15.
void Paint(HWND h, const SpinState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH face = CreateSolidBrush(s.held ? kBorder : kFace);
  FillRect(dc, &rc, face);
  DeleteObject(face);
  HBRUSH border = CreateSolidBrush(kBorder);
  FrameRect(dc, &rc, border);
  DeleteObject(border);
  const int cx = (rc.left + rc.right) / 2;
  const int mid = (rc.top + rc.bottom) / 2;
  const int r = std::max(1, std::min((rc.right - rc.left) / 4, (mid - rc.top) / 2));
  HBRUSH arrow = CreateSolidBrush(kArrow);
  // A null pen means the triangles are filled by the brush with no outline.
  HPEN pen = CreatePen(PS_NULL, 0, 0);
  HGDIOBJ oldBrush = SelectObject(dc, arrow);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int upY = (rc.top + mid) / 2;
  const int downY = (mid + rc.bottom) / 2;
  const POINT upArrow[3] = {{cx - r, upY + r / 2}, {cx + r, upY + r / 2}, {cx, upY - r / 2 - 1}};
  const POINT downArrow[3] = {{cx - r, downY - r / 2}, {cx + r, downY - r / 2}, {cx, downY + r / 2 + 1}};
  Polygon(dc, upArrow, 3);
  Polygon(dc, downArrow, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(arrow);
  DeleteObject(pen);
  EndPaint(h, &ps);
}

LRESULT SpinnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The link is undone before LifeCycle frees the state, because Unlink reads the state to clear
  // its edit pointer.
  if (msg == WM_NCDESTROY) {
    if (SpinState* s = StateOf<SpinState>(h); s && s->edit) Unlink(s->edit);
  }
  LRESULT result = 0;
  if (simhost::controls::LifeCycle<SpinState>(h, msg, wParam, lParam, result)) {
    // The owned interface is made only when creation succeeded, and it is destroyed together with
    // the state on WM_NCDESTROY.
    if (msg == WM_NCCREATE && result)
      if (SpinState* s = StateOf<SpinState>(h)) s->self.reset(NewSpinnerInterface(h));
    return result;
  }
  SpinState* s = StateOf<SpinState>(h);
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    // Reports the press first, then steps once. A click above the vertical middle steps up, and
    // one at or below it steps down; holding the button does not repeat the step.
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(h, &rc);
      SetCapture(h);
      s->held = true;
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, CC_SPINNER_BUTTONDOWN, true);
      Step(h, GET_Y_LPARAM(lParam) < (rc.top + rc.bottom) / 2);
      return 0;
    }
    case WM_LBUTTONUP:
      // Button-up is reported only while this window still has capture, so a press whose capture
      // was lost sends no button-up.
      if (GetCapture() == h) {
        ReleaseCapture();
        Notify(h, CC_SPINNER_BUTTONUP, true);
      }
      return 0;
    // Clears the held look whether capture ended on button-up or was taken away.
    case WM_CAPTURECHANGED:
      s->held = false;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

const bool gRegistered = [] {
  simhost::controls::RegisterControlClass(L"SPINNER", SpinnerProc);
  return true;
}();

// Every interface method goes through this check, so a handle whose window is gone or is no
// spinner does nothing and reads zero.
SpinState* Live(HWND window) { return simhost::controls::ControlState<SpinState>(window, SpinnerProc); }

}  // namespace

ISpinnerControl* GetISpinner(HWND window) {
  if (!Live(window)) return nullptr;
  ++simhost::controls::LiveInterfaces();
  return NewSpinnerInterface(window);
}

void ReleaseISpinner(ISpinnerControl* spinner) {
  if (!spinner) return;
  --simhost::controls::LiveInterfaces();
  delete spinner;
}

float ISpinnerControl::GetFVal() {
  const SpinState* s = Live(hwnd_);
  return s ? static_cast<float>(s->value) : 0.0f;
}

int ISpinnerControl::GetIVal() {
  const SpinState* s = Live(hwnd_);
  if (!s) return 0;
  // Rounds, then clamps to the int range before the cast, so a value of 3e9 gives INT_MAX.
  return static_cast<int>(std::clamp(std::round(s->value), double{INT_MIN}, double{INT_MAX}));
}

void ISpinnerControl::SetLimits(float minimum, float maximum, BOOL limitCurValue) {
  SpinState* s = Live(hwnd_);
  // The check !(minimum <= maximum) rejects reversed limits and NaN alike. With limitCurValue
  // false, the old value may lie outside the new limits until it is next bounded.
  if (!s || !(minimum <= maximum)) return;
  s->minimum = minimum;
  s->maximum = maximum;
  if (limitCurValue) {
    s->value = Bounded(*s, s->value);
    ShowValue(*s);
  }
}

void ISpinnerControl::SetLimits(int minimum, int maximum, BOOL limitCurValue) {
  SetLimits(static_cast<float>(minimum), static_cast<float>(maximum), limitCurValue);
}

// The scale is not checked: zero stops the arrows, and a negative scale reverses them.
void ISpinnerControl::SetScale(float scale) {
  if (SpinState* s = Live(hwnd_)) s->scale = scale;
}

void ISpinnerControl::SetValue(float value, int notify) {
  SpinState* s = Live(hwnd_);
  if (!s) return;
  s->value = Bounded(*s, value);
  ShowValue(*s);
  // Notifies with held false, even when the value did not change.
  if (notify) Notify(hwnd_, CC_SPINNER_CHANGE, false);
}

void ISpinnerControl::SetValue(int value, int notify) { SetValue(static_cast<float>(value), notify); }

// The type is set, and the value is bounded and shown again, even when the field stays the same,
// so switching to EDITTYPE_INT rounds the value at once. Passing a null field unlinks the current
// one. A new field is first unlinked from any other spinner, so the procedure saved for it is the
// field's own rather than LinkedEditProc.
void ISpinnerControl::LinkToEdit(HWND edit, EditSpinnerType type) {
  SpinState* s = Live(hwnd_);
  if (!s) return;
  s->type = type;
  if (edit != s->edit) {
    if (s->edit) Unlink(s->edit);
    if (edit && IsWindow(edit)) {
      Unlink(edit);  // from another spinner
      const auto old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LinkedEditProc)));
      Links()[edit] = Link{hwnd_, old};
      s->edit = edit;
    }
  }
  s->value = Bounded(*s, s->value);
  ShowValue(*s);
}

namespace simhost::testcontrol {

// A window that is no live spinner gives valid false and zeros.
SpinnerInfo SpinnerSettings(HWND spinner) {
  SpinnerInfo info;
  const SpinState* s = Live(spinner);
  if (!s) return info;
  info.valid = true;
  info.value = s->value;
  info.minimum = s->minimum;
  info.maximum = s->maximum;
  info.scale = s->scale;
  info.type = s->type;
  info.edit = s->edit;
  return info;
}

}  // namespace simhost::testcontrol
