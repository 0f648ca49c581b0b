// Integer lattice cells and their hashes, shared by the noise, the pane fates and the
// tower choice.
#pragma once

#include <cmath>
#include <cstdint>

namespace wh {

// Multipliers that mix lattice coordinates, as 32-bit products with wrap-around.
inline constexpr uint32_t kLatticeX = 0x8DA6B343u;
inline constexpr uint32_t kLatticeY = 0xD8163841u;
inline constexpr uint32_t kLatticeZ = 0xCB1AB31Fu;

inline constexpr int32_t kOutsideCell = INT32_MIN;

// floor(v) as a 32-bit int; a floor outside the int range, and NaN, give kOutsideCell,
// so that wild coordinates land in one cell instead of being undefined.
inline int32_t FloorToCell(double v) {
    const double f = std::floor(v);
    if (!(f >= -2147483648.0 && f <= 2147483647.0)) return kOutsideCell;
    return static_cast<int32_t>(f);
}

// i * X XOR j * Y XOR k * Z over 32 bits (cells of FloorToCell pass as their bits).
constexpr uint32_t LatticeHash(uint32_t i, uint32_t j, uint32_t k) {
    return (i * kLatticeX) ^ (j * kLatticeY) ^ (k * kLatticeZ);
}

}  // namespace wh
