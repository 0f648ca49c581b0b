// Small single-precision helpers shared by the host and device cloud code.
// Everything here is float-only on purpose: a double constant slipping into the
// density model would make the host and the device disagree in the last bits.
#pragma once

#include <math.h>
#include <stdint.h>

#include "common/host_device.h"

namespace olcloud {

struct Float3 {
    float x, y, z;
};

WH_HD inline float MinF(float a, float b) { return a < b ? a : b; }
WH_HD inline float MaxF(float a, float b) { return a > b ? a : b; }
WH_HD inline float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
WH_HD inline float Clamp01F(float v) { return ClampF(v, 0.0f, 1.0f); }
WH_HD inline float AbsF(float v) { return v < 0.0f ? -v : v; }
WH_HD inline int32_t ClampI(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Smoothstep on 0..1 without clamping: t t (3 - 2 t).
WH_HD inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Smoothstep of a clamped argument, the most common form in the profiles.
WH_HD inline float SmoothK(float t) { return Smooth(Clamp01F(t)); }

WH_HD inline bool IsFiniteF(float v) { return v - v == 0.0f; }

// A floored float as a lattice index. The conversion saturates at the int32 range
// (as the device's conversion does) instead of being undefined; NaN gives 0.
WH_HD inline int32_t LatticeIndex(float flooredValue) {
    if (!(flooredValue == flooredValue)) return 0;
    if (flooredValue >= 2147483648.0f) return INT32_MAX;
    if (flooredValue <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(flooredValue);
}

}  // namespace olcloud
