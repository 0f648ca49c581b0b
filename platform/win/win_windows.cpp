// The window table of the headless Windows layer: creation and destruction
// with their message order, window procedures, window longs and texts.
#include "platform/win/win_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>

namespace simwin::detail {
namespace {

// Owns every live Window by handle; erasing an entry destroys that Window, so any Window* held
// across a message send must be looked up again. topLevel and each window's children list order
// siblings with the topmost last.
struct Table {
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // bottom of the z-order first
  std::uintptr_t nextHandle = 0x10000;
};

// The single table, built on first use; the functions below take TableMutex before touching it.
Table& TheTable() {
  static Table table;
  return table;
}

// Pre-order walk: a window, then each child subtree in its list order, bottom child first. A
// handle that is no longer in the table is skipped along with everything under it.
void CollectTopDown(HWND h, std::vector<HWND>& out) {
  Window* w = Find(h);
  if (!w) return;
  out.push_back(h);
  for (HWND c : w->children) CollectTopDown(c, out);
}

// Takes the window out of the table and out of its parent's list. Children
// that were created while it was being destroyed go silently with it.
void Remove(HWND h) {
  // Children are copied out under the lock because each recursive Remove erases itself from this
  // window's children list, which would break a loop over that list.
  std::vector<HWND> leftovers;
  {
    std::lock_guard lock(TableMutex());
    Table& t = TheTable();
    auto it = t.windows.find(h);
    if (it == t.windows.end()) return;
    Window& w = *it->second;
    leftovers = w.children;
    if (Window* p = Find(w.parent)) std::erase(p->children, h);
    std::erase(t.topLevel, h);
  }
  // Children go first, so by the time this window's entry is erased nothing in the table still
  // names it as a parent.
  for (HWND c : leftovers) Remove(c);
  DropInputState(h, false);
  KillWindowTimers(h);
  ForgetWindowDcs(h);
  std::lock_guard lock(TableMutex());
  // Erasing the map entry frees the Window itself; this must stay last because the cleanup calls
  // above still take the handle while it is in the table.
  TheTable().windows.erase(h);
}

// Top-down half of destruction. The destroying flag makes DestroyWindow reject this window from
// now on and hides it from FindWindowW.
void SendDestroy(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  w->destroying = true;
  // Focus and capture leave at the window's own turn, after its parent heard
  // WM_DESTROY.
  DropInputState(h, true);
  KillWindowTimers(h);
  SendMessageW(h, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may already have removed the window, so it is looked up again. Children
  // are copied because handlers may create or destroy siblings while the loop runs.
  w = Find(h);
  if (!w) return;
  const std::vector<HWND> children = w->children;
  for (HWND c : children) SendDestroy(c);
}

// Bottom-up half: every child gets WM_NCDESTROY and leaves the table before its parent does.
void SendNcDestroy(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  const std::vector<HWND> children = w->children;
  for (HWND c : children) SendNcDestroy(c);
  SendMessageW(h, WM_NCDESTROY, 0, 0);
  Remove(h);
}

// Keeps the pixel buffer at the client size. It is reallocated, and its old contents are lost,
// only when that size changes; for example, a 100 by 50 client holds 5000 pixels.
void ResizeBuffer(Window& w) {
  const int cw = std::max(0, ClientWidth(w));
  const int ch = std::max(0, ClientHeight(w));
  if (cw == w.bufferWidth && ch == w.bufferHeight) return;
  w.bufferWidth = cw;
  w.bufferHeight = ch;
  w.pixels.assign(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), 0xFF000000u);
}

constexpr int kComboFieldHeight = 21;

// Each thread keeps its own last error, which starts at 0.
thread_local DWORD tLastError = 0;
std::atomic<int> gDisableThreadCalls{0};

}  // namespace

// Recursive because code that holds the lock calls Find, which locks it again (RaiseInZOrder,
// AllWindowsTopDown).
std::recursive_mutex& TableMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// A null handle returns at once without locking. The pointer is used after the lock is released,
// and it stays valid only until that window's entry is erased.
Window* Find(HWND window) {
  if (!window) return nullptr;
  std::lock_guard lock(TableMutex());
  auto& windows = TheTable().windows;
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : it->second.get();
}

// Returns a copy, so callers can loop over it while windows are created or destroyed.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard lock(TableMutex());
  return TheTable().topLevel;
}

