// The host's colour swatch: windows of the global class "ColorSwatch" that
// show a colour; the user picks another in the host's colour picker, and the
// parent hears CC_COLOR_CHANGE (wParam: the swatch's id in the low word, 1
// in the high word once the pick is final; lParam: the swatch window).
#pragma once

#include "platform/host/core/strings.h"
#include "platform/host/maths/color.h"
#include "platform/win/win_messages.h"
#include "platform/win/win_window.h"

inline constexpr UINT CC_COLOR_CHANGE = WM_USER + 603;

class IColorSwatch {
public:
  HWND GetHwnd() const { return hwnd_; }
  // Each answers the colour it replaced; with notify the parent hears
  // CC_COLOR_CHANGE.
  COLORREF SetColor(COLORREF colour, int notify = FALSE);
  AColor SetAColor(const AColor& colour, int notify = FALSE);
  COLORREF GetColor();
  AColor GetAColor();
  const MCHAR* GetTitle();

private:
  friend IColorSwatch* GetIColorSwatch(HWND window);
  explicit IColorSwatch(HWND window) : hwnd_(window) {}
  HWND hwnd_;
};

// Null when the window is no colour swatch. The forms with a colour and a
// title set both (the title names the picker the swatch opens). Every
// interface got must be released.
IColorSwatch* GetIColorSwatch(HWND window);
IColorSwatch* GetIColorSwatch(HWND window, COLORREF colour, const MCHAR* title);
IColorSwatch* GetIColorSwatch(HWND window, const AColor& colour, const MCHAR* title);
void ReleaseIColorSwatch(IColorSwatch* swatch);
