// Input of the headless Windows layer: focus, capture, mouse-leave tracking,
// key state and system metrics, and the mouse and keyboard drivers.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"

#include <algorithm>
#include <array>

using simwin::detail::Find;
using simwin::detail::Window;

namespace {

// One process-wide record behind focus, capture, mouse-leave tracking, cursor position, held keys
// and screen size. ResetInput replaces all of it except the screen size.
struct InputState {
  HWND focus = nullptr;
  HWND capture = nullptr;
  // Windows waiting for a leave notice. TrackMouseEvent adds a window at most once, and a window
  // drops out as soon as its WM_MOUSELEAVE is posted.
  std::vector<HWND> leaveTracked;
  POINT cursor{-32000, -32000};
  // Indexed by virtual key masked to 0xFF. The mouse drivers keep the left button in slot 0x01 and
  // the right button in slot 0x02.
  std::array<bool, 256> keys{};
  HCURSOR cursorShape = nullptr;
  int screenWidth = 1920;
  int screenHeight = 1080;
};

InputState& Input() {
  static InputState state;
  return state;
}

// Half-open test: the right and bottom edges are outside. For example, {0,0,10,10} contains (9,9)
// but not (10,0).
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT ScreenClientRect(const Window& w) {
  const POINT o = simwin::detail::ClientOrigin(w);
  return RECT{o.x, o.y, o.x + simwin::detail::ClientWidth(w), o.y + simwin::detail::ClientHeight(w)};
}

// Only the window's own style is checked, not its ancestors'. A hidden or disabled window is
// skipped by hit-testing, so a point over it falls through to whatever lies beneath.
bool TakesMouse(const Window& w) {
  if (!(w.style & WS_VISIBLE) || (w.style & WS_DISABLED)) return false;
  // Statics answer HTTRANSPARENT unless they notify.
  return !(w.cls->builtIn && w.cls->name == L"STATIC" && !(w.style & SS_NOTIFY));
}

// Returns h itself when p lies outside h's client area (on its frame, say) or over none of its
// mouse-taking children. Children are scanned from the back of the list, the top of the z-order,
// so the topmost overlapping child wins; GetWindowRect gives the child's screen rectangle.
HWND DeepestAt(HWND h, POINT p) {
  Window* w = Find(h);
  if (!w || !Contains(ScreenClientRect(*w), p)) return h;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = Find(*it);
    if (!c || !TakesMouse(*c)) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (Contains(r, p)) return DeepestAt(*it, p);
  }
  return h;
}

// True only when hit-testing picks h itself and p is inside its client area. A point over a child
// of h therefore counts as off h, which makes UpdateMouseLeave post a leave notice to h.
bool OverClient(HWND h, POINT p) {
  Window* w = Find(h);
  return w && simwin::detail::WindowFromScreenPoint(p) == h && Contains(ScreenClientRect(*w), p);
}

// Ctrl and Shift come from the key table, so keys held through SetKeyDown show in every mouse
// message.
WPARAM KeyFlags(bool left, bool right) {
  const InputState& in = Input();
  WPARAM f = 0;
  if (left) f |= MK_LBUTTON;
  if (right) f |= MK_RBUTTON;
  if (in.keys[VK_CONTROL]) f |= MK_CONTROL;
  if (in.keys[VK_SHIFT]) f |= MK_SHIFT;
  return f;
}

// Sends a mouse message to the capture window or the one under the cursor,
// in its client coordinates; nothing when the cursor is on no client area.
void DeliverMouse(UINT msg) {
  // The capture window gets the message even when the cursor is off its client area or over
  // another window. The coordinates are cut to signed 16 bits, so a negative client point
  // survives: x = -5 becomes 0xFFFB in the low word.
  InputState& in = Input();
  HWND target = in.capture;
  if (!target) {
    target = simwin::detail::WindowFromScreenPoint(in.cursor);
    if (!target || !OverClient(target, in.cursor)) return;
  }
  POINT p = in.cursor;
  ScreenToClient(target, &p);
  const bool left = in.keys[0x01];
  const bool right = in.keys[0x02];
  SendMessageW(target, msg, KeyFlags(left, right),
               MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y))));
}

