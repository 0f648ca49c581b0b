/*
 * Turns the host's metres-per-unit scale into scene units per metre, so a 0.01 scale (centimetres)
 * gives 100.
 */
#include "plants/system_units.h"

#include "platform/host/core/units.h"

#include <cmath>

float SystemUnitsPerMetre() {
  const double metresPerUnit = GetSystemUnitScale(UNITS_METERS);
  if (!std::isfinite(metresPerUnit) || !(metresPerUnit > 0.0)) return 1.0f;
  const auto upm = static_cast<float>(1.0 / metresPerUnit);
  return (std::isfinite(upm) && upm > 0.0f) ? upm : 1.0f;
}
