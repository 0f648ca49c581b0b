// The About rollout: the logo, the product name in its own font, the version and
// engine lines, the maker's contact lines and links.
#pragma once

#include "platform/win/gdi/win_gdi.h"

#include <string>

inline constexpr int kAboutLogoBitmap = 7030;

// Where a bitmap of bitmapWidth x bitmapHeight goes in area: as wide as the area with
// its aspect kept, or, when that is taller than the area, as high as it; centred.
// A bitmap side below 2 divides as 1.
RECT FitLogo(const RECT& area, int bitmapWidth, int bitmapHeight);

// Fills area with the logo bitmap fitted (half-tone stretching) over a dark ground,
// or with the plain ground colour when the module carries no logo.
void PaintAboutLogo(HDC dc, const RECT& area);

// "Version 0.2.0    -    build 2026-10-07", and the engine line.
std::wstring AboutVersionLine();
std::wstring AboutEngineLine();

INT_PTR AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
