// The message queue, the pump and the timers.
#include "platform/win/win_test_control.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xA100));

std::vector<std::pair<UINT, WPARAM>> gGot;
std::vector<std::pair<WPARAM, LPARAM>> gPosts;

LRESULT QueueProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) {
    gPosts.emplace_back(w, l);
    return 0;
  }
  if (m == WM_USER || m == WM_TIMER || m == WM_PAINT) gGot.emplace_back(m, w);
  return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow() {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = QueueProc;
  wc.hInstance = kInstance;
  wc.lpszClassName = L"QueueTest";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"QueueTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, kInstance,
                         nullptr);
}

class WinQueue : public ::testing::Test {
protected:
  void SetUp() override {
    wtc::ResetWindows();
    wtc::SetTickCount(1000);
    gGot.clear();
    gPosts.clear();
  }
  void TearDown() override { wtc::ResetWindows(); }
};

}  // namespace

TEST_F(WinQueue, PostsFromManyThreadsArriveOnceEachInEachThreadsOrder) {
  HWND h = MakeWindow();
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([h, t] {
      for (int i = 0; i < kPerThread; ++i)
        PostMessageW(h, WM_APP, static_cast<WPARAM>(t), static_cast<LPARAM>(i));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wtc::PendingPostCount(), kThreads * kPerThread);
  wtc::Pump();
  ASSERT_EQ(gPosts.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<LPARAM> next(kThreads, 0);
  for (const auto& [t, i] : gPosts) {
    ASSERT_LT(t, static_cast<WPARAM>(kThreads));
    EXPECT_EQ(i, next[t]++);
  }
  EXPECT_EQ(wtc::PendingPostCount(), 0);
}

TEST_F(WinQueue, ThePumpDispatchesPostsThenTimersThenPaints) {
  HWND h = MakeWindow();
  wtc::Pump();  // the first paint of a new window
  gGot.clear();
  SetTimer(h, 9, 10, nullptr);
  wtc::SetTickCount(GetTickCount());  // no time passes: nothing is due yet
  InvalidateRect(h, nullptr, FALSE);
  PostMessageW(h, WM_USER, 1, 0);
  PostMessageW(nullptr, WM_USER, 2, 0);  // a thread message: no window to go to
  wtc::Pump();
  EXPECT_EQ(gGot, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER, 1}, {WM_PAINT, 0}}));
  gGot.clear();
  wtc::Pump();
  EXPECT_TRUE(gGot.empty());  // painted windows are valid again
}

namespace {

std::vector<std::pair<UINT_PTR, DWORD>> gFired;
UINT_PTR gSelfKiller = 0;
UINT_PTR gRestarter = 0;
UINT_PTR gRestarted = 0;

void RecordTimer(HWND, UINT, UINT_PTR id, DWORD tick) { gFired.emplace_back(id, tick); }

void SelfKilling(HWND, UINT, UINT_PTR id, DWORD tick) {
  gFired.emplace_back(id, tick);
  KillTimer(nullptr, id);
}

void Restarting(HWND, UINT, UINT_PTR id, DWORD tick) {
  gFired.emplace_back(id, tick);
  // Re-setting a timer starts its period again from now.
  SetTimer(nullptr, gRestarted, 50, RecordTimer);
}

}  // namespace

TEST_F(WinQueue, TimersFireAtEachDueTimeInOrderAndProceduresChangeThemAtOnce) {
  gFired.clear();
  const UINT_PTR a = SetTimer(nullptr, 0, 30, RecordTimer);
  const UINT_PTR b = SetTimer(nullptr, 0, 20, RecordTimer);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);  // thread-less timers get fresh ids
  wtc::AdvanceTime(65);
  const std::vector<std::pair<UINT_PTR, DWORD>> want = {{b, 1020}, {a, 1030}, {b, 1040}, {a, 1060}, {b, 1060}};
  EXPECT_EQ(gFired, want);
  EXPECT_EQ(GetTickCount(), 1065u);
  EXPECT_TRUE(KillTimer(nullptr, a));
  EXPECT_TRUE(KillTimer(nullptr, b));
  EXPECT_FALSE(KillTimer(nullptr, b));

  // One kills itself at its first firing; one restarts another, which then
  // fires 50 ms after each restart only.
  gFired.clear();
  wtc::SetTickCount(0);
  gSelfKiller = SetTimer(nullptr, 0, 10, SelfKilling);
  gRestarted = SetTimer(nullptr, 0, 50, RecordTimer);
  gRestarter = SetTimer(nullptr, 0, 40, Restarting);
  wtc::AdvanceTime(130);
  const std::vector<std::pair<UINT_PTR, DWORD>> want2 = {
      {gSelfKiller, 10}, {gRestarter, 40}, {gRestarter, 80}, {gRestarter, 120}};
  EXPECT_EQ(gFired, want2);
  gFired.clear();
  KillTimer(nullptr, gRestarter);
  wtc::AdvanceTime(50);
  EXPECT_EQ(gFired, (std::vector<std::pair<UINT_PTR, DWORD>>{{gRestarted, 170}}));
  KillTimer(nullptr, gRestarted);

  // A window timer sends WM_TIMER; periods below the minimum become 10 ms;
  // setting the same id again replaces it.
  HWND h = MakeWindow();
  gGot.clear();
  EXPECT_EQ(SetTimer(h, 5, 1, nullptr), 1u);
  EXPECT_EQ(SetTimer(h, 5, 3, nullptr), 1u);
  wtc::AdvanceTime(25);
  EXPECT_EQ(gGot, (std::vector<std::pair<UINT, WPARAM>>{{WM_TIMER, 5}, {WM_TIMER, 5}}));
  // Setting the clock keeps what is left of a period.
  gGot.clear();
  wtc::SetTickCount(5000);
  wtc::AdvanceTime(4);
  EXPECT_TRUE(gGot.empty());
  wtc::AdvanceTime(1);
  EXPECT_EQ(gGot.size(), 1u);
}
