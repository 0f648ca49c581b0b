// The message queue and the pump.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"

#include <deque>

namespace {

struct Posted {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

std::mutex gQueueMutex;
std::deque<Posted> gQueue;

// A handler that posts to itself forever must not hang a test.
constexpr int kMaxDispatchPerPump = 100000;

}  // namespace

BOOL PostMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(gQueueMutex);
  gQueue.push_back(Posted{window, msg, wParam, lParam});
  return TRUE;
}

namespace simwin::detail {

int DispatchPosted() {
  int n = 0;
  while (n < kMaxDispatchPerPump) {
    Posted p;
    {
      std::lock_guard lock(gQueueMutex);
      if (gQueue.empty()) break;
      p = gQueue.front();
      gQueue.pop_front();
    }
    // A window destroyed after the post never sees it; thread messages have
    // no window to go to.
    if (p.window && IsWindow(p.window)) {
      SendMessageW(p.window, p.msg, p.wParam, p.lParam);
      ++n;
    }
  }
  return n;
}

int PaintInvalidWindows() {
  int n = 0;
  for (HWND h : AllWindowsTopDown()) {
    Window* w = Find(h);
    if (!w || !w->invalid || !IsShown(*w)) continue;
    SendMessageW(h, WM_PAINT, 0, 0);
    ++n;
  }
  return n;
}

void ResetQueue() {
  std::lock_guard lock(gQueueMutex);
  gQueue.clear();
}

}  // namespace simwin::detail

namespace simwin::testcontrol {

int Pump() {
  int n = detail::DispatchPosted();
  n += detail::FireDueTimers();
  n += detail::PaintInvalidWindows();
  return n;
}

int PendingPostCount() {
  std::lock_guard lock(gQueueMutex);
  return static_cast<int>(gQueue.size());
}

}  // namespace simwin::testcontrol
