// Windows: classes, the order of creation and destruction messages, late
// messages, subclassing, geometry.
#include "platform/win/win_loader_link.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xA000));

struct Seen {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Kept global because window procedures get no context. SetUp clears it, and it also clears the
// two flags that follow.
std::vector<Seen> gSeen;
// When set, RecordingProc refuses creation at WM_NCCREATE (by returning FALSE) or at WM_CREATE (by
// returning -1).
bool gFailNcCreate = false;
bool gFailCreate = false;

// Messages worth recording for order checks.
bool Recorded(UINT m) {
  switch (m) {
    case WM_NCCREATE: case WM_CREATE: case WM_SIZE: case WM_MOVE: case WM_DESTROY: case WM_NCDESTROY:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_COMMAND: case WM_TIMER: case WM_CAPTURECHANGED: case WM_USER:
    case WM_MOUSELEAVE: case WM_PAINT:
      return true;
    default:
      return false;
  }
}

// The message is recorded before any refusal, so the failed-creation tests can still see
// WM_NCCREATE and WM_CREATE.
LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (Recorded(m)) gSeen.push_back({h, m, w, l});
  if (m == WM_NCCREATE && gFailNcCreate) return FALSE;
  if (m == WM_CREATE && gFailCreate) return -1;
  return DefWindowProcW(h, m, w, l);
}

void RegisterRecording() {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = kInstance;
  wc.lpszClassName = L"Recording";
  wc.cbWndExtra = 16;
  RegisterClassExW(&wc);  // once per process; later calls fail harmlessly
}

class WinWindows : public ::testing::Test {
protected:
  void SetUp() override {
    wtc::ResetWindows();
    RegisterRecording();
    gSeen.clear();
    gFailNcCreate = gFailCreate = false;
  }
  void TearDown() override { wtc::ResetWindows(); }

  // The lower-case class name still finds "Recording" because class names ignore case. The window
  // is a child when a parent is given and a popup otherwise.
  static HWND Make(HWND parent, int x, int y, int w, int h, int id = 0, DWORD style = 0) {
    return CreateWindowExW(0, L"recording", L"t", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | style, x, y, w, h,
                           parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), kInstance, nullptr);
  }
  // Drops the message parameters so whole sequences can be compared.
  static std::vector<std::pair<HWND, UINT>> Order() {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Seen& s : gSeen) out.emplace_back(s.window, s.msg);
    return out;
  }
};

}  // namespace