// A move to the point where the cursor already is does nothing: no leave check and no
// WM_MOUSEMOVE. Otherwise leave notices are posted before the move is sent, so they are handled at
// the next pump.
void MoveCursor(int x, int y) {
  InputState& in = Input();
  if (in.cursor.x == x && in.cursor.y == y) return;
  in.cursor = POINT{x, y};
  simwin::detail::UpdateMouseLeave();
  DeliverMouse(WM_MOUSEMOVE);
}

// Starts at h itself, then climbs through parents, returning the first window of the built-in
// class with that name. A focus window that is itself such a window counts as its own dialog.
HWND DialogOf(HWND h) {
  for (Window* w = Find(h); w; w = Find(w->parent))
    if (w->cls->builtIn && w->cls->name == L"#32770") return w->handle;
  return nullptr;
}

// The next tab stop after `from` among the dialog's controls, wrapping.
HWND NextTabStop(HWND dialog, HWND from) {
  // Stops are collected in AllWindowsTopDown order. Only descendants of the dialog count, not the
  // dialog itself, and each must have WS_TABSTOP and be visible and enabled.
  std::vector<HWND> stops;
  std::vector<HWND> all = simwin::detail::AllWindowsTopDown();
  bool inside = false;
  for (HWND h : all) {
    Window* w = Find(h);
    if (!w) continue;
    inside = false;
    for (Window* p = Find(w->parent); p; p = Find(p->parent))
      if (p->handle == dialog) inside = true;
    if (inside && (w->style & WS_TABSTOP) && IsWindowVisible(h) && IsWindowEnabled(h)) stops.push_back(h);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), from);
  // Wraps to the first stop when `from` is the last stop or is not a stop at all. With stops A, B,
  // C: from B gives C, from C gives A, from anything else gives A.
  if (it == stops.end() || ++it == stops.end()) return stops.front();
  return *it;
}

// Ctrl with a letter gives a control code: Ctrl+C (0x43) gives 0x43 - 0x41 + 1 = 3. Shift gives
// the capital, which is the key code itself; otherwise the lower-case letter. Digits ignore Shift.
// A result of 0 means PressKey sends no WM_CHAR.
wchar_t CharOfKey(int vk) {
  const InputState& in = Input();
  const bool ctrl = in.keys[VK_CONTROL];
  const bool shift = in.keys[VK_SHIFT];
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<wchar_t>(vk - 'A' + 1);
    return static_cast<wchar_t>(shift ? vk : vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') return static_cast<wchar_t>(vk);
  switch (vk) {
    case VK_RETURN: return L'\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    case VK_TAB: return L'\t';
    case VK_SPACE: return L' ';
    case VK_ADD: return L'+';
    case VK_SUBTRACT: return L'-';
    case VK_OEM_PLUS: return shift ? L'+' : L'=';
    case VK_OEM_MINUS: return shift ? L'_' : L'-';
    default: return 0;
  }
}

}  // namespace

namespace simwin::detail {

// Leave tracking is dropped without a notice. Focus and capture are cleared before their messages
// are sent, so a handler that asks GetFocus or GetCapture already sees nothing.
void DropInputState(HWND window, bool notify) {
  InputState& in = Input();
  std::erase(in.leaveTracked, window);
  if (in.focus == window) {
    in.focus = nullptr;
    if (notify) SendMessageW(window, WM_KILLFOCUS, 0, 0);
  }
  if (in.capture == window) {
    in.capture = nullptr;
    if (notify) SendMessageW(window, WM_CAPTURECHANGED, 0, 0);
  }
}

// The screen size survives, so a size set by SetScreenSize outlasts ResetWindows.
void ResetInput() {
  InputState& in = Input();
  const int w = in.screenWidth;
  const int h = in.screenHeight;
  in = InputState{};
  in.screenWidth = w;
  in.screenHeight = h;
}

// Top-level windows are tried from the top of the z-order down. The first that takes the mouse and
// whose whole window rectangle holds the point is searched for its deepest child. Answers null
// when no window is there.
HWND WindowFromScreenPoint(POINT screen) {
  const std::vector<HWND> tops = TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !TakesMouse(*w) || !Contains(w->rect, screen)) continue;
    return DeepestAt(*it, screen);
  }
  return nullptr;
}

