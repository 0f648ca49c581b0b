// The host's custom button and colour swatch, and its application font.
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/host/controls/cust_button.h"
#include "platform/host/controls/spinner.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/win/gdi/win_gdi.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace wtc = simwin::testcontrol;
namespace htc = simhost::testcontrol;

namespace {

// A fixed non-null instance handle, used both to register the parent class and to create every
// window.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xA400));
// The WM_COMMAND, CC_COLOR_CHANGE and CC_SPINNER_CHANGE messages the parent received, each with
// its wParam, in the order they arrived.
std::vector<std::pair<UINT, WPARAM>> gHeard;
float gSpunTo = 0.0f;  // the value CC_SPINNER_CHANGE's interface read

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND || m == CC_COLOR_CHANGE || m == CC_SPINNER_CHANGE) gHeard.emplace_back(m, w);
  // For CC_SPINNER_CHANGE, lParam carries the spinner interface, so this captures the value at the
  // moment of the notification.
  if (m == CC_SPINNER_CHANGE) gSpunTo = reinterpret_cast<ISpinnerControl*>(l)->GetFVal();
  return DefWindowProcW(h, m, w, l);
}

class HostControls : public ::testing::Test {
protected:
  void SetUp() override {
    htc::ResetAll();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = L"ControlsParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, L"ControlsParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              kInstance, nullptr);
    // Cleared after the parent exists, so each test starts from an empty list.
    gHeard.clear();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    htc::ResetAll();
  }
  // Children sit at (10, 10) and are 80 x 20. The id goes in the HMENU slot, and WM_COMMAND
  // returns it in the low word of wParam.
  HWND Make(const wchar_t* cls, const wchar_t* text, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, parent_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), kInstance, nullptr);
  }
  // Presses and releases at client point (5, 5), mapped to screen coordinates.
  void Click(HWND h) {
    const POINT p = wtc::ScreenPoint(h, 5, 5);
    wtc::MousePress(p.x, p.y);
    wtc::MouseRelease(p.x, p.y);
  }

  HWND parent_ = nullptr;
};

}  // namespace