TEST_F(WinWindows, CreationSendsItsMessagesInOrderAndFailsCleanly) {
  HWND top = Make(nullptr, 10, 20, 100, 50);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Order(), (std::vector<std::pair<HWND, UINT>>{{top, WM_NCCREATE}, {top, WM_CREATE}, {top, WM_SIZE},
                                                          {top, WM_MOVE}}));
  // WM_SIZE carries the client size. The window has no border, so that size is 100 x 50.
  EXPECT_EQ(gSeen[2].lParam, MAKELPARAM(100, 50));
  wchar_t text[8];
  EXPECT_EQ(GetWindowTextW(top, text, 8), 1);  // set by the default WM_NCCREATE

  gSeen.clear();
  gFailNcCreate = true;
  // Refused at WM_NCCREATE, creation returns null and sends only WM_NCDESTROY, with no WM_DESTROY.
  EXPECT_EQ(Make(top, 0, 0, 5, 5), nullptr);
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].msg, WM_NCCREATE);
  EXPECT_EQ(gSeen[1].msg, WM_NCDESTROY);
  gFailNcCreate = false;

  gSeen.clear();
  gFailCreate = true;
  // Refused at WM_CREATE, creation sends WM_DESTROY and WM_NCDESTROY after WM_NCCREATE and
  // WM_CREATE. Only the first window stays alive.
  EXPECT_EQ(Make(top, 0, 0, 5, 5), nullptr);
  ASSERT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gSeen[2].msg, WM_DESTROY);
  EXPECT_EQ(gSeen[3].msg, WM_NCDESTROY);
  EXPECT_EQ(wtc::LiveWindowCount(), 1);

  // Children need a parent; unknown classes fail.
  EXPECT_EQ(CreateWindowExW(0, L"recording", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr), nullptr);
  // WS_CHILD without a parent fails with ERROR_TLW_WITH_WSCHILD.
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WinWindows, DestructionGoesParentsFirstThenChildrenFirstAndFocusLeavesLate) {
  HWND top = Make(nullptr, 0, 0, 100, 100);
  HWND mid = Make(top, 0, 0, 50, 50, 7);
  HWND leaf = Make(mid, 0, 0, 20, 20, 8);
  // A popup given a parent is owned by it, and GetParent returns the owner.
  HWND owned = CreateWindowExW(0, L"recording", L"o", WS_POPUP, 0, 0, 10, 10, top, nullptr, kInstance, nullptr);
  EXPECT_EQ(GetParent(owned), top);
  SetFocus(leaf);
  SetCapture(mid);
  const UINT_PTR timer = SetTimer(leaf, 3, 10, nullptr);
  EXPECT_EQ(timer, 1u);
  EXPECT_TRUE(PostMessageW(leaf, WM_USER, 0, 0));
  gSeen.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // The owned popup is destroyed in full first. WM_DESTROY then goes down from top to leaf, and
  // each window loses the capture or the focus just before its own WM_DESTROY. WM_NCDESTROY comes
  // back up from leaf to top.
  const std::vector<std::pair<HWND, UINT>> want = {
      {owned, WM_DESTROY},   {owned, WM_NCDESTROY},
      {top, WM_DESTROY},     {mid, WM_CAPTURECHANGED}, {mid, WM_DESTROY},
      {leaf, WM_KILLFOCUS},  {leaf, WM_DESTROY},
      {leaf, WM_NCDESTROY},  {mid, WM_NCDESTROY},      {top, WM_NCDESTROY}};
  EXPECT_EQ(Order(), want);
  EXPECT_EQ(wtc::LiveWindowCount(), 0);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);

  // Late messages: none reaches a destroyed window.
  gSeen.clear();
  EXPECT_EQ(SendMessageW(leaf, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(leaf, WM_USER, 0, 0));
  EXPECT_FALSE(SetTimer(leaf, 4, 10, nullptr));
  EXPECT_EQ(wtc::Pump(), 0);  // the message posted before the end is dropped
  wtc::AdvanceTime(100);      // and its timer died with it
  EXPECT_TRUE(gSeen.empty());
  // A second DestroyWindow on the same handle fails.
  EXPECT_FALSE(DestroyWindow(top));
}

namespace {

// Each subclass procedure chains to the procedure it replaced. gOriginal records what is installed
// by the time the class procedure sees WM_NCDESTROY.
WNDPROC gOriginal = nullptr;
WNDPROC gFirstOld = nullptr;
WNDPROC gSecondOld = nullptr;
std::vector<std::string> gChain;

// At WM_NCDESTROY the subclass reinstalls its predecessor before passing the message on. By the
// time the class procedure runs, it is installed again.
LRESULT FirstSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gChain.push_back("first");
  if (m == WM_NCDESTROY) {
    gChain.push_back("first restores");
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gFirstOld));
  }
  return CallWindowProcW(gFirstOld, h, m, w, l);
}

LRESULT SecondSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    gChain.push_back("second");
    if (w == 1) return 99;  // handled here, the chain below never sees it
  }
  if (m == WM_NCDESTROY) {
    gChain.push_back("second restores");
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gSecondOld));
  }
  return CallWindowProcW(gSecondOld, h, m, w, l);
}

// Passes messages to RecordingProc, so the default handling still happens.
LRESULT OriginalSeesWhatIsInstalled(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gChain.push_back("original");
  if (m == WM_NCDESTROY) gOriginal = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
  return RecordingProc(h, m, w, l);
}

}  // namespace

TEST_F(WinWindows, ASubclassChainRunsTopDownAndIsUndoneAtNcDestroy) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = OriginalSeesWhatIsInstalled;
  wc.hInstance = kInstance;
  wc.lpszClassName = L"Chained";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, L"Chained", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, kInstance, nullptr);
  ASSERT_NE(h, nullptr);
  // SetWindowLongPtrW returns the procedure it replaces, which each subclass keeps in order to
  // chain to it.
  gFirstOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FirstSubclass)));
  gSecondOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondSubclass)));
  EXPECT_EQ(gFirstOld, &OriginalSeesWhatIsInstalled);
  EXPECT_EQ(gSecondOld, &FirstSubclass);
  // Subclassing a window leaves the class's procedure as it was.
  EXPECT_EQ(GetClassLongPtrW(h, GCLP_WNDPROC), reinterpret_cast<ULONG_PTR>(&OriginalSeesWhatIsInstalled));

  gChain.clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(gChain, (std::vector<std::string>{"second", "first", "original"}));
  gChain.clear();
  EXPECT_EQ(SendMessageW(h, WM_USER, 1, 0), 99);
  EXPECT_EQ(gChain, (std::vector<std::string>{"second"}));

  gChain.clear();
  gOriginal = nullptr;
  DestroyWindow(h);
  // The top subclass restores first, then the one beneath it, so the chain unwinds in reverse
  // order of installation.
  EXPECT_EQ(gChain, (std::vector<std::string>{"second restores", "first restores"}));
  EXPECT_EQ(gOriginal, &OriginalSeesWhatIsInstalled);
}