void UpdateMouseLeave() {
  InputState& in = Input();
  // Iterates over a copy because entries are erased from the live list during the loop. The notice
  // is posted, not sent.
  const std::vector<HWND> tracked = in.leaveTracked;
  for (HWND h : tracked) {
    if (OverClient(h, in.cursor)) continue;
    std::erase(Input().leaveTracked, h);
    PostMessageW(h, WM_MOUSELEAVE, 0, 0);
  }
}

}  // namespace simwin::detail

// A null window clears the focus. The new focus is stored before WM_KILLFOCUS goes out, so
// WM_SETFOCUS is sent only if that handler left the focus unchanged and the window still exists.
// The old handle is returned even if its window is gone.
HWND SetFocus(HWND window) {
  InputState& in = Input();
  if (window && !Find(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const HWND old = in.focus;
  if (old == window) return old;
  in.focus = window;
  if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && in.focus == window && Find(window))
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// A focus window that has since left the table reads as no focus.
HWND GetFocus() { return Find(Input().focus) ? Input().focus : nullptr; }

// An unknown window leaves the capture unchanged and returns null. Taking the capture from another
// live window tells that window, with the new holder in lParam; setting it again on the same
// window sends nothing.
HWND SetCapture(HWND window) {
  InputState& in = Input();
  if (!Find(window)) return nullptr;
  const HWND old = in.capture;
  in.capture = window;
  if (old && old != window && Find(old))
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

// Answers TRUE even when nothing held the capture.
BOOL ReleaseCapture() {
  InputState& in = Input();
  const HWND old = in.capture;
  in.capture = nullptr;
  if (old && Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return Find(Input().capture) ? Input().capture : nullptr; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& in = Input();
  // Requests without TME_LEAVE succeed and change nothing. A cancel needs no live window; it only
  // removes the handle from the list.
  if (!(tme->dwFlags & TME_LEAVE)) return TRUE;
  if (tme->dwFlags & TME_CANCEL) {
    std::erase(in.leaveTracked, tme->hwndTrack);
    return TRUE;
  }
  if (!Find(tme->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // When the cursor is already off the client area, the notice is posted at once and the window is
  // not tracked.
  if (!OverClient(tme->hwndTrack, in.cursor)) {
    PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  if (std::find(in.leaveTracked.begin(), in.leaveTracked.end(), tme->hwndTrack) == in.leaveTracked.end())
    in.leaveTracked.push_back(tme->hwndTrack);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = Input().cursor;
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  // Only the high bit is ever set, so a held key reads as 0x8000 (negative as a SHORT). Keys are
  // never reported as toggled.
  return Input().keys[static_cast<std::size_t>(virtualKey & 0xFF)] ? static_cast<SHORT>(0x8000) : SHORT{0};
}

// Only the screen size can be changed, through SetScreenSize; every other listed metric is fixed.
// An index not listed answers 0.
int GetSystemMetrics(int index) {
  const InputState& in = Input();
  switch (index) {
    case SM_CXSCREEN: return in.screenWidth;
    case SM_CYSCREEN: return in.screenHeight;
    case SM_CXVSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXPADDEDBORDER: return 4;
    default: return 0;
  }
}

// The instance is ignored.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Cursors are tokens: the named system cursor's number stands for it.
  return reinterpret_cast<HCURSOR>(reinterpret_cast<ULONG_PTR>(name));
}

// Only stores the shape and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR old = Input().cursorShape;
  Input().cursorShape = cursor;
  return old;
}

namespace simwin::testcontrol {

void MouseMove(int x, int y) {
  MoveCursor(x, y);
  Pump();
}

// The button is marked down before WM_LBUTTONDOWN goes out, so its flags include MK_LBUTTON.
// MouseRelease clears the button first, so WM_LBUTTONUP lacks it.
void MousePress(int x, int y) {
  MoveCursor(x, y);
  Input().keys[0x01] = true;
  DeliverMouse(WM_LBUTTONDOWN);
  Pump();
}

void MouseRelease(int x, int y) {
  MoveCursor(x, y);
  Input().keys[0x01] = false;
  DeliverMouse(WM_LBUTTONUP);
  Pump();
}

void RightPress(int x, int y) {
  MoveCursor(x, y);
  Input().keys[0x02] = true;
  DeliverMouse(WM_RBUTTONDOWN);
  Pump();
}

void RightRelease(int x, int y) {
  MoveCursor(x, y);
  Input().keys[0x02] = false;
  DeliverMouse(WM_RBUTTONUP);
  Pump();
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

// The key is masked to 0xFF, so 0x110 sets the slot for 0x10 (Shift).
void SetKeyDown(int virtualKey, bool down) { Input().keys[static_cast<std::size_t>(virtualKey & 0xFF)] = down; }

// Does nothing without a live focus window. WM_GETDLGCODE carries the key in wParam. Tab is kept
// by DLGC_WANTTAB or DLGC_WANTALLKEYS, while Enter and Escape are kept only by DLGC_WANTALLKEYS.
void PressKey(int virtualKey) {
  const HWND focus = GetFocus();
  if (!focus) return;
  if (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE || virtualKey == VK_TAB) {
    if (const HWND dialog = DialogOf(focus)) {
      const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, static_cast<WPARAM>(virtualKey), 0);
      const LRESULT keeps = virtualKey == VK_TAB ? (DLGC_WANTTAB | DLGC_WANTALLKEYS) : DLGC_WANTALLKEYS;
      if (!(code & keeps)) {
        if (virtualKey == VK_TAB) {
          if (const HWND next = NextTabStop(dialog, focus)) {
            SetFocus(next);
            // A new focus that answers DLGC_HASSETSEL gets all its text selected (0 to -1), the
            // way TypeText selects before typing.
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
          }
        } else {
          // With BN_CLICKED being 0, Escape sends wParam MAKEWPARAM(2, 0) = 2 to the dialog.
          const int id = virtualKey == VK_RETURN ? IDOK : IDCANCEL;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        }
        Pump();
        return;
      }
    }
  }
  // The key is marked down only while WM_KEYDOWN and WM_CHAR are delivered, then put back. A key
  // already held through SetKeyDown stays held. The character and the key-up go to whatever window
  // holds the focus by then, since the handlers may have moved it.
  bool& held = Input().keys[static_cast<std::size_t>(virtualKey & 0xFF)];
  const bool wasHeld = held;
  held = true;
  SendMessageW(focus, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
  if (const wchar_t ch = CharOfKey(virtualKey); ch != 0 && GetFocus())
    SendMessageW(GetFocus(), WM_CHAR, static_cast<WPARAM>(ch), 1);
  held = wasHeld;
  if (GetFocus()) SendMessageW(GetFocus(), WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001u));
  Pump();
}

void TypeChars(const std::wstring& text) {
  // The focus is read again for each character, so characters follow a focus change made by a
  // handler. Without a focus they are dropped, but the pump still runs.
  for (wchar_t ch : text)
    if (const HWND focus = GetFocus()) SendMessageW(focus, WM_CHAR, static_cast<WPARAM>(ch), 1);
  Pump();
}

// No range check; the size is kept across ResetWindows.
void SetScreenSize(int width, int height) {
  Input().screenWidth = width;
  Input().screenHeight = height;
}

}  // namespace simwin::testcontrol
