/*
 * Value rules the slider and the spinner share. SnapAndClamp keeps a value inside the range,
 * ParseSpinnerText reads typed text and tolerates half-typed input, and NotifyControlParent sends
 * the WM_COMMAND both controls report through.
 */
#include "plants/controls/control_values.h"

#include "platform/win/win_dialog.h"

#include <cfloat>
#include <cmath>
#include <cwchar>

float SnapAndClamp(float value, bool isInt, float min, float max) {
  if (std::isnan(value)) return min;
  // For example, with isInt, 2.5 rounds to 3 and -2.5 to -3; 12.4 with a max of 10 rounds to 12
  // and is then clamped to 10.
  if (isInt) value = std::round(value);
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

bool ParseSpinnerText(const wchar_t* text, float& value) {
  while (*text == L' ') ++text;
  if (*text == L'\0' || std::wcscmp(text, L"+") == 0 || std::wcscmp(text, L"-") == 0 || std::wcscmp(text, L".") == 0)
    return false;
  wchar_t* end = nullptr;
  const double v = std::wcstod(text, &end);
  // Beyond float's range the number would be infinite as a float.
  const bool finite = std::isfinite(v) && std::fabs(v) <= double{FLT_MAX};
  // "3x" reads as 3, because wcstod stops at x. "abc" reads nothing and gives 0, and "1e40"
  // overflows float and also gives 0.
  value = (end != text && finite) ? static_cast<float>(v) : 0.0f;
  return true;
}

void NotifyControlParent(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}
