// Values of the slider and the spinner: snapping, clamping, typed text, and
// the notifications they send their parents (high word of WM_COMMAND's
// wParam; the low word is the control's id, lParam its window).
#pragma once

#include "platform/win/win_types.h"

inline constexpr WORD kSpinnerValueChanged = 0x7A01;
inline constexpr WORD kSpinnerEditDone = 0x7A02;
inline constexpr WORD kSliderValueChanged = 0x7B01;
inline constexpr WORD kSliderEditDone = 0x7B02;

// Rounds to a whole number when isInt (halves away from zero), then clamps.
// NaN would pass the clamp's comparisons and becomes the minimum.
float SnapAndClamp(float value, bool isInt, float min, float max);
// A spinner's text as a number: false while it is empty or only "+", "-" or
// "." (typing in progress); text that does not parse, or parses to a
// non-finite number, gives 0.
bool ParseSpinnerText(const wchar_t* text, float& value);
// Sends WM_COMMAND with code to the control's parent.
void NotifyControlParent(HWND control, WORD code);
