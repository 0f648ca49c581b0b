/*
 * Implements the custom button: each "CustButton" window keeps a ButtonState from creation to
 * destruction, tracks the mouse with capture to decide whether a press becomes a click, and paints
 * its face, frame and centred text from that state. A click, from the mouse or from BM_CLICK,
 * flips a check button and then sends BN_CLICKED to the parent through WM_COMMAND. An ICustButton
 * holds only the window and looks the state up on each call; getting one raises the live-interface
 * count and releasing it lowers the count.
 */
#include "platform/host/controls/cust_button.h"

#include "platform/host/controls/control_window.h"

#include <string>

namespace {

using simhost::controls::StateOf;

struct ButtonState {
  CustButType type = CBT_PUSH;
  bool checked = false;
  bool pressed = false;  // held down under the mouse
  COLORREF highlight = RGB(255, 190, 90);
  HFONT font = nullptr;
};

constexpr COLORREF kFace = RGB(84, 84, 84);
constexpr COLORREF kPressed = RGB(60, 60, 60);
constexpr COLORREF kBorder = RGB(40, 40, 40);
constexpr COLORREF kText = RGB(220, 220, 220);
constexpr COLORREF kCheckedText = RGB(20, 20, 20);

// The toggle and the invalidation come before the parent is told, so a parent that calls IsChecked
// in its BN_CLICKED handler sees the new state; a push button only notifies.
void Click(HWND h) {
  ButtonState* s = StateOf<ButtonState>(h);
  if (!s) return;
  if (s->type == CBT_CHECK) s->checked = !s->checked;
  InvalidateRect(h, nullptr, TRUE);
  simhost::controls::NotifyParent(h, BN_CLICKED);
}

void Paint(HWND h, const ButtonState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  // Checked takes precedence over pressed: a checked button shows its highlight even while held
  // down, and otherwise a held button shows the darker face.
  HBRUSH face = CreateSolidBrush(s.checked ? s.highlight : (s.pressed ? kPressed : kFace));
  FillRect(dc, &rc, face);
  DeleteObject(face);
  HBRUSH border = CreateSolidBrush(kBorder);
  FrameRect(dc, &rc, border);
  DeleteObject(border);
  // Text longer than the buffer is cut to fit.
  wchar_t text[256];
  GetWindowTextW(h, text, 256);
  // Falls back to the stock GUI font when none is set; the old font is selected back before
  // EndPaint so the DC ends as it began.
  HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, s.checked ? kCheckedText : kText);
  DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

LRESULT CustButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (simhost::controls::LifeCycle<ButtonState>(h, msg, wParam, lParam, result)) return result;
  ButtonState* s = StateOf<ButtonState>(h);
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // A nonzero lParam asks for an immediate redraw, as WM_SETFONT defines.
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    // Lets dialog navigation treat the control as a button.
    case WM_GETDLGCODE: return DLGC_BUTTON;
    case BM_CLICK:
      Click(h);
      return 0;
    case WM_LBUTTONDOWN:
      // Capture keeps mouse messages coming to this window while the button is down, even once the
      // pointer leaves it.
      SetCapture(h);
      s->pressed = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == h) {
        RECT rc;
        GetClientRect(h, &rc);
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // The right and bottom edges are outside: with a width of 20, x = 19 counts as inside and
        // x = 20 does not.
        const bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
        if (inside != s->pressed) {
          s->pressed = inside;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) {
        // pressed is read before ReleaseCapture because releasing sends WM_CAPTURECHANGED, which
        // clears it; a button released outside the control gives no click.
        const bool clicked = s->pressed;
        ReleaseCapture();
        if (clicked) Click(h);
      }
      return 0;
    // Also runs when another window takes the capture away, so a press that is cut short never
    // stays drawn in.
    case WM_CAPTURECHANGED:
      s->pressed = false;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

const bool gRegistered = [] {
  simhost::controls::RegisterControlClass(L"CustButton", CustButtonProc);
  return true;
}();

}  // namespace

// Hands out a handle only for a live window whose class uses this procedure.
ICustButton* GetICustButton(HWND window) {
  if (!simhost::controls::ControlState<ButtonState>(window, CustButtonProc)) return nullptr;
  ++simhost::controls::LiveInterfaces();
  return new ICustButton(window);
}

void ReleaseICustButton(ICustButton* button) {
  if (!button) return;
  --simhost::controls::LiveInterfaces();
  delete button;
}

void ICustButton::SetType(CustButType type) {
  if (ButtonState* s = StateOf<ButtonState>(hwnd_)) s->type = type;
}

// Repaints only on a real change. Any nonzero BOOL counts as checked, so TRUE and 2 are the same.
// The parent is not notified.
void ICustButton::SetCheck(BOOL checked) {
  if (ButtonState* s = StateOf<ButtonState>(hwnd_); s && s->checked != (checked != FALSE)) {
    s->checked = checked != FALSE;
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

BOOL ICustButton::IsChecked() {
  ButtonState* s = StateOf<ButtonState>(hwnd_);
  return (s && s->checked) ? TRUE : FALSE;
}

// Visible only while the button is checked, since Paint uses the highlight only then.
void ICustButton::SetHighlightColor(COLORREF colour) {
  if (ButtonState* s = StateOf<ButtonState>(hwnd_)) {
    s->highlight = colour;
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

// Answers 0, black, when the window has no state.
COLORREF ICustButton::GetHighlightColor() {
  ButtonState* s = StateOf<ButtonState>(hwnd_);
  return s ? s->highlight : 0;
}

// The text is kept by the window itself, and Paint reads it from there.
void ICustButton::SetText(const MCHAR* text) { SetWindowTextW(hwnd_, text); }
