// The About rollout: its texts and font, the logo's fit and fill, and its links.
#include "platform/host/render/render_setup_test_control.h"
#include "platform/win/system/win_system_test_control.h"
#include "platform/win/win_test_control.h"
#include "renderer/cloud_renderer.h"
#include "renderer/module_instance.h"
#include "renderer/setup/about_rollout.h"
#include "renderer/setup/rollout_layout.h"
#include "tests/renderer/setup/setup_fixture.h"

#include <vector>

namespace htc = simhost::testcontrol;
namespace wtc = simwin::testcontrol;

namespace {

using AboutTest = SetupTest;

// RECT has no operator==, so all four edges are compared.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// A setup is opened with a named device, the links are clicked, and the setup is closed. A second
// setup then opens with no device, which shows the CPU engine line and the same product font.
TEST_F(AboutTest, TextsFontAndLinks) {
  cpu::testcontrol::SetDeviceName("NVIDIA Test Card");
  OLCloudRenderer renderer;
  htc::RenderSetup setup(renderer);
  HWND about = setup.Page(kAboutDialog);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(wtc::ItemText(about, IDC_ABOUT_PRODUCT), L"OstluneWildhold Render");
  EXPECT_EQ(wtc::ItemText(about, IDC_ABOUT_VERSION), L"Version 0.2.0    -    build 2026-10-07");
  EXPECT_EQ(wtc::ItemText(about, IDC_ABOUT_ENGINE), L"Engine: GPU - NVIDIA Test Card");

  // The product name's font is made once and outlives the page.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(about, IDC_ABOUT_PRODUCT), WM_GETFONT, 0, 0));
  LOGFONTW lf;
  // GetObjectW returns the number of bytes it filled, so a full LOGFONTW shows that the handle is
  // a live font.
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  // A negative lfHeight asks for a character height of 20 units rather than a cell height. A
  // weight of 700 is bold.
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, L"Segoe UI");

  wtc::ClickButton(about, IDC_ABOUT_WEBSITE);
  wtc::ClickButton(about, IDC_ABOUT_EMAIL);
  // The recorded shell calls follow click order, so the website click is entry 0 and the mail
  // click is entry 1.
  const std::vector<wtc::ShellCall>& calls = wtc::ShellExecuteCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].verb, L"open");
  EXPECT_EQ(calls[0].file, L"https://ostluneworks.com");
  EXPECT_EQ(calls[1].verb, L"open");
  // The mail subject has its space written as %20.
  EXPECT_EQ(calls[1].file, L"mailto:support@ostluneworks.com?subject=OstluneWildhold%20Render");
  setup.Close();

  // With no device and the GPU engine reset, the second page must fall back to the CPU wording.
  cpu::testcontrol::SetDeviceCount(0);
  owgpu::testcontrol::Reset();
  htc::RenderSetup again(renderer);
  HWND second = again.Page(kAboutDialog);
  EXPECT_EQ(wtc::ItemText(second, IDC_ABOUT_ENGINE), L"Engine: CPU (no CUDA card found)");
  // The second page gets the identical font handle.
  EXPECT_EQ(SendMessageW(GetDlgItem(second, IDC_ABOUT_PRODUCT), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  // GetObjectW still succeeds after the first setup closed, so closing a page does not delete the
  // font.
  EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
}

// Worked numbers: 400x100 into 200x100 scales by width to 200x50, and centring gives a top of
// (100-50)/2 = 25. 100x400 would be too tall by width, so it scales by height to 25x100 with left
// (200-25)/2 = 87 and right 112. An empty area gives an empty rectangle.
TEST_F(AboutTest, TheLogoFitsTheAreaByWidthOrHeightCentred) {
  struct Case {
    RECT area;
    int width, height;
    RECT fit;
  };
  const Case cases[] = {
      {{0, 0, 200, 100}, 400, 100, {0, 25, 200, 75}},        // by width
      {{0, 0, 200, 100}, 100, 400, {87, 0, 112, 100}},       // too tall: by height
      {{10, 20, 210, 120}, 200, 100, {10, 20, 210, 120}},    // exactly the area, offset
      {{0, 0, 200, 100}, 1, 1, {50, 0, 150, 100}},           // sides below 2 divide as 1
      {{0, 0, 0, 0}, 400, 100, {0, 0, 0, 0}},                // an empty area
  };
  for (const Case& c : cases) {
    const RECT r = FitLogo(c.area, c.width, c.height);
    // On failure the stream prints the logo size and the rectangle that came back.
    EXPECT_TRUE(SameRect(r, c.fit)) << c.width << "x" << c.height << " gave " << r.left << "," << r.top << ","
                                    << r.right << "," << r.bottom;
  }
}

// Without a bitmap resource the whole client shows RGB(26,30,40). With one, the part outside the
// fitted rectangle shows the darker RGB(20,24,32) and the fitted part shows the bitmap.
TEST_F(AboutTest, TheLogoAreaShowsThePlainGroundOrTheBitmapOverTheDarkGround) {
  OLCloudRenderer renderer;
  {
    // This first setup closes at the end of the scope, before the bitmap resource is registered.
    htc::RenderSetup setup(renderer);
    HWND logo = GetDlgItem(setup.Page(kAboutDialog), IDC_ABOUT_LOGO);
    wtc::Pump();
    RECT rc;
    GetClientRect(logo, &rc);
    EXPECT_EQ(wtc::ClientPixel(logo, 1, 1), RGB(26, 30, 40));
    EXPECT_EQ(wtc::ClientPixel(logo, rc.right / 2, rc.bottom / 2), RGB(26, 30, 40));
  }
  // A logo four times as wide as high, in red: a band across the middle.
  wtc::RegisterBitmapResource(RendererModuleInstance(), kAboutLogoBitmap, 40, 10,
                              std::vector<COLORREF>(400, RGB(200, 10, 10)));
  // A new setup is opened after registration; its logo is painted with the 40x10 red bitmap, 400
  // pixels in all.
  htc::RenderSetup setup(renderer);
  HWND logo = GetDlgItem(setup.Page(kAboutDialog), IDC_ABOUT_LOGO);
  wtc::Pump();
  RECT rc;
  GetClientRect(logo, &rc);
  // The expected edges are worked out by FitLogo from the control's own client size, so the test
  // does not depend on the dialog's layout.
  const RECT fit = FitLogo(rc, 40, 10);
  // A top above 1 leaves a band of ground on row 0, so the check at y = 0 reads ground and not
  // bitmap.
  ASSERT_GT(fit.top, 1);
  EXPECT_EQ(wtc::ClientPixel(logo, rc.right / 2, 0), RGB(20, 24, 32));
  EXPECT_EQ(wtc::ClientPixel(logo, rc.right / 2, rc.bottom / 2), RGB(200, 10, 10));
  // fit.top is the first bitmap row, while fit.bottom is the first row below it: RECT's bottom
  // edge is exclusive.
  EXPECT_EQ(wtc::ClientPixel(logo, 0, fit.top), RGB(200, 10, 10));
  EXPECT_EQ(wtc::ClientPixel(logo, rc.right / 2, fit.bottom), RGB(20, 24, 32));
  // GDI objects are counted before a forced repaint; the same count afterwards shows the paint
  // released what it created.
  const int live = wtc::LiveGdiObjectCount();
  InvalidateRect(logo, nullptr, TRUE);
  wtc::Pump();
  EXPECT_EQ(wtc::LiveGdiObjectCount(), live);  // the loaded bitmap is freed after each paint
}
