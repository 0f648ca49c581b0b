// GDI: pixels of each primitive and of text, images, objects and their
// counts, the log, and painting with its erase.
#include "platform/win/gdi/win_gdi.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_window.h"
#include "tests/platform/win/picture_png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wtc = simwin::testcontrol;

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xA200));
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

int gErases = 0;

LRESULT CanvasProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) ++gErases;
  return DefWindowProcW(h, m, w, l);
}

class WinGdi : public ::testing::Test {
protected:
  void SetUp() override {
    wtc::ResetWindows();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = CanvasProc;
    wc.hInstance = kInstance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = L"Canvas";
    RegisterClassExW(&wc);
    canvas_ = CreateWindowExW(0, L"Canvas", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, kInstance,
                              nullptr);
    gErases = 0;
    wtc::Pump();  // erased white by the class brush
    dc_ = GetDC(canvas_);
  }
  void TearDown() override {
    ReleaseDC(canvas_, dc_);
    wtc::ResetWindows();
  }
  COLORREF At(int x, int y) const { return wtc::ClientPixel(canvas_, x, y); }

  HWND canvas_ = nullptr;
  HDC dc_ = nullptr;
};

}  // namespace

TEST_F(WinGdi, PaintingErasesWithTheClassBrushOnlyWhenAsked) {
  EXPECT_EQ(gErases, 1);
  EXPECT_EQ(At(0, 0), kWhite);
  InvalidateRect(canvas_, nullptr, FALSE);
  wtc::Pump();
  EXPECT_EQ(gErases, 1);
  InvalidateRect(canvas_, nullptr, TRUE);
  wtc::Pump();
  EXPECT_EQ(gErases, 2);
}

TEST_F(WinGdi, LinesLeaveOutTheirEndPixel) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(dc_, pen);
  MoveToEx(dc_, 2, 5, nullptr);
  LineTo(dc_, 10, 5);
  LineTo(dc_, 10, 9);
  EXPECT_EQ(At(2, 5), kRed);
  EXPECT_EQ(At(9, 5), kRed);
  EXPECT_EQ(At(10, 5), kRed);  // the second line's start
  EXPECT_EQ(At(10, 8), kRed);
  EXPECT_EQ(At(10, 9), kWhite);  // the last end pixel stays out
  EXPECT_EQ(At(1, 5), kWhite);
  // A diagonal line steps one pixel in each axis.
  MoveToEx(dc_, 20, 20, nullptr);
  LineTo(dc_, 24, 24);
  EXPECT_EQ(At(22, 22), kRed);
  EXPECT_EQ(At(24, 24), kWhite);
  SelectObject(dc_, old);
  DeleteObject(pen);
}

