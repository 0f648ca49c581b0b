// The built-in STATIC and BUTTON controls, in a plain look.
#include "platform/win/win_internal.h"

using simwin::detail::Find;
using simwin::detail::Window;

namespace simwin::detail {

// WM_SETFONT and WM_GETFONT, which every built-in control answers.
bool HandleFont(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The font handle comes in wParam and only the handle is stored, so the window uses whatever
  // object the caller keeps alive; a nonzero low word of lParam asks for a redraw.
  if (msg == WM_SETFONT) {
    w.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(static_cast<UINT_PTR>(lParam))) Invalidate(w, true);
    result = 0;
    return true;
  }
  if (msg == WM_GETFONT) {
    // Answers the stored handle, which is null until WM_SETFONT has set one.
    result = reinterpret_cast<LRESULT>(w.font);
    return true;
  }
  // False tells the calling window procedure to go on with its own message switch.
  return false;
}

// Painting code calls this so it never selects a null font: with no WM_SETFONT yet, the stock
// SYSTEM_FONT is used.
HFONT FontOrSystem(const Window& w) {
  return w.font ? w.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

namespace {

// Owner-draw statics hand the whole paint to the parent through WM_DRAWITEM; every other kind gets
// a 3D-face background and then either an etched line or its text.
void PaintStatic(HWND h) {
  Window* w = Find(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  const DWORD type = w->style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = rc;
    // The parent draws into this paint DC while SendMessageW runs, so EndPaint must come only
    // after it returns.
    SendMessageW(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
    EndPaint(h, &ps);
    return;
  }
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  if (type == SS_ETCHEDHORZ) {
    // The etched line is two rows at the top of the client area: shadow, then highlight. With
    // rc.top 0, row 0 is shadow and row 1 is highlight.
    RECT line{rc.left, rc.top, rc.right, rc.top + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
    line = RECT{rc.left, rc.top + 1, rc.right, rc.top + 2};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DHILIGHT));
  } else {
    HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(*w));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    // SS_CENTER and SS_RIGHT pick the alignment and every other type is left aligned.
    // SS_CENTERIMAGE draws one vertically centred line; otherwise the text wraps inside the client
    // rectangle.
    UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    fmt |= (w->style & SS_CENTERIMAGE) ? (DT_SINGLELINE | DT_VCENTER) : DT_WORDBREAK;
    DrawTextW(dc, w->text.c_str(), -1, &rc, fmt);
    // The old font is put back before EndPaint releases the DC.
    SelectObject(dc, oldFont);
  }
  EndPaint(h, &ps);
}

// Both a mouse release and BM_CLICK end here. Only auto checkboxes toggle themselves: any state
// other than checked, indeterminate included, becomes checked. The parent gets BN_CLICKED for
// every button type, and a plain BS_CHECKBOX leaves its state to the parent.
void Click(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    w->control.check = w->control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    Invalidate(*w, true);
  }
  NotifyParent(h, BN_CLICKED);
}

// Draws one of three shapes chosen by the type bits: a checkbox with its label, a group box frame
// with its caption, or a push button.
void PaintButton(HWND h) {
  Window* w = Find(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(*w));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  const DWORD type = w->style & BS_TYPEMASK;
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
    // The 13-pixel box is centred vertically. A client height of 20 gives top 3, so the box covers
    // rows 3 through 15.
    const LONG top = (rc.bottom - 13) / 2;
    RECT box{0, top, 13, top + 13};
    // While pressed, the inside of the box takes the face colour instead of the window colour.
    FillRect(dc, &box, GetSysColorBrush(w->control.pushed ? COLOR_3DFACE : COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_3DDKSHADOW));
    if (w->control.check == BST_CHECKED) {
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
      // The check mark runs from (3, top+6) through (5, top+8) to (10, top+3). It is drawn twice,
      // the second pass one pixel lower, to give a two-pixel stroke.
      for (int k = 0; k < 2; ++k) {
        MoveToEx(dc, 3, top + 6 + k, nullptr);
        LineTo(dc, 5, top + 8 + k);
        LineTo(dc, 10, top + 3 + k);
      }
      SelectObject(dc, oldPen);
    }
    // The label starts at x 16, past the 13-pixel box and a gap.
    RECT text{16, rc.top, rc.right, rc.bottom};
    DrawTextW(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  } else if (type == BS_GROUPBOX) {
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption.
    const int half = MetricsOf(FontOrSystem(*w)).lineHeight / 2;
    RECT frame{rc.left, rc.top + half, rc.right, rc.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_3DSHADOW));
    RECT text{rc.left + 8, rc.top, rc.right - 8, rc.top + 2 * half};
    // DT_CALCRECT shrinks the caption rectangle to the text's size. That area is then filled with
    // the face colour to cut a gap in the frame, and the text is drawn over it.
    DrawTextW(dc, w->text.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
    FillRect(dc, &text, GetSysColorBrush(COLOR_3DFACE));
    DrawTextW(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
  } else {
    FillRect(dc, &rc, GetSysColorBrush(w->control.pushed ? COLOR_3DSHADOW : COLOR_3DFACE));
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW));
    DrawTextW(dc, w->text.c_str(), -1, &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace

// An unknown handle answers 0. Font messages are handled before the switch.
LRESULT StaticWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT result = 0;
  if (HandleFont(*w, msg, wParam, lParam, result)) return result;
  switch (msg) {
    // Returning 1 makes BeginPaint report the background as erased, because PaintStatic fills it
    // anyway.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT:
      PaintStatic(h);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// Implements push button, checkbox and group box behaviour. Mouse capture tracks a press: down
// presses and captures, moves update the pressed look, and a release while still pressed clicks.
LRESULT ButtonWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT result = 0;
  if (HandleFont(*w, msg, wParam, lParam, result)) return result;
  const DWORD type = w->style & BS_TYPEMASK;
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) return DLGC_BUTTON;
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BM_GETCHECK: return w->control.check;
    case BM_SETCHECK:
      // wParam is stored without a range check and the control repaints.
      w->control.check = static_cast<UINT>(wParam);
      Invalidate(*w, true);
      return 0;
    case BM_CLICK:
      Click(h);
      return 0;
    case WM_LBUTTONDOWN:
      // Group boxes ignore clicks.
      if (type == BS_GROUPBOX) return 0;
      SetFocus(h);
      SetCapture(h);
      // The window is looked up again because SetFocus and SetCapture send messages that run while
      // those calls are in progress.
      if ((w = Find(h))) {
        w->control.pushed = true;
        Invalidate(*w, true);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == h) {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // The button stays pressed only while the pointer is inside the window's buffer. With a
        // width of 80, x = 80 counts as outside and unpresses it.
        const bool inside = x >= 0 && y >= 0 && x < w->bufferWidth && y < w->bufferHeight;
        if (inside != w->control.pushed) {
          w->control.pushed = inside;
          Invalidate(*w, true);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) {
        // pushed is read before ReleaseCapture, because losing capture sends WM_CAPTURECHANGED,
        // and that clears it.
        const bool clicked = w->control.pushed;
        ReleaseCapture();
        if (clicked) Click(h);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Any loss of capture leaves the button drawn unpressed.
      w->control.pushed = false;
      Invalidate(*w, true);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate(*w, true);
      return 0;
    case WM_PAINT:
      PaintButton(h);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace simwin::detail
