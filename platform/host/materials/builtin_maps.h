// The host's procedural texture maps, created through the class directory
// (Interface::CreateInstance with TEXMAP_CLASS_ID).
//   Checker: parameters "color1", "color2" (colours), "map1", "map2" (maps over
//     them); a standard UV generator; tiling 1 gives 2 x 2 checks.
//   Noise: "color1", "color2", "size" (25 units), "map1", "map2"; a standard XYZ
//     generator; smooth value noise between the two colours.
//   Normal Bump: "normal_map" (the tangent-space normal map it wraps),
//     "mult_spin" (its strength), "bump_map", "bump_spin"; no generator.
#pragma once

#include "platform/host/core/class_id.h"

inline constexpr Class_ID CHECKER_CLASS_ID{0x0210, 0};
inline constexpr Class_ID NOISE_CLASS_ID{0x0220, 0};
inline constexpr Class_ID NORMAL_BUMP_CLASS_ID{0x0230, 0x0528};
