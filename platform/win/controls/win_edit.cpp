// The built-in single-line EDIT control: typing, Backspace and Delete, a
// selection, caret keys, focus notices, and EN_CHANGE for every change of
// its text, WM_SETTEXT included.
#include "platform/win/win_internal.h"

#include <algorithm>

using simwin::detail::Find;
using simwin::detail::Window;

namespace simwin::detail {
namespace {

// Inset in pixels from the left for left-aligned text and from the right for right-aligned text.
constexpr int kMargin = 2;

// selStart is the anchor and selEnd the caret, in either order; these give the ordered range.
int SelLow(const ControlData& c) { return std::min(c.selStart, c.selEnd); }
int SelHigh(const ControlData& c) { return std::max(c.selStart, c.selEnd); }

// Keeps both ends within 0..length before they index the text: on a 3-character text a stored 7
// becomes 3.
void ClampSelection(Window& w) {
  const int n = static_cast<int>(w.text.size());
  w.control.selStart = std::clamp(w.control.selStart, 0, n);
  w.control.selEnd = std::clamp(w.control.selEnd, 0, n);
}

// Repaints only if the window is still found, then sends EN_CHANGE to the parent either way.
void Changed(HWND h) {
  if (Window* w = Find(h)) Invalidate(*w, true);
  NotifyParent(h, EN_CHANGE);
}

// Left edge of the text in client coordinates.
int TextOrigin(const Window& w) {
  // Only ES_RIGHT or ES_CENTER alone picks those cases; both bits together match neither and fall
  // to the left margin. With bufferWidth 100 and text width 40, right gives 58 and centre 30.
  const int width = TextWidth(w.text, MetricsOf(FontOrSystem(w)));
  switch (w.style & (ES_CENTER | ES_RIGHT)) {
    case ES_RIGHT: return w.bufferWidth - kMargin - width;
    case ES_CENTER: return (w.bufferWidth - width) / 2;
    default: return kMargin;
  }
}

// Replaces the selection with s; false when the limit refuses it.
bool ReplaceSelection(Window& w, const std::wstring& s) {
  ClampSelection(w);
  const int lo = SelLow(w.control);
  const int hi = SelHigh(w.control);
  // Length after the edit: 10 characters with 3 selected and 1 typed gives 8. An empty s is never
  // refused, so deleting works even when the text is already over the limit.
  const std::size_t after = w.text.size() - static_cast<std::size_t>(hi - lo) + s.size();
  if (!s.empty() && after > static_cast<std::size_t>(w.control.limit)) return false;
  w.text.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo), s);
  // The caret collapses just after the inserted text.
  w.control.selStart = w.control.selEnd = lo + static_cast<int>(s.size());
  return true;
}

// GetKeyState is negative while Shift is down: then the anchor stays and the selection grows;
// otherwise the anchor follows and the selection collapses.
void MoveCaret(Window& w, int to) {
  to = std::clamp(to, 0, static_cast<int>(w.text.size()));
  w.control.selEnd = to;
  if (GetKeyState(VK_SHIFT) >= 0) w.control.selStart = to;
  Invalidate(w, true);
}

