// The built-in COMBOBOX (a drop-down list; the list itself never drops
// here: a user's pick comes through the test controls) and LISTBOX controls.
#include "platform/win/win_internal.h"

#include <algorithm>
#include <cwchar>

using simwin::detail::Find;
using simwin::detail::Window;

namespace simwin::detail {
namespace {

// Messages both controls answer the same way, with their own message
// numbers; `handled` is false for others.
struct ItemMessages {
  // Each control's own numbers for the same nine operations, plus the value it returns for a bad
  // index.
  UINT add, insert, remove, reset, count, setSel, getSel, getText, getTextLen;
  LRESULT err;
};
constexpr ItemMessages kCombo{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                              CB_SETCURSEL, CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_ERR};
constexpr ItemMessages kList{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                             LB_SETCURSEL, LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,   LB_ERR};

// True when msg is one of m's. Changing messages fall through to one repaint at the end, while
// queries and refusals return early without one.
bool HandleItems(Window& w, const ItemMessages& m, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  ControlData& c = w.control;
  const auto count = static_cast<LONG_PTR>(c.items.size());
  const auto index = static_cast<LONG_PTR>(wParam);
  // A null string pointer is taken as empty text.
  const auto text = [&] { return std::wstring(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""); };
  if (msg == m.add) {
    c.items.push_back(text());
    result = count;
  } else if (msg == m.insert) {
    // A negative index appends, and so does an index equal to the count; anything beyond that is
    // refused.
    const LONG_PTR at = index < 0 ? count : index;
    if (at > count) {
      result = m.err;
      return true;
    }
    c.items.insert(c.items.begin() + at, text());
    // Keeps the selection on the same item: with item 2 selected, inserting at 1 moves it to 3,
    // while no selection (-1) stays -1.
    if (c.curSel >= at) ++c.curSel;
    result = at;
  } else if (msg == m.remove) {
    if (index < 0 || index >= count) {
      result = m.err;
      return true;
    }
    c.items.erase(c.items.begin() + index);
    // Deleting the selected item clears the selection; deleting one before it moves it down by
    // one.
    if (c.curSel == index) c.curSel = -1;
    else if (c.curSel > index) --c.curSel;
    // Answers the number of items left.
    result = count - 1;
  } else if (msg == m.reset) {
    c.items.clear();
    c.curSel = -1;
    result = 0;
  } else if (msg == m.count) {
    result = count;
    return true;
  } else if (msg == m.setSel) {
    // An out-of-range index, -1 included, clears the selection and answers the error value.
    if (index < 0 || index >= count) {
      c.curSel = -1;
      result = m.err;
    } else {
      c.curSel = static_cast<int>(index);
      result = index;
    }
  } else if (msg == m.getSel) {
    result = c.curSel;
    return true;
  } else if (msg == m.getText || msg == m.getTextLen) {
    if (index < 0 || index >= count) {
      result = m.err;
      return true;
    }
    const std::wstring& s = c.items[static_cast<std::size_t>(index)];
    // Copies the text with its terminator, so the caller's buffer must hold the getTextLen result
    // plus one.
    if (msg == m.getText && lParam) {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      std::wmemcpy(out, s.c_str(), s.size() + 1);
    }
    result = static_cast<LRESULT>(s.size());
    return true;
  } else {
    return false;
  }
  Invalidate(w, true);
  return true;
}

// Row height, used both to paint rows and to map a click's y to an item.
int ItemHeight(const Window& w) { return MetricsOf(FontOrSystem(w)).lineHeight + 2; }

void PaintCombo(HWND h) {
  Window* w = Find(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
  // The drop button is 16 pixels wide at the right, one pixel inside the frame.
  RECT button{rc.right - 17, rc.top + 1, rc.right - 1, rc.bottom - 1};
  FillRect(dc, &button, GetSysColorBrush(COLOR_3DFACE));
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2;
  // A downward triangle 8 wide and 4 high around the button's centre, drawn with NULL_PEN so only
  // the brush fills it.
  const POINT arrow[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNTEXT));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, arrow, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  const ControlData& c = w->control;
  // Only a valid selection draws text; -1 leaves the box empty.
  if (c.curSel >= 0 && c.curSel < static_cast<int>(c.items.size())) {
    HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(*w));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    // Text stops 2 pixels short of the button.
    RECT text{rc.left + 3, rc.top, button.left - 2, rc.bottom};
    DrawTextW(dc, c.items[static_cast<std::size_t>(c.curSel)].c_str(), -1, &text,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  EndPaint(h, &ps);
}

void PaintList(HWND h) {
  Window* w = Find(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(*w));
  SetBkMode(dc, TRANSPARENT);
  const int ih = ItemHeight(*w);
  const ControlData& c = w->control;
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    RECT row{rc.left, rc.top + static_cast<LONG>(i) * ih, rc.right, rc.top + static_cast<LONG>(i + 1) * ih};
    // Stops at the first row starting below the client area; with no scrolling, later items are
    // never drawn.
    if (row.top >= rc.bottom) break;
    const bool sel = static_cast<int>(i) == c.curSel;
    if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    row.left += 2;
    DrawTextW(dc, c.items[i].c_str(), -1, &row, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace

namespace {

// What the combo and list boxes share: fonts, items, focus and painting.
// A press takes the focus; the list also selects the item under it.
LRESULT ItemsWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, const ItemMessages& m, void (*paint)(HWND),
                     bool isList) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT result = 0;
  if (HandleFont(*w, msg, wParam, lParam, result)) return result;
  // Item messages are answered before the switch, so neither control meets them in its own cases.
  if (HandleItems(*w, m, msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
      // Both controls take the focus; the combo stops there since its list never drops.
      SetFocus(h);
      // SetFocus runs other handlers, so the window is looked up again before use.
      if (!isList || !(w = Find(h))) return 0;
      // No scroll offset is applied: with item height 18, a press at y=40 picks item 2.
      const int item = GET_Y_LPARAM(lParam) / ItemHeight(*w);
      // A press below the last item or on the current one changes nothing and sends no notice.
      if (item < 0 || item >= static_cast<int>(w->control.items.size()) || item == w->control.curSel) return 0;
      w->control.curSel = item;
      Invalidate(*w, true);
      // LBN_SELCHANGE goes out only with LBS_NOTIFY, and only for a press; LB_SETCURSEL never
      // notifies.
      if (w->style & LBS_NOTIFY) NotifyParent(h, LBN_SELCHANGE);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate(*w, true);
      return 0;
    case WM_PAINT:
      paint(h);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT ComboWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The combo gets no selection by click; a pick arrives through CB_SETCURSEL.
  return ItemsWndProc(h, msg, wParam, lParam, kCombo, PaintCombo, false);
}

LRESULT ListWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ItemsWndProc(h, msg, wParam, lParam, kList, PaintList, true);
}

}  // namespace simwin::detail
