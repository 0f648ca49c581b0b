#include "aging/engine/value_noise.h"

#include "aging/engine/lattice_hash.h"
#include "common/hash.h"

namespace wh {
namespace {

struct Axis {
    uint32_t cell;  // the floor, as the bits of a 32-bit int
    double weight;  // smoothstep of the fraction
};

Axis SplitAxis(float v) {
    const int32_t cell = FloorToCell(v);
    // Outside the int range the fraction means nothing: take the corner itself. (The
    // one float whose floor really is the lowest int is that int, fraction 0 too.)
    const double f = cell == kOutsideCell ? 0.0 : static_cast<double>(v) - static_cast<double>(cell);
    return {static_cast<uint32_t>(cell), f * f * (3.0 - 2.0 * f)};
}

double Corner(uint32_t i, uint32_t j, uint32_t k, uint32_t seed) {
    return Unit01(Lowbias32(LatticeHash(i, j, k) ^ seed));
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

float ValueNoise3(float x, float y, float z, uint32_t seed) {
    const Axis ax = SplitAxis(x), ay = SplitAxis(y), az = SplitAxis(z);
    const uint32_t i = ax.cell, j = ay.cell, k = az.cell;
    // Blended in double: every step stays within its corners, so the result stays below 1.
    auto plane = [&](uint32_t kk) {
        const double y0 = Lerp(Corner(i, j, kk, seed), Corner(i + 1, j, kk, seed), ax.weight);
        const double y1 = Lerp(Corner(i, j + 1, kk, seed), Corner(i + 1, j + 1, kk, seed), ax.weight);
        return Lerp(y0, y1, ay.weight);
    };
    return static_cast<float>(Lerp(plane(k), plane(k + 1), az.weight));
}

}  // namespace wh