std::vector<HWND> AllWindowsTopDown() {
  std::lock_guard lock(TableMutex());
  std::vector<HWND> out;
  for (HWND h : TheTable().topLevel) CollectTopDown(h, out);
  return out;
}

// Drops every window at once, with no messages and without the timer, input and DC cleanup that
// Remove performs.
void ForgetAllWindows() {
  std::lock_guard lock(TableMutex());
  TheTable().windows.clear();
  TheTable().topLevel.clear();
}

// Only one frame counts, in the priority thick frame, dialog frame, border, and the horizontal
// metric is used on all four sides. For example, a thick frame with SM_CXFRAME f,
// SM_CXPADDEDBORDER p and a caption c gives {f+p, f+p+c, f+p, f+p}.
RECT NonClientInsets(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  else if (style & WS_DLGFRAME)
    b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  RECT r{b, b, b, b};
  // WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so a captioned window without a thick frame gets the
  // dialog-frame width, and a bare WS_DLGFRAME gets a frame but no caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  return r;
}

// Clamped at 0, so a window narrower than its frame has an empty client area. With insets of 8 on
// each side, a window 200 wide has a client 184 wide.
int ClientWidth(const Window& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  return std::max(0, static_cast<int>((w.rect.right - w.rect.left) - in.left - in.right));
}

int ClientHeight(const Window& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  return std::max(0, static_cast<int>((w.rect.bottom - w.rect.top) - in.top - in.bottom));
}

// Adds the window's insets to its rectangle, which is in its parent's client coordinates, and then
// adds the parent's client origin, recursively. A top-level rectangle is already in screen
// coordinates.
POINT ClientOrigin(const Window& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  POINT p{w.rect.left + in.left, w.rect.top + in.top};
  if (const Window* parent = Find(w.parent)) {
    const POINT o = ClientOrigin(*parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

// A window counts as shown only if it and every ancestor have WS_VISIBLE; the owner plays no part.
bool IsShown(const Window& w) {
  for (const Window* p = &w; p; p = Find(p->parent))
    if (!(p->style & WS_VISIBLE)) return false;
  return true;
}

// The whole client area is always invalidated. An erase request sticks: once it is set, a later
// call without erase does not clear it.
void Invalidate(Window& w, bool erase) {
  w.invalid = true;
  w.eraseNeeded = w.eraseNeeded || erase;
  w.invalidRect = RECT{0, 0, w.bufferWidth, w.bufferHeight};
}

// A pure move neither reallocates nor invalidates. With notify false, the state changes silently.
// Coordinates are truncated to 16 bits by MAKELPARAM, so negative ones wrap and must be read back
// with GET_X_LPARAM.
void SetGeometry(HWND h, const RECT& r, bool notify) {
  Window* w = Find(h);
  if (!w) return;
  const RECT old = w->rect;
  const bool sized = (old.right - old.left) != (r.right - r.left) || (old.bottom - old.top) != (r.bottom - r.top);
  const bool moved = old.left != r.left || old.top != r.top;
  if (!sized && !moved) return;
  w->rect = r;
  if (sized) {
    ResizeBuffer(*w);
    Invalidate(*w, true);
  }
  if (!notify) return;
  if (sized) SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(w->bufferWidth), static_cast<WORD>(w->bufferHeight)));
  // The WM_SIZE handler may destroy the window, so it is looked up again before WM_MOVE.
  w = Find(h);
  if (moved && w) {
    const RECT in = NonClientInsets(w->style, w->exStyle);
    SendMessageW(h, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(w->rect.left + in.left), static_cast<WORD>(w->rect.top + in.top)));
  }
}

// The end of the sibling list is the top: toTop appends the window, otherwise it goes to the
// front, the bottom.
void RaiseInZOrder(HWND h, bool toTop) {
  std::lock_guard lock(TableMutex());
  Window* w = Find(h);
  if (!w) return;
  std::vector<HWND>& list = w->parent ? Find(w->parent)->children : TheTable().topLevel;
  std::erase(list, h);
  if (toTop)
    list.push_back(h);
  else
    list.insert(list.begin(), h);
}

