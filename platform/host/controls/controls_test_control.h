// Test controls of the host's custom controls. Never included by plug-in code.
#pragma once

#include "platform/host/controls/spinner.h"
#include "platform/host/maths/color.h"
#include "platform/win/win_types.h"

namespace simhost::testcontrol {

// The user picks a colour for the swatch in the host's colour picker: the
// swatch takes it and its parent hears CC_COLOR_CHANGE. Ends with a pump.
void PickSwatchColour(HWND swatch, const AColor& colour);
// What a spinner holds; valid is false for a window that is no spinner.
struct SpinnerInfo {
  bool valid = false;
  double value = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  double scale = 0.0;
  EditSpinnerType type = EDITTYPE_FLOAT;
  HWND edit = nullptr;  // the linked field
};
SpinnerInfo SpinnerSettings(HWND spinner);
// Interfaces of custom controls got and not yet released.
int LiveControlInterfaces();

}  // namespace simhost::testcontrol
