// Input and the built-in controls: the edit box's notices, buttons under the
// mouse, capture, leave notices, keys, and pictures of composited windows.
#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"
#include "platform/win/win_test_control.h"
#include "tests/platform/win/picture_png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xA300));

// Events are kept in a global vector because the window procedure is a plain function with no
// context. SetUp clears the vector after it creates the host, so the host's creation messages are
// never counted.
struct Event {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Event> gEvents;

// Records mouse, command, capture and leave messages and passes everything on to DefWindowProcW.
// It fills the client area with COLOR_3DDKSHADOW, so pictures can tell a window using this class
// apart from built-in controls.
LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MOUSEMOVE: case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED: case WM_MOUSELEAVE:
      gEvents.push_back({h, m, w, l});
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_3DDKSHADOW));
      EndPaint(h, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(h, m, w, l);
}

class WinInput : public ::testing::Test {
protected:
  // The host is a borderless 200 x 100 popup at 100,100. Its client coordinates therefore start at
  // its corner, and the picture test finds the picture to be exactly 200 x 100.
  void SetUp() override {
    wtc::ResetWindows();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = L"InputHost";
    RegisterClassExW(&wc);
    host_ = CreateWindowExW(0, L"InputHost", L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                            kInstance, nullptr);
    gEvents.clear();
  }
  void TearDown() override { wtc::ResetWindows(); }

  // A child window's id travels in the HMENU argument, as Win32 expects for WS_CHILD windows.
  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), kInstance, nullptr);
  }
  // Collects, in order of arrival, the notice codes (HIWORD) of WM_COMMAND messages sent from the
  // control with this id.
  std::vector<WORD> Codes(int id) const {
    std::vector<WORD> out;
    for (const Event& e : gEvents)
      if (e.msg == WM_COMMAND && LOWORD(e.wParam) == id) out.push_back(HIWORD(e.wParam));
    return out;
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const Event& e : gEvents) n += e.msg == msg ? 1 : 0;
    return n;
  }

  HWND host_ = nullptr;
};

}  // namespace

TEST_F(WinInput, EditBoxesNotifyChangesFocusAndTyping) {
  HWND edit = Child(L"EDIT", L"12", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 80, 20, 5);
  EXPECT_TRUE(Codes(5).empty());  // creation text comes without a notice
  SetWindowTextW(edit, L"3.5");
  // SetWindowTextW on an edit sends one EN_CHANGE.
  EXPECT_EQ(Codes(5), (std::vector<WORD>{EN_CHANGE}));

  gEvents.clear();
  SetFocus(edit);
  // The edit takes characters and arrows but not Tab or Return.
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  // Trace: "3.5" becomes "3.57", two backspaces leave "3.", and Tab and Return change nothing.
  // With everything selected, "-" and then "4" give "-4". That is five EN_CHANGE notices between
  // EN_SETFOCUS and EN_KILLFOCUS.
  wtc::TypeChars(L"7");  // the caret sits at the end
  wtc::PressKey(VK_BACK);
  wtc::PressKey(VK_BACK);
  wtc::TypeChars(L"\t\r");  // control characters do nothing in one line
  wchar_t text[16];
  GetWindowTextW(edit, text, 16);
  EXPECT_STREQ(text, L"3.");
  // Selecting from 0 to -1 takes the whole text, so the next character replaces it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  wtc::TypeChars(L"-4");
  GetWindowTextW(edit, text, 16);
  EXPECT_STREQ(text, L"-4");
  SetFocus(nullptr);
  EXPECT_EQ(Codes(5), (std::vector<WORD>{EN_SETFOCUS, EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE,
                                          EN_KILLFOCUS}));
  // A click puts the focus and the caret where it lands.
  POINT p = wtc::ScreenPoint(edit, 3, 5);
  // The click lands 3 pixels in, before the first character, so "x" goes in front of "-4".
  wtc::MousePress(p.x, p.y);
  wtc::MouseRelease(p.x, p.y);
  EXPECT_EQ(GetFocus(), edit);
  wtc::TypeChars(L"x");
  GetWindowTextW(edit, text, 16);
  EXPECT_STREQ(text, L"x-4");
}