// Puts h directly below `above` by inserting it just before `above` in their shared sibling list.
// A missing window or a different parent leaves the order unchanged.
void PlaceBehind(HWND h, HWND above) {
  std::lock_guard lock(TableMutex());
  Window* w = Find(h);
  Window* a = Find(above);
  if (!w || !a || w->parent != a->parent) return;
  std::vector<HWND>& list = w->parent ? Find(w->parent)->children : TheTable().topLevel;
  std::erase(list, h);
  list.insert(std::find(list.begin(), list.end(), above), h);
}

HWND CreateWindowOfClass(std::shared_ptr<const WindowClass> cls, DWORD exStyle, LPCWSTR name, DWORD style, int x,
                         int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const bool child = (style & WS_CHILD) != 0;
  if (child && !Find(parent)) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Position and size default as pairs: y follows x, and height follows width. A top-level window
  // with CW_USEDEFAULT gets 100,100 and 640 by 480; a child gets 0,0 and an empty size.
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 100;
    y = child ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  width = std::max(0, width);
  height = std::max(0, height);
  auto w = std::make_unique<Window>();
  if (cls->name == L"COMBOBOX") {
    // The height given is the dropped list's; the closed box has its own.
    w->control.dropHeight = height;
    height = kComboFieldHeight;
  }
  w->cls = cls;
  w->instance = instance;
  w->style = style;
  w->exStyle = exStyle;
  w->rect = RECT{x, y, x + width, y + height};
  w->proc = cls->proc;
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  if (child) {
    w->parent = parent;
    // A child's id comes from the menu argument. For a top-level window, the parent argument
    // becomes its owner only if it names a live window.
    w->id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
  } else {
    w->owner = Find(parent) ? parent : nullptr;
  }
  ResizeBuffer(*w);
  HWND h;
  {
    std::lock_guard lock(TableMutex());
    Table& t = TheTable();
    // Handles advance by 0x10 and are never reused, so the first one is 0x10010 and a stale handle
    // never matches a newer window.
    t.nextHandle += 0x10;
    h = reinterpret_cast<HWND>(t.nextHandle);
    w->handle = h;
    // The window enters the table before WM_NCCREATE so its procedure can already use the handle
    // with every API.
    t.windows.emplace(h, std::move(w));
    if (child)
      Find(parent)->children.push_back(h);
    else
      t.topLevel.push_back(h);
  }
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), name,
                   cls->name.c_str(), exStyle};
  // A refused WM_NCCREATE gets WM_NCDESTROY but no WM_DESTROY, because WM_CREATE never ran. No
  // last error is set on this path.
  if (SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    if (Find(h)) {
      SendMessageW(h, WM_NCDESTROY, 0, 0);
      Remove(h);
    }
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_NCCREATE.
  if (!Find(h)) return nullptr;
  // A failed WM_CREATE goes through the full DestroyWindow order, so owned windows and children
  // created so far are destroyed too.
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  Window* made = Find(h);
  if (!made) return nullptr;
  const RECT in = NonClientInsets(made->style, made->exStyle);
  // WM_SIZE carries the client size and WM_MOVE the client origin, both computed after the
  // procedure has had a chance to change the style.
  SendMessageW(h, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(made->bufferWidth), static_cast<WORD>(made->bufferHeight)));
  if (Find(h))
    SendMessageW(h, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(made->rect.left + in.left), static_cast<WORD>(made->rect.top + in.top)));
  made = Find(h);
  if (!made) return nullptr;
  // A window created visible is marked invalid with erase so the pump will paint it.
  if (made->style & WS_VISIBLE) Invalidate(*made, true);
  return h;
}

// The control's id goes in the low word of wParam and the code in the high word; a control without
// a parent notifies no one.
void NotifyParent(HWND control, WORD code) {
  Window* w = Find(control);
  if (!w || !w->parent) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(control));
}

LRESULT StandInWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace simwin::detail

using simwin::detail::Find;
using simwin::detail::Window;

DWORD GetLastError() { return simwin::detail::tLastError; }
void SetLastError(DWORD code) { simwin::detail::tLastError = code; }

BOOL DisableThreadLibraryCalls(HMODULE) {
  ++simwin::detail::gDisableThreadCalls;
  return TRUE;
}

namespace simwin::detail {
int DisableThreadCalls() { return gDisableThreadCalls.load(); }
void ResetDisableThreadCalls() { gDisableThreadCalls.store(0); }
}  // namespace simwin::detail