TEST_F(WinGdi, RectanglesOutlineWithThePenAndFillWithTheBrush) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(dc_, pen);
  SelectObject(dc_, brush);
  Rectangle(dc_, 2, 2, 8, 6);
  EXPECT_EQ(At(2, 2), kRed);
  EXPECT_EQ(At(7, 5), kRed);   // right and bottom edges are right - 1, bottom - 1
  EXPECT_EQ(At(8, 5), kWhite);
  EXPECT_EQ(At(4, 3), kBlue);

  // A null brush leaves the inside as it was.
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, 12, 2, 18, 6);
  EXPECT_EQ(At(12, 4), kRed);
  EXPECT_EQ(At(14, 3), kWhite);

  // A null pen fills one pixel less on the right and bottom.
  SelectObject(dc_, GetStockObject(NULL_PEN));
  SelectObject(dc_, brush);
  Rectangle(dc_, 22, 2, 28, 6);
  EXPECT_EQ(At(22, 2), kBlue);
  EXPECT_EQ(At(26, 4), kBlue);
  EXPECT_EQ(At(27, 4), kWhite);
  EXPECT_EQ(At(26, 5), kWhite);

  // FillRect covers left .. right - 1; a system colour index + 1 is a brush.
  RECT r{30, 10, 33, 12};
  FillRect(dc_, &r, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOWTEXT + 1)));
  EXPECT_EQ(At(32, 11), kBlack);
  EXPECT_EQ(At(33, 11), kWhite);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(WinGdi, PolygonsFillTheirInsideAndOutlineTheirEdges) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(dc_, pen);
  SelectObject(dc_, brush);
  // The spinner's up arrow at the centre (20, 15).
  const POINT tri[3] = {{20, 12}, {16, 17}, {24, 17}};
  Polygon(dc_, tri, 3);
  EXPECT_EQ(At(20, 15), kBlue);  // inside
  EXPECT_EQ(At(16, 17), kRed);   // a corner, on the outline
  EXPECT_EQ(At(20, 12), kRed);
  EXPECT_EQ(At(20, 17), kRed);   // the base edge
  EXPECT_EQ(At(15, 15), kWhite);
  EXPECT_EQ(At(20, 18), kWhite);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(WinGdi, TextDrawsTheLayersGlyphsWhereTheFormatPutsThem) {
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Test");
  SelectObject(dc_, font);
  SetTextColor(dc_, kRed);
  SetBkMode(dc_, TRANSPARENT);
  // "T": a full top row, then the middle column. The line is 13 pixels high,
  // the 7 glyph rows start 3 down.
  RECT r{0, 0, 40, 30};
  EXPECT_EQ(DrawTextW(dc_, L"T", -1, &r, DT_LEFT | DT_TOP | DT_NOPREFIX), 13);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(x, 3), kRed) << x;
  EXPECT_EQ(At(5, 3), kWhite);
  EXPECT_EQ(At(2, 9), kRed);
  EXPECT_EQ(At(1, 9), kWhite);
  // Centred on one line: "I" sits in the middle of a 40 x 30 rectangle.
  DrawTextW(dc_, L"I", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(At(17 + 2, 8 + 3 + 3), kRed);
  // A character outside printable ASCII is a box.
  RECT box{0, 16, 10, 29};
  DrawTextW(dc_, L"\u00e9", -1, &box, DT_LEFT);
  EXPECT_EQ(At(0, 19), kRed);
  EXPECT_EQ(At(4, 25), kRed);
  EXPECT_EQ(At(2, 22), kWhite);
  // The size of a text, lines broken at CR LF and "&" taken as a mnemonic.
  RECT calc{0, 0, 0, 0};
  EXPECT_EQ(DrawTextW(dc_, L"&ab\r\ncde", -1, &calc, DT_CALCRECT), 26);
  EXPECT_EQ(calc.right, 18);
  SIZE size;
  GetTextExtentPoint32W(dc_, L"abcd", 4, &size);
  EXPECT_EQ(size.cx, 24);
  EXPECT_EQ(size.cy, 13);
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  wintest::MaybeWritePicture(canvas_, "gdi_text");
}

TEST_F(WinGdi, StretchDIBitsReadsTopDownBgraAndImagesAreNotFound) {
  // 2 x 2: red, green / blue, white, as bytes blue, green, red, unused.
  const unsigned char bits[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  BITMAPINFO info;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc_, HALFTONE);
  EXPECT_EQ(StretchDIBits(dc_, 10, 10, 8, 8, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(At(11, 11), kRed);
  EXPECT_EQ(At(16, 11), RGB(0, 255, 0));
  EXPECT_EQ(At(11, 16), kBlue);
  EXPECT_EQ(At(17, 17), kWhite);
  EXPECT_EQ(At(18, 18), kWhite);  // outside the destination: the background
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(StretchDIBits(dc_, 0, 0, 2, 2, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(LoadImageW(kInstance, MAKEINTRESOURCEW(7030), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(WinGdi, ObjectsAndDeviceContextsAreCountedAndEveryCallLogged) {
  const int objects = wtc::LiveGdiObjectCount();
  const int dcs = wtc::LiveDcCount();
  wtc::ClearGdiLog();
  HBRUSH brush = CreateSolidBrush(RGB(48, 48, 52));
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  EXPECT_EQ(wtc::LiveGdiObjectCount(), objects + 2);
  HGDIOBJ old = SelectObject(dc_, brush);
  EXPECT_FALSE(DeleteObject(brush));  // still selected
  SelectObject(dc_, old);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));  // gone
  EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));  // stock objects stay
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(wtc::LiveGdiObjectCount(), objects);

  HDC second = GetDC(canvas_);
  EXPECT_EQ(wtc::LiveDcCount(), dcs + 1);
  EXPECT_EQ(ReleaseDC(canvas_, second), 1);
  EXPECT_EQ(wtc::LiveDcCount(), dcs);

  const std::vector<std::string>& log = wtc::GdiLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("CreateSolidBrush(48,48,52)", 0), 0u) << log[0];
  EXPECT_NE(log[2].find("SelectObject("), std::string::npos) << log[2];
  EXPECT_NE(log[2].find("brush#"), std::string::npos) << log[2];
}
