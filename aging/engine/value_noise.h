// Smooth 3D value noise on the integer lattice, in [0, 1).
#pragma once

#include <cstdint>

namespace wh {

// Trilinear blend, with smoothstep weights, of the hashed values of the eight lattice
// corners around (x, y, z); exact corner values at integer points. A coordinate whose
// floor lies outside the int range (NaN included) sits on the corner kOutsideCell.
float ValueNoise3(float x, float y, float z, uint32_t seed);

}  // namespace wh
