/*
 * Builds and runs the About rollout. When the page initialises, the dialog procedure fills the
 * version and engine lines and gives the product name its own font. It owner-draws the logo
 * control through PaintAboutLogo and opens the website or a mail link when one of the two buttons
 * is clicked. PaintAboutLogo loads the logo bitmap from the renderer module on every paint, places
 * it with FitLogo and frees it again. AboutDlgProc is the entry point handed to the host; it wraps
 * the message handler so that no exception leaves it.
 */
#include "renderer/setup/about_rollout.h"

#include "common/wide_format.h"
#include "engines/gpu/gpu_device.h"
#include "platform/win/system/win_system.h"
#include "platform/win/win_dialog.h"
#include "renderer/module_instance.h"
#include "renderer/setup/rollout_layout.h"
#include "renderer/version.h"

#include <algorithm>
#include <cstdint>

namespace {

// Painted over the whole logo area when the bitmap cannot be loaded or has no pixel bits.
constexpr COLORREF kPlainGround = RGB(26, 30, 40);
// Painted behind the fitted logo, so it shows in the bands FitLogo leaves around the image.
constexpr COLORREF kLogoGround = RGB(20, 24, 32);

// The product name's font: made once per process and never released, as the text
// may be drawn with it any time the page shows.
HFONT ProductFont() {
  static const HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"Segoe UI");
  return font;
}

// The brush is created per call and deleted right after FillRect, so no GDI object outlives the
// fill.
void Fill(HDC dc, const RECT& area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Hands target to the shell's "open" verb, so a web address goes to the default browser and a
// mailto link to the default mail client; the result is not checked.
void Open(HWND hwnd, const std::wstring& target) {
  ShellExecuteW(hwnd, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::wstring SupportMailLink() {
  // The subject is the product name, its spaces escaped for the mail link.
  std::wstring subject;
  // Spaces become %20 and every other character is copied as it is, so "A B" yields "A%20B".
  for (const wchar_t* p = kRendererProductName; *p; ++p) {
    if (*p == L' ')
      subject += L"%20";
    else
      subject.push_back(*p);
  }
  return std::wstring(L"mailto:") + kMakerSupportAddress + L"?subject=" + subject;
}

INT_PTR Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Returning TRUE from WM_INITDIALOG lets the dialog manager set the default focus.
      SetDlgItemTextW(hwnd, IDC_ABOUT_VERSION, AboutVersionLine().c_str());
      SetDlgItemTextW(hwnd, IDC_ABOUT_ENGINE, AboutEngineLine().c_str());
      SendMessageW(GetDlgItem(hwnd, IDC_ABOUT_PRODUCT), WM_SETFONT, reinterpret_cast<WPARAM>(ProductFont()), TRUE);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Draw-item messages for other controls, or without a structure, return FALSE and get
      // default processing.
      if (!item || item->CtlID != IDC_ABOUT_LOGO) return FALSE;
      PaintAboutLogo(item->hDC, item->rcItem);
      return TRUE;
    }
    case WM_COMMAND:
      // Only button clicks act; other notifications and unknown button ids return FALSE.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      if (LOWORD(wParam) == IDC_ABOUT_WEBSITE) {
        Open(hwnd, kMakerWebsite);
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_ABOUT_EMAIL) {
        Open(hwnd, SupportMailLink());
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

RECT FitLogo(const RECT& area, int bitmapWidth, int bitmapHeight) {
  // 64-bit arithmetic keeps an area side times a bitmap side from overflowing before the division.
  const std::int64_t areaW = area.right - area.left;
  const std::int64_t areaH = area.bottom - area.top;
  const std::int64_t bw = std::max(bitmapWidth, 0);
  const std::int64_t bh = std::max(bitmapHeight, 0);
  std::int64_t w = areaW;
  // Width first: the logo spans the area's width and its height follows the bitmap's aspect. For a
  // 400x100 bitmap in a 200x52 area, h = 200*100/400 = 50, which fits, so the result is 200x50,
  // one unit down from the top.
  std::int64_t h = areaW * bh / (bw < 2 ? 1 : bw);
  // Too tall: the height is capped and the width is recomputed. A 100x100 bitmap in the same area
  // gives h = 200, so h becomes 52, w becomes 52, and the left edge moves in by (200 - 52) / 2 =
  // 74.
  if (h > areaH) {
    h = areaH;
    w = areaH * bw / (bh < 2 ? 1 : bh);
  }
  RECT r;
  r.left = static_cast<LONG>(area.left + (areaW - w) / 2);
  r.top = static_cast<LONG>(area.top + (areaH - h) / 2);
  r.right = static_cast<LONG>(r.left + w);
  r.bottom = static_cast<LONG>(r.top + h);
  return r;
}

void PaintAboutLogo(HDC dc, const RECT& area) {
  HANDLE bitmap = LoadImageW(RendererModuleInstance(), MAKEINTRESOURCEW(kAboutLogoBitmap), IMAGE_BITMAP, 0, 0,
                             LR_CREATEDIBSECTION);
  DIBSECTION section;
  // With LR_CREATEDIBSECTION, GetObjectW fills the whole DIBSECTION. A shorter answer or null bits
  // means there are no pixels to stretch, so the plain ground is painted instead.
  if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) {
    if (bitmap) DeleteObject(static_cast<HGDIOBJ>(bitmap));
    Fill(dc, area, kPlainGround);
    return;
  }
  Fill(dc, area, kLogoGround);
  const RECT fit = FitLogo(area, section.dsBm.bmWidth, section.dsBm.bmHeight);
  BITMAPINFO info{};
  // Only the header is copied into the BITMAPINFO; StretchDIBits takes the source format from it.
  info.bmiHeader = section.dsBmih;
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE stretching needs the brush origin reset after the mode is set, or the dither pattern
  // can be misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, 0, 0, section.dsBm.bmWidth,
                section.dsBm.bmHeight, section.dsBm.bmBits, &info, DIB_RGB_COLORS, SRCCOPY);
  // The bitmap is freed after each paint; the next WM_DRAWITEM loads it again.
  DeleteObject(static_cast<HGDIOBJ>(bitmap));
}

std::wstring AboutVersionLine() {
  // The build date parts are zero-padded, so month 3 and day 5 print as 03 and 05.
  return wh::FormatWide(96, L"Version %ls    -    build %04d-%02d-%02d", kRendererVersion, kRendererBuildYear,
                        kRendererBuildMonth, kRendererBuildDay);
}

std::wstring AboutEngineLine() {
  char name[128] = {};
  // When QueryGpuDevice reports no device, the fixed CPU line is returned and the name buffer is
  // not read.
  if (!owgpu::QueryGpuDevice(name, sizeof name)) return L"Engine: CPU (no CUDA card found)";
  return wh::FormatWide(160, L"Engine: GPU - %ls", wh::Widen(name).c_str());
}

INT_PTR AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return Handle(hwnd, msg, wParam, lParam);
  } catch (...) {
    return FALSE;  // nothing of ours may reach the host's message loop
  }
}