TEST_F(WinWindows, ClassesAreKeyedByInstanceAndNameAndGoWithTheirModule) {
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xB000));
  WNDCLASSEXW wc;
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = kInstance;
  wc.lpszClassName = L"RECORDING";
  EXPECT_EQ(RegisterClassExW(&wc), 0);  // names ignore case
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  wc.hInstance = other;
  wc.lpszClassName = L"Recording";
  // The same name may be registered again under another instance.
  EXPECT_NE(RegisterClassExW(&wc), 0);  // another module's class of the same name
  EXPECT_TRUE(GetClassInfoExW(other, L"Recording", &wc));

  // A module's local class is found only with its instance; a global one by any.
  wc.lpszClassName = L"OtherOnly";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  // The class registered under the other instance is not found with kInstance.
  EXPECT_EQ(CreateWindowExW(0, L"OtherOnly", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr), nullptr);
  HWND h = CreateWindowExW(0, L"OtherOnly", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, other, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(UnregisterClassW(L"OtherOnly", other));  // it has a window
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(L"OtherOnly", other));

  // When the module's code is unmapped, its classes go with it.
  simwin::ForgetModuleClasses(other);
  EXPECT_FALSE(GetClassInfoExW(other, L"Recording", &wc));
  EXPECT_TRUE(GetClassInfoExW(kInstance, L"Recording", &wc));
  // Built-in controls need no registration.
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"edit", &wc));
}

TEST_F(WinWindows, GeometryFollowsBordersParentsAndMoves) {
  HWND top = Make(nullptr, 100, 50, 300, 200, 0, WS_OVERLAPPEDWINDOW);
  RECT rc;
  GetClientRect(top, &rc);
  // Frame 8 on each side, caption 23 on top.
  EXPECT_EQ(rc.right, 300 - 16);
  EXPECT_EQ(rc.bottom, 200 - 16 - 23);
  // AdjustWindowRect adds the frame back: 284 + 16 = 300 and 161 + 16 + 23 = 200.
  RECT outer{0, 0, 284, 161};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(outer.right - outer.left, 300);
  EXPECT_EQ(outer.bottom - outer.top, 200);

  HWND child = Make(top, 10, 20, 40, 30, 5, WS_BORDER);
  GetWindowRect(child, &rc);
  // The child's screen position adds the top window's corner, its frame and caption, and the
  // child's offset.
  EXPECT_EQ(rc.left, 100 + 8 + 10);
  EXPECT_EQ(rc.top, 50 + 8 + 23 + 20);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // WS_BORDER puts the child's client origin one pixel in.
  EXPECT_EQ(p.x, rc.left + 1);
  // A count of 0 maps no points.
  MapWindowPoints(child, top, &p, 0);
  POINT q{1, 1};
  MapWindowPoints(child, top, &q, 1);
  // Child client point 1,1 maps into the top window's client as 10 + 1 (border) + 1 = 12 across,
  // and 20 + 1 + 1 = 22 down.
  EXPECT_EQ(q.x, 10 + 1 + 1);
  EXPECT_EQ(q.y, 20 + 1 + 1);

  gSeen.clear();
  // 60 x 30 less the one-pixel border on each side leaves a client of 58 x 28. WM_SIZE comes
  // before WM_MOVE.
  MoveWindow(child, 12, 20, 60, 30, TRUE);
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].msg, WM_SIZE);
  EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(58, 28));
  EXPECT_EQ(gSeen[1].msg, WM_MOVE);
  gSeen.clear();
  // With no move and no size, no messages are sent.
  SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(gSeen.empty());
  // ShowWindow returns whether the window was visible before the call.
  EXPECT_EQ(ShowWindow(child, SW_HIDE), TRUE);
  EXPECT_FALSE(IsWindowVisible(child));
  EXPECT_EQ(ShowWindow(child, SW_SHOW), FALSE);
  EXPECT_TRUE(IsWindowVisible(child));
}