TEST_F(WinInput, ButtonsClickWhenReleasedOverThemAndCheckBoxesToggle) {
  HWND push = Child(L"BUTTON", L"GO", BS_PUSHBUTTON, 10, 10, 60, 20, 7);
  HWND check = Child(L"BUTTON", L"On", BS_AUTOCHECKBOX, 10, 40, 60, 16, 8);
  POINT in = wtc::ScreenPoint(push, 5, 5);
  POINT out = wtc::ScreenPoint(push, 100, 5);
  wtc::MousePress(in.x, in.y);
  // The press captures the mouse to the button, and any release ends the capture.
  EXPECT_EQ(GetCapture(), push);
  wtc::MouseRelease(out.x, out.y);  // released elsewhere: no click
  EXPECT_TRUE(Codes(7).empty());
  EXPECT_EQ(GetCapture(), nullptr);
  wtc::MousePress(in.x, in.y);
  wtc::MouseRelease(in.x, in.y);
  EXPECT_EQ(Codes(7), (std::vector<WORD>{BN_CLICKED}));
  POINT c = wtc::ScreenPoint(check, 3, 3);
  wtc::MousePress(c.x, c.y);
  wtc::MouseRelease(c.x, c.y);
  // An auto check box toggles itself on a click and still notifies with BN_CLICKED.
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Codes(8), (std::vector<WORD>{BN_CLICKED}));
  // Statics let the mouse through to their parent.
  HWND label = Child(L"STATIC", L"label", SS_LEFT, 100, 10, 60, 20, 0);
  POINT l = wtc::ScreenPoint(label, 5, 5);
  gEvents.clear();
  wtc::MousePress(l.x, l.y);
  ASSERT_EQ(Count(WM_LBUTTONDOWN), 1);
  // The static passes the press to the host in the host's client coordinates: 100 + 5 = 105.
  EXPECT_EQ(GET_X_LPARAM(gEvents.back().lParam), 105);
  wtc::MouseRelease(l.x, l.y);
}

TEST_F(WinInput, CaptureTakesTheMouseAndTellsTheWindowThatLosesIt) {
  HWND other = Child(L"InputHost", L"", 0, 120, 10, 40, 40, 9);
  SetCapture(host_);
  gEvents.clear();
  // Captured: the host hears a press over the other window, in its own client
  // coordinates, and a move far outside.
  POINT p = wtc::ScreenPoint(other, 5, 5);
  // With the capture set, the press over the other window goes to the host as 120 + 5 = 125 in
  // host coordinates. A move to screen x -50 becomes -50 - 100 = -150. Each press is preceded by a
  // move.
  wtc::MousePress(p.x, p.y);
  wtc::MouseMove(-50, -60);
  ASSERT_EQ(gEvents.size(), 3u);  // move, press, move
  EXPECT_EQ(gEvents[1].window, host_);
  EXPECT_EQ(GET_X_LPARAM(gEvents[1].lParam), 125);
  EXPECT_EQ(gEvents[1].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(gEvents[2].lParam), -150);
  gEvents.clear();
  // Taking the capture sends WM_CAPTURECHANGED to the window that loses it, with the new holder in
  // lParam. ReleaseCapture tells the holder, with lParam 0.
  SetCapture(other);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].window, host_);
  EXPECT_EQ(gEvents[0].msg, WM_CAPTURECHANGED);
  EXPECT_EQ(reinterpret_cast<HWND>(gEvents[0].lParam), other);
  ReleaseCapture();
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[1].window, other);
  EXPECT_EQ(gEvents[1].lParam, 0);
  // This releases the button pressed earlier in the test.
  wtc::MouseRelease(-50, -60);
}

