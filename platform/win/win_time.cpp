// The virtual clock and the timers on it.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_time.h"

#include <algorithm>
#include <atomic>

namespace {

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;
  std::uint64_t order = 0;  // ties at one due time fire in the order set
};

// Read from any thread; moved only by the tests' thread.
std::atomic<std::uint64_t> gClock{0};
// Timers belong to the user-interface thread.
std::vector<Timer> gTimers;
std::uint64_t gNextOrder = 0;
UINT_PTR gNextThreadTimerId = 0x7FF0;

Timer* FindTimer(HWND window, UINT_PTR id) {
  for (Timer& t : gTimers)
    if (t.window == window && t.id == id) return &t;
  return nullptr;
}

// The earliest timer due at or before `limit`, or none.
const Timer* Earliest(std::uint64_t limit) {
  const Timer* best = nullptr;
  for (const Timer& t : gTimers)
    if (t.due <= limit && (!best || t.due < best->due || (t.due == best->due && t.order < best->order))) best = &t;
  return best;
}

void Fire(HWND window, UINT_PTR id) {
  Timer* t = FindTimer(window, id);
  if (!t) return;
  // Rescheduled before the call, so a procedure that kills or re-sets it wins.
  t->due = gClock.load() + t->elapse;
  const TIMERPROC proc = t->proc;
  if (proc)
    proc(window, WM_TIMER, id, GetTickCount());
  else if (window)
    SendMessageW(window, WM_TIMER, id, 0);
}

}  // namespace

DWORD GetTickCount() { return static_cast<DWORD>(gClock.load()); }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const UINT elapse = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  Timer* t = FindTimer(window, id);
  if (!window && (!t || id == 0)) {
    do id = ++gNextThreadTimerId;
    while (FindTimer(nullptr, id));
    t = nullptr;
  }
  if (!t) {
    gTimers.push_back(Timer{});
    t = &gTimers.back();
    t->window = window;
    t->id = id;
  }
  t->elapse = elapse;
  t->proc = proc;
  t->due = gClock.load() + elapse;
  t->order = gNextOrder++;
  return window ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  const auto n = std::erase_if(gTimers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return n > 0 ? TRUE : FALSE;
}

namespace simwin::detail {

void KillWindowTimers(HWND window) {
  if (window) std::erase_if(gTimers, [&](const Timer& t) { return t.window == window; });
}

void ResetTimers() { gTimers.clear(); }

int FireDueTimers() {
  std::vector<std::pair<HWND, UINT_PTR>> due;
  for (const Timer& t : gTimers)
    if (t.due <= gClock.load()) due.emplace_back(t.window, t.id);
  int fired = 0;
  for (const auto& [window, id] : due) {
    const Timer* t = FindTimer(window, id);
    if (!t || t->due > gClock.load()) continue;
    Fire(window, id);
    ++fired;
  }
  return fired;
}

}  // namespace simwin::detail

namespace simwin::testcontrol {

void AdvanceTime(DWORD ms) {
  const std::uint64_t target = gClock.load() + ms;
  while (const Timer* t = Earliest(target)) {
    if (t->due > gClock.load()) gClock.store(t->due);
    Fire(t->window, t->id);
  }
  gClock.store(target);
}

void SetTickCount(DWORD ms) {
  const std::uint64_t old = gClock.load();
  for (Timer& t : gTimers) t.due = ms + (t.due > old ? t.due - old : 0);
  gClock.store(ms);
}

}  // namespace simwin::testcontrol
