// The host's system unit in metres as the lights and the camera read it.
#pragma once

#include "platform/host/core/units.h"

// Metres per system unit, or 1 when the host's answer is not above 1e-9.
inline float SystemMetresPerUnit() {
  const double s = GetSystemUnitScale(UNITS_METERS);
  return s > 1e-9 ? static_cast<float>(s) : 1.0f;
}
