// The host's spinner: windows of the global class "SPINNER", a pair of arrows
// that steps a float or integer value by its scale within its limits and shows
// it in a linked edit field. A click on the upper or lower arrow steps the value
// up or down; a number typed into the linked field is taken when the field loses
// the focus or hears Enter (anything else puts the value back). Either way the
// parent hears CC_SPINNER_CHANGE: wParam holds the spinner's id in the low word
// and, in the high word, TRUE while the arrows are held; lParam is an
// ISpinnerControl of the spinner that the parent must not release.
#pragma once

#include "platform/win/win_messages.h"
#include "platform/win/win_window.h"

inline constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;
inline constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 601;
inline constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 602;

// How a spinner's value shows in its linked field: float values with three
// decimals, integers whole.
enum EditSpinnerType : int { EDITTYPE_FLOAT = 0, EDITTYPE_INT = 1, EDITTYPE_UNIVERSE = 2 };

class ISpinnerControl {
public:
  HWND GetHwnd() const { return hwnd_; }
  float GetFVal();
  // Rounded to the nearest integer.
  int GetIVal();
  // Values are kept within the limits; with limitCurValue the current value is
  // brought within the new ones at once.
  void SetLimits(float minimum, float maximum, BOOL limitCurValue = TRUE);
  void SetLimits(int minimum, int maximum, BOOL limitCurValue = TRUE);
  // The step of one click on an arrow.
  void SetScale(float scale);
  // Within the limits (an integer spinner rounds; NaN takes the minimum); with
  // notify the parent hears CC_SPINNER_CHANGE.
  void SetValue(float value, int notify);
  void SetValue(int value, int notify);
  // The field shows the value from now on, in the given type, and typing into it
  // sets the value. A field linked to another spinner leaves that one.
  void LinkToEdit(HWND edit, EditSpinnerType type);

private:
  friend ISpinnerControl* NewSpinnerInterface(HWND window);
  explicit ISpinnerControl(HWND window) : hwnd_(window) {}
  HWND hwnd_;
};

// Null when the window is no spinner. Every interface got must be released.
ISpinnerControl* GetISpinner(HWND window);
void ReleaseISpinner(ISpinnerControl* spinner);