TEST_F(WinInput, LeaveNoticesComeOnceWhenTheMouseLeavesTheClientArea) {
  HWND child = Child(L"InputHost", L"", 0, 150, 10, 40, 40, 9);
  POINT p = wtc::ScreenPoint(host_, 20, 20);
  // The mouse starts inside the host's client area, so tracking begins there, and a move that
  // stays inside gives no notice.
  wtc::MouseMove(p.x, p.y);
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = host_;
  EXPECT_TRUE(TrackMouseEvent(&tme));
  wtc::MouseMove(p.x + 5, p.y);
  EXPECT_EQ(Count(WM_MOUSELEAVE), 0);
  // Onto a child counts as leaving the parent's client area.
  POINT q = wtc::ScreenPoint(child, 5, 5);
  wtc::MouseMove(q.x, q.y);
  EXPECT_EQ(Count(WM_MOUSELEAVE), 1);
  wtc::MouseMove(p.x, p.y);
  wtc::MouseMove(-100, -100);
  EXPECT_EQ(Count(WM_MOUSELEAVE), 1);  // tracking ended with the notice
  // Asked for while the mouse is elsewhere, the notice comes at once.
  TrackMouseEvent(&tme);
  // The notice asked for while the mouse is outside is counted after a pump.
  wtc::Pump();
  EXPECT_EQ(Count(WM_MOUSELEAVE), 2);
}

TEST_F(WinInput, HeldKeysShowInKeyStateAndMouseFlags) {
  // A negative GetKeyState value means the key is down.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  wtc::SetKeyDown(VK_CONTROL, true);
  wtc::SetKeyDown(VK_SHIFT, true);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  POINT p = wtc::ScreenPoint(host_, 5, 5);
  wtc::MouseMove(p.x, p.y);
  ASSERT_FALSE(gEvents.empty());
  // Mouse messages carry the held modifier keys in wParam.
  EXPECT_EQ(gEvents.back().wParam, MK_CONTROL | MK_SHIFT);
  wtc::SetKeyDown(VK_CONTROL, false);
  wtc::SetKeyDown(VK_SHIFT, false);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST_F(WinInput, PicturesCompositeFramesClientsAndVisibleChildren) {
  // The bordered child sits at 10,20. Its one-pixel border is drawn gray, and from 11,21 its
  // client is filled by HostProc.
  HWND bordered = Child(L"InputHost", L"", WS_BORDER, 10, 20, 30, 20, 3);
  HWND hidden = Child(L"InputHost", L"", 0, 60, 20, 30, 20, 4);
  ShowWindow(hidden, SW_HIDE);
  HWND label = Child(L"STATIC", L"Hi", SS_LEFT, 100, 20, 40, 20, 0);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // The pump delivers the pending paints before the picture is taken.
  wtc::Pump();
  const wtc::Picture pic = wtc::WindowPicture(host_);
  ASSERT_EQ(pic.width, 200);
  ASSERT_EQ(pic.height, 100);
  const COLORREF host = GetSysColor(COLOR_3DDKSHADOW);
  EXPECT_EQ(pic.At(5, 5), host);
  EXPECT_EQ(pic.At(10, 20), RGB(100, 100, 100));  // the child's border
  EXPECT_EQ(pic.At(11, 21), host);                // its client, painted by its own procedure
  EXPECT_EQ(pic.At(65, 25), host);                // the hidden child shows nothing
  EXPECT_EQ(pic.At(100, 20), GetSysColor(COLOR_3DFACE));  // the static's background
  EXPECT_EQ(pic.At(100 + 0, 20 + 3), GetSysColor(COLOR_WINDOWTEXT));  // "H": a left column
  // ClientPixel counts from the child's client origin, inside the border.
  EXPECT_EQ(wtc::ClientPixel(bordered, 0, 0), host);
  // rgba holds four bytes per pixel, so index 3 is the first pixel's alpha, which is fully opaque.
  EXPECT_EQ(pic.rgba[3], 255);
  // The picture is written only when WH_WINDOW_PICTURES is 1.
  wintest::MaybeWritePicture(host_, "composited_children");
}
