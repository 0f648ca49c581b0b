// Window geometry, visibility, enabling, z-order and invalidation.
#include "platform/win/win_internal.h"

#include <algorithm>

using simwin::detail::Find;
using simwin::detail::Window;

namespace {

// The root window last brought to the front. It is not cleared when that window is destroyed, so
// GetForegroundWindow checks that it still exists.
HWND gForeground = nullptr;

// A null window stands for the screen, whose origin is 0,0, so MapWindowPoints with a null handle
// converts to or from screen coordinates.
POINT ClientOriginOf(HWND window) {
  if (!window) return POINT{0, 0};
  Window* w = Find(window);
  return w ? simwin::detail::ClientOrigin(*w) : POINT{0, 0};
}

}  // namespace

namespace simwin::detail {
void ResetForeground() { gForeground = nullptr; }
}  // namespace simwin::detail

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, simwin::detail::ClientWidth(*w), simwin::detail::ClientHeight(*w)};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  // Window rects are kept relative to the parent's client area, and adding the parent's client
  // origin gives screen coordinates. A window without a parent keeps its rect as it is.
  if (Window* p = Find(w->parent)) {
    const POINT o = simwin::detail::ClientOrigin(*p);
    rect->left += o.x;
    rect->right += o.x;
    rect->top += o.y;
    rect->bottom += o.y;
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // Negative sizes become zero.
  simwin::detail::SetGeometry(window, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, true);
  // w is looked up again rather than reused, so a window destroyed during SetGeometry is not
  // touched.
  if (repaint && (w = Find(window))) simwin::detail::Invalidate(*w, true);
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(window);
  if (!w) return FALSE;
  RECT r = w->rect;
  // A move shifts right and bottom by the same amount to keep the size: {10,10,110,60} moved to
  // 20,30 becomes {20,30,120,80}.
  if (!(flags & SWP_NOMOVE)) {
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOP)
      simwin::detail::RaiseInZOrder(window, true);
    else if (insertAfter == HWND_BOTTOM)
      simwin::detail::RaiseInZOrder(window, false);
    else
      simwin::detail::PlaceBehind(window, insertAfter);
  }
  simwin::detail::SetGeometry(window, r, true);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // The show or hide above may destroy the window, so success reports whether it still exists.
  return IsWindow(window);
}

// The menu flag is ignored; the client rect grows by the frame insets to give the window rect.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  const RECT in = simwin::detail::NonClientInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ClientToScreen(HWND window, POINT* point) {
  Window* w = Find(window);
  if (!w || !point) return FALSE;
  const POINT o = simwin::detail::ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  Window* w = Find(window);
  if (!w || !point) return FALSE;
  const POINT o = simwin::detail::ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // An unknown non-null handle fails with 0 and leaves the points unchanged.
  if ((from && !Find(from)) || (to && !Find(to))) return 0;
  const POINT a = ClientOriginOf(from);
  const POINT b = ClientOriginOf(to);
  // The offset from one client area to the other: from origin (100,50) to origin (30,20) gives dx
  // 70 and dy 30, returned as MAKELONG(70,30) = 0x001E0046, with each half cut to 16 bits.
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL ShowWindow(HWND window, int command) {
  Window* w = Find(window);
  if (!w) return FALSE;
  const bool was = (w->style & WS_VISIBLE) != 0;
  // Every command except SW_HIDE shows the window. The answer is always the previous visibility,
  // and nothing is sent when it does not change.
  const bool show = command != SW_HIDE;
  if (was == show) return was ? TRUE : FALSE;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show && (w = Find(window))) simwin::detail::Invalidate(*w, true);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  Window* w = Find(window);
  return (w && simwin::detail::IsShown(*w)) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = Find(window);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Returns whether the window was disabled before; when nothing changes, nothing is sent or
  // repainted.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if ((w = Find(window))) simwin::detail::Invalidate(*w, true);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Find(window);
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // Walks up to the top-level ancestor, so a child makes its root window the foreground one.
  while (w->parent) {
    window = w->parent;
    w = Find(window);
  }
  gForeground = window;
  simwin::detail::RaiseInZOrder(window, true);
  return TRUE;
}

HWND GetForegroundWindow() { return Find(gForeground) ? gForeground : nullptr; }

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  Window* w = Find(window);
  if (!w) return FALSE;
  RECT r{0, 0, w->bufferWidth, w->bufferHeight};
  if (rect) {
    r.left = std::max(r.left, rect->left);
    r.top = std::max(r.top, rect->top);
    r.right = std::min(r.right, rect->right);
    r.bottom = std::min(r.bottom, rect->bottom);
  }
  // A rect that clips to nothing changes no state but still succeeds.
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // A pending invalid rect is widened to cover both: pending {0,0,10,10} and new {5,5,20,20} give
  // {0,0,20,20}. An erase request, once made, is never cleared here.
  if (w->invalid) {
    r.left = std::min(r.left, w->invalidRect.left);
    r.top = std::min(r.top, w->invalidRect.top);
    r.right = std::max(r.right, w->invalidRect.right);
    r.bottom = std::max(r.bottom, w->invalidRect.bottom);
  }
  w->invalid = true;
  w->invalidRect = r;
  w->eraseNeeded = w->eraseNeeded || erase;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // Paints synchronously, and only when something is invalid and the window is shown; otherwise it
  // does nothing.
  if (w->invalid && simwin::detail::IsShown(*w)) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}
