// The host's system unit in metres as the renderer reads it.
#pragma once

#include "platform/host/core/units.h"

#include <cmath>

// Metres per system unit, or 1 when the host's answer is not above 1e-9: the lights
// and the camera's lens.
inline float SystemMetresPerUnit() {
  const double s = GetSystemUnitScale(UNITS_METERS);
  return s > 1e-9 ? static_cast<float>(s) : 1.0f;
}

// Metres per system unit for the scene's geometry and the render camera, or 1 when
// the host's answer is not finite or not above 1e-12.
inline float SceneMetresPerUnit() {
  const double s = GetSystemUnitScale(UNITS_METERS);
  return std::isfinite(s) && s > 1e-12 ? static_cast<float>(s) : 1.0f;
}