void PaintEdit(HWND h) {
  Window* w = Find(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  const bool dim = (w->style & (ES_READONLY | WS_DISABLED)) != 0;
  FillRect(dc, &rc, GetSysColorBrush(dim ? COLOR_3DFACE : COLOR_WINDOW));
  const HFONT font = FontOrSystem(*w);
  const FontMetrics f = MetricsOf(font);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  const int x0 = TextOrigin(*w);
  // Centres one line of text vertically in the client area.
  const int y0 = (rc.bottom - f.lineHeight) / 2;
  TextOutW(dc, x0, y0, w->text.c_str(), static_cast<int>(w->text.size()));
  if (GetFocus() == h) {
    ClampSelection(*w);
    const int lo = SelLow(w->control);
    const int hi = SelHigh(w->control);
    if (hi > lo) {
      // Positions assume every character has the same advance, so an index maps to x0 +
      // index*advance; the selected run is drawn again in the highlight text colour over the
      // highlight.
      RECT sel{x0 + lo * f.advance, y0, x0 + hi * f.advance, y0 + f.lineHeight};
      FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutW(dc, sel.left, y0, w->text.c_str() + lo, hi - lo);
    }
    // The caret is drawn at selEnd, the moving end, one pixel wide.
    const int cx = x0 + w->control.selEnd * f.advance;
    RECT caret{cx, y0, cx + 1, y0 + f.lineHeight};
    FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace

LRESULT EditWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT result = 0;
  if (HandleFont(*w, msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_NCCREATE:
      DefWindowProcW(h, msg, wParam, lParam);
      // After the default handling, the caret goes to the end of whatever text the window holds.
      w->control.selStart = w->control.selEnd = static_cast<int>(w->text.size());
      return TRUE;
    // WM_PAINT fills the whole client area, so erasing is reported as done.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT:
      // A null lParam clears the text; the limit is not applied here, only to typing.
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      w->control.selStart = w->control.selEnd = static_cast<int>(w->text.size());
      Changed(h);
      return TRUE;
    case EM_SETSEL: {
      const int n = static_cast<int>(w->text.size());
      const auto start = static_cast<LONG_PTR>(wParam);
      const auto end = static_cast<LONG_PTR>(lParam);
      // A negative start keeps the text and collapses the selection onto the caret; otherwise each
      // end is capped at the length and a negative end means the end: (2, -1) on "hello" selects
      // 2..5.
      if (start < 0) {
        w->control.selStart = w->control.selEnd;
      } else {
        w->control.selStart = static_cast<int>(std::min<LONG_PTR>(start, n));
        w->control.selEnd = end < 0 ? n : static_cast<int>(std::min<LONG_PTR>(end, n));
      }
      Invalidate(*w, true);
      return 0;
    }
    case EM_GETSEL: {
      ClampSelection(*w);
      const auto lo = static_cast<DWORD>(SelLow(w->control));
      const auto hi = static_cast<DWORD>(SelHigh(w->control));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = lo;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = hi;
      // The packed result keeps only 16 bits per end, while the DWORD outputs keep the full
      // positions.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
    }
    case EM_LIMITTEXT:
      // Zero asks for the largest limit; larger requests are capped at 0x7FFFFFFE so the value
      // fits a positive int.
      w->control.limit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case WM_CHAR: {
      if (w->style & ES_READONLY) return 0;
      const auto ch = static_cast<wchar_t>(wParam);
      if (ch == 0x01) {  // Ctrl+A
        w->control.selStart = 0;
        w->control.selEnd = static_cast<int>(w->text.size());
        Invalidate(*w, true);
        return 0;
      }
      // Backspace with no selection selects the one character before the caret so ReplaceSelection
      // removes it; at position 0 nothing changes and no EN_CHANGE is sent.
      if (ch == 0x08) {
        ClampSelection(*w);
        if (SelLow(w->control) == SelHigh(w->control)) {
          if (w->control.selEnd == 0) return 0;
          w->control.selStart = w->control.selEnd - 1;
        }
        ReplaceSelection(*w, L"");
        Changed(h);
        return 0;
      }
      // Enter, Escape, Tab and other control characters do nothing in a
      // single-line box.
      if (ch < 0x20) return 0;
      // ES_NUMBER accepts only ASCII digits; a character the limit refuses sends no EN_CHANGE.
      if ((w->style & ES_NUMBER) && (ch < L'0' || ch > L'9')) return 0;
      if (ReplaceSelection(*w, std::wstring(1, ch))) Changed(h);
      return 0;
    }
    case WM_KEYDOWN:
      switch (static_cast<int>(wParam)) {
        // Delete mirrors Backspace forwards: with no selection it removes the character after the
        // caret, and at the end of the text it does nothing.
        case VK_DELETE:
          if (w->style & ES_READONLY) return 0;
          ClampSelection(*w);
          if (SelLow(w->control) == SelHigh(w->control)) {
            if (w->control.selEnd >= static_cast<int>(w->text.size())) return 0;
            w->control.selStart = w->control.selEnd + 1;
          }
          ReplaceSelection(*w, L"");
          Changed(h);
          return 0;
        // MoveCaret clamps, so Left at 0 stays at 0 but still repaints.
        case VK_LEFT: MoveCaret(*w, w->control.selEnd - 1); return 0;
        case VK_RIGHT: MoveCaret(*w, w->control.selEnd + 1); return 0;
        case VK_HOME: MoveCaret(*w, 0); return 0;
        case VK_END: MoveCaret(*w, static_cast<int>(w->text.size())); return 0;
        default: return 0;
      }
    case WM_LBUTTONDOWN: {
      // Taking focus runs other handlers first, so the window is looked up again before it is
      // used.
      if (GetFocus() != h) SetFocus(h);
      if (!(w = Find(h))) return 0;
      const int advance = MetricsOf(FontOrSystem(*w)).advance;
      // Rounds to the nearest character boundary: with advance 8 and origin 2, a click at x=13
      // gives (13 - 2 + 4) / 8 = 1, just after the first character; max guards against a zero
      // advance.
      const int at = (GET_X_LPARAM(lParam) - TextOrigin(*w) + advance / 2) / std::max(1, advance);
      w->control.selStart = w->control.selEnd = std::clamp(at, 0, static_cast<int>(w->text.size()));
      Invalidate(*w, true);
      return 0;
    }
    case WM_SETFOCUS:
      Invalidate(*w, true);
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Invalidate(*w, true);
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_PAINT:
      PaintEdit(h);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace simwin::detail