namespace {

// Creations left to fail (FailWindowCreations).
std::atomic<int> gFailCreations{0};

// Consumes one pending failure atomically: a failed compare_exchange reloads `left` and retries.
// With a count of 2, the next two creations fail and the third goes ahead.
bool TakeCreationFailure() {
  int left = gFailCreations.load();
  while (left > 0 && !gFailCreations.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

// Compares character by character after towlower, and `b` must end exactly where `a` ends, so a
// longer or shorter name never matches.
bool SameNameIgnoringCase(const std::wstring& a, LPCWSTR b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] == L'\0' || std::towlower(a[i]) != std::towlower(b[i])) return false;
  return b[i] == L'\0';
}

}  // namespace

namespace simwin::testcontrol {
// Negative counts are stored as 0.
void FailWindowCreations(int count) { gFailCreations.store(count > 0 ? count : 0); }
}  // namespace simwin::testcontrol

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The class is looked up first, so a call naming an unknown class does not use up an injected
  // failure.
  auto cls = simwin::detail::FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (TakeCreationFailure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return simwin::detail::CreateWindowOfClass(std::move(cls), exStyle, windowName, style, x, y, width, height,
                                             parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
  Window* w = Find(window);
  // The destroying flag turns a second DestroyWindow from inside a WM_DESTROY handler into a
  // failure instead of a second destruction.
  if (!w || w->destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Owned windows go first.
  for (HWND top : simwin::detail::TopLevelWindows())
    if (Window* o = Find(top); o && o->owner == window && !o->destroying) DestroyWindow(top);
  simwin::detail::SendDestroy(window);
  simwin::detail::SendNcDestroy(window);
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  const std::vector<HWND> top = simwin::detail::TopLevelWindows();
  // Walks from the end of the list, so the topmost match wins. The text is compared exactly, with
  // case.
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    const Window* w = Find(*it);
    if (!w || w->destroying) continue;
    if (className && !SameNameIgnoringCase(w->cls->name, className)) continue;
    if (windowName && w->text != windowName) continue;
    return *it;
  }
  return nullptr;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, msg, wParam, lParam) : 0;
}

// The procedure is called directly with no queue, so any nesting of sends happens on the caller's
// stack; a missing window or a null procedure yields 0.
LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w || !w->proc) return 0;
  return w->proc(window, msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (msg) {
    // This is where a window gets its initial text, so a procedure that does not pass WM_NCCREATE
    // on keeps an empty text.
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      w->text = (cs && cs->lpszName) ? cs->lpszName : L"";
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      simwin::detail::Invalidate(*w, true);
      return TRUE;
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      const auto max = static_cast<std::size_t>(wParam);
      if (!out || max == 0) return 0;
      // Leaves room for the terminator: with the text "Hello" and max 3, it copies "He" and
      // returns 2.
      const std::size_t n = std::min(w->text.size(), max - 1);
      std::wmemcpy(out, w->text.data(), n);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    // wParam carries the DC. It returns 1 only when the class has a background brush and the fill
    // was done.
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      if (!brush) return 0;
      RECT rc;
      GetClientRect(window, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

// Returns the previous value. A failure returns 0 and sets the last error, so a stored 0 can only
// be told apart from a failure through GetLastError.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  Window* w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    // A new procedure takes effect on the next SendMessageW; the caller keeps the old value to
    // pass messages on through CallWindowProcW.
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = static_cast<int>(value);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // Changing the style changes the insets that ClientWidth computes, but the buffer is not
      // resized until the next SetGeometry that changes the size.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    default:
      break;
  }
  // The extra bytes are read and written with memcpy, so unaligned indexes work. With 16 extra
  // bytes, indexes 0 through 8 fit a LONG_PTR.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Unlike the setter, a failure sets no last error and just returns 0.
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    default: break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v = 0;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  return 0;
}

// A child's parent first, then a top-level window's owner, so the result is null only for an
// unowned top-level window or an unknown handle.
HWND GetParent(HWND window) {
  Window* w = Find(window);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!Find(window)) return FALSE;
  // The text goes through the window's procedure, so a subclass can change or refuse it; a null
  // text becomes an empty string.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int max) {
  if (!text || max <= 0) return 0;
  // The buffer is terminated before the lookup, so a missing window leaves it as an empty string.
  text[0] = L'\0';
  if (!Find(window)) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(text)));
}

// An unknown window yields 0 through SendMessageW.
int GetWindowTextLengthW(HWND window) { return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)); }
