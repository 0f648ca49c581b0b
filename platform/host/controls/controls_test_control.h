// Test controls of the host's custom controls. Never included by plug-in code.
#pragma once

#include "platform/host/maths/color.h"
#include "platform/win/win_types.h"

namespace simhost::testcontrol {

// The user picks a colour for the swatch in the host's colour picker: the
// swatch takes it and its parent hears CC_COLOR_CHANGE. Ends with a pump.
void PickSwatchColour(HWND swatch, const AColor& colour);
// Interfaces of custom controls got and not yet released.
int LiveControlInterfaces();

}  // namespace simhost::testcontrol