TEST_F(HostControls, CustButtonsClickAndCheckButtonsStayInInTheirHighlight) {
  HWND h = Make(L"CustButton", L"PAINT", 1102);
  ASSERT_NE(h, nullptr);
  ICustButton* b = GetICustButton(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(htc::LiveControlInterfaces(), 1);
  Click(h);
  EXPECT_FALSE(b->IsChecked());  // a push button springs back
  b->SetType(CBT_CHECK);
  b->SetHighlightColor(RGB(255, 192, 192));
  Click(h);
  EXPECT_TRUE(b->IsChecked());
  // While checked, the button is painted in its highlight colour.
  EXPECT_EQ(wtc::ClientPixel(h, 3, 3), RGB(255, 192, 192));
  // BM_CLICK toggles the check back and, like a mouse click, sends BN_CLICKED.
  SendMessageW(h, BM_CLICK, 0, 0);
  EXPECT_FALSE(b->IsChecked());
  // Three clicks give three BN_CLICKED notifications, each carrying id 1102.
  EXPECT_EQ(gHeard, (std::vector<std::pair<UINT, WPARAM>>(3, {WM_COMMAND, MAKEWPARAM(1102, BN_CLICKED)})));
  // Setting the state tells nobody; the text is the window's.
  b->SetCheck(TRUE);
  EXPECT_EQ(gHeard.size(), 3u);
  b->SetText(L"ERASE");
  wchar_t text[8];
  GetWindowTextW(h, text, 8);
  EXPECT_STREQ(text, L"ERASE");
  ReleaseICustButton(b);
  EXPECT_EQ(htc::LiveControlInterfaces(), 0);
  EXPECT_EQ(GetICustButton(parent_), nullptr);  // no custom button
  // A custom button window has no swatch interface.
  EXPECT_EQ(GetIColorSwatch(h), nullptr);
}

TEST_F(HostControls, ColourSwatchesShowTheirColourAndTellTheParent) {
  HWND h = Make(L"ColorSwatch", L"", 4030);
  IColorSwatch* s = GetIColorSwatch(h, AColor(0.5f, 0.25f, 1.0f, 0.5f), L"Stem");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetTitle(), L"Stem");
  // 0.5 * 255 = 127.5 rounds to 128, and 0.25 * 255 = 63.75 rounds to 64.
  EXPECT_EQ(s->GetColor(), RGB(128, 64, 255));
  EXPECT_FLOAT_EQ(s->GetAColor().a, 0.5f);
  // Pumps pending messages so the swatch paints before its pixel is read.
  wtc::Pump();
  EXPECT_EQ(wtc::ClientPixel(h, 10, 10), RGB(128, 64, 255));
  EXPECT_TRUE(gHeard.empty());
  s->SetAColor(AColor(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()), TRUE);
  EXPECT_EQ(s->GetColor(), RGB(255, 0, 0));  // channels clamped, NaN as 0
  // The notification's wParam carries the swatch id 4030 in its low word and 1 in its high word.
  EXPECT_EQ(gHeard, (std::vector<std::pair<UINT, WPARAM>>{{CC_COLOR_CHANGE, MAKEWPARAM(4030, 1)}}));
  // SetColor returns the previous colour, and green 255 reads back as g = 1.0.
  EXPECT_EQ(s->SetColor(RGB(0, 255, 0)), RGB(255, 0, 0));
  EXPECT_FLOAT_EQ(s->GetAColor().g, 1.0f);
  htc::PickSwatchColour(h, AColor(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(wtc::ClientPixel(h, 10, 10), RGB(0, 0, 255));
  // One notification came from SetAColor with notify set and one from the pick; SetColor sent
  // none.
  EXPECT_EQ(gHeard.size(), 2u);
  ReleaseIColorSwatch(s);
  EXPECT_EQ(htc::LiveControlInterfaces(), 0);
}

TEST_F(HostControls, SpinnersKeepTheirValueInLimitsAndTakeTypedNumbersAndClicks) {
  HWND edit = Make(L"EDIT", L"", 7112);
  HWND h = CreateWindowExW(0, L"SPINNER", L"", WS_CHILD | WS_VISIBLE, 100, 10, 12, 20, parent_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(7113)), kInstance, nullptr);
  ISpinnerControl* s = GetISpinner(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetISpinner(edit), nullptr);
  s->LinkToEdit(edit, EDITTYPE_FLOAT);
  s->SetLimits(0.01f, 64.0f, FALSE);
  s->SetScale(0.05f);
  // 100 is above the 64 limit and is clamped. A float-linked field shows three decimals.
  s->SetValue(100.0f, FALSE);
  EXPECT_FLOAT_EQ(s->GetFVal(), 64.0f);
  EXPECT_EQ(wtc::ItemText(parent_, 7112), L"64.000");
  const htc::SpinnerInfo info = htc::SpinnerSettings(h);
  EXPECT_TRUE(info.valid);
  // The float 0.01f promoted to double, not the double 0.01.
  EXPECT_DOUBLE_EQ(info.minimum, 0.01f);
  EXPECT_DOUBLE_EQ(info.scale, 0.05f);
  EXPECT_EQ(info.edit, edit);
  auto spun = [] {
    return std::count_if(gHeard.begin(), gHeard.end(), [](const auto& m) { return m.first == CC_SPINNER_CHANGE; });
  };
  EXPECT_EQ(spun(), 0);  // setting without notify tells nobody

  // Typed numbers are taken when the field is left, within the limits; anything
  // else puts the value back unheard.
  wtc::TypeText(parent_, 7112, L"2.5");
  EXPECT_FLOAT_EQ(s->GetFVal(), 2.5f);
  EXPECT_FLOAT_EQ(gSpunTo, 2.5f);
  wtc::TypeText(parent_, 7112, L"-7");
  // -7 is clamped to the 0.01 minimum, and the field is rewritten to show it.
  EXPECT_FLOAT_EQ(s->GetFVal(), 0.01f);
  EXPECT_EQ(wtc::ItemText(parent_, 7112), L"0.010");
  gHeard.clear();
  // Neither "lots" nor "nan" parses as a usable number; the old value and text stay and no one is
  // notified.
  wtc::TypeText(parent_, 7112, L"lots");
  EXPECT_EQ(wtc::ItemText(parent_, 7112), L"0.010");
  wtc::TypeText(parent_, 7112, L"nan");
  EXPECT_FLOAT_EQ(s->GetFVal(), 0.01f);
  EXPECT_EQ(spun(), 0);

  // An integer spinner rounds; the upper arrow steps up by the scale, the lower down.
  s->LinkToEdit(edit, EDITTYPE_INT);
  s->SetLimits(1, 4096, TRUE);
  s->SetScale(1.0f);
  // In integer mode 2.5 is stored as 3.
  s->SetValue(2.5f, FALSE);
  EXPECT_EQ(s->GetIVal(), 3);
  EXPECT_EQ(wtc::ItemText(parent_, 7112), L"3");
  gHeard.clear();
  // (4, 2) is in the upper half of the 20-pixel-tall spinner, the up arrow; (4, 17) is in the
  // lower half.
  POINT p = wtc::ScreenPoint(h, 4, 2);
  wtc::MousePress(p.x, p.y);
  wtc::MouseRelease(p.x, p.y);
  EXPECT_EQ(s->GetIVal(), 4);
  p = wtc::ScreenPoint(h, 4, 17);
  wtc::MousePress(p.x, p.y);
  wtc::MouseRelease(p.x, p.y);
  wtc::MousePress(p.x, p.y);
  wtc::MouseRelease(p.x, p.y);
  // Two down clicks of scale 1 take 4 to 2.
  EXPECT_EQ(s->GetIVal(), 2);
  // Each of the three clicks notifies with id 7113 and TRUE in the high word.
  EXPECT_EQ(std::count(gHeard.begin(), gHeard.end(), std::pair<UINT, WPARAM>{CC_SPINNER_CHANGE, MAKEWPARAM(7113, TRUE)}),
            3);

  // The field outlives the spinner as a plain field again.
  DestroyWindow(h);
  // With the spinner destroyed, the field keeps what is typed, with no clamping or reformatting.
  wtc::TypeText(parent_, 7112, L"9");
  EXPECT_EQ(wtc::ItemText(parent_, 7112), L"9");
  // The interface can still be released after its window is gone, and the live count drops to 0.
  ReleaseISpinner(s);
  EXPECT_EQ(htc::LiveControlInterfaces(), 0);
}

TEST_F(HostControls, TheApplicationFontIsMadeOnce) {
  HFONT font = GetCOREInterface()->GetAppHFont();
  ASSERT_NE(font, nullptr);
  htc::ResetScene();
  // Resetting the scene does not replace the application font.
  EXPECT_EQ(GetCOREInterface()->GetAppHFont(), font);
}
