// The pass kernel's per-pixel random numbers: three values from PCG output hashes of
// the pixel and the view's seed, and the additive sequences that give every pass
// (sample index n) a new sub-pixel offset, march jitter, shutter time and lens point.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"

#include <stdint.h>

namespace owgpu {

// Additive-sequence steps: the plastic-number pair for 2D points, the golden ratio for
// 1D, and its square for the shutter.
inline constexpr float kSequenceX = 0.7548777f;
inline constexpr float kSequenceY = 0.5698403f;
inline constexpr float kGolden = 0.618034f;
inline constexpr float kGoldenSquared = 0.381966f;

// The PCG output permutation of one state: the full 32-bit hash.
WH_HD inline uint32_t PcgHash(uint32_t v) {
    const uint32_t s = v * 747796405u + 2891336453u;
    const uint32_t w = ((s >> ((s >> 28u) + 4u)) ^ s) * 277803737u;
    return (w >> 22u) ^ w;
}

// The same permutation folded into 24 bits, for a float in [0, 1).
WH_HD inline uint32_t PcgHash24(uint32_t v) {
    const uint32_t s = v * 747796405u + 2891336453u;
    const uint32_t w = ((s >> ((s >> 28u) + 4u)) ^ s) * 277803737u;
    return (w >> 22u) ^ (w & 0xFFFFFFu);
}

WH_HD inline float Unit24(uint32_t h) { return static_cast<float>(h) * (1.0f / 16777216.0f); }

// The three fixed numbers of a pixel, each in [0, 1).
struct PixelRandom {
    float r1, r2, r3;
};

WH_HD inline PixelRandom MakePixelRandom(uint32_t seed, uint32_t x, uint32_t y) {
    PixelRandom r;
    r.r1 = Unit24(PcgHash24(PcgHash(PcgHash(seed) ^ y) ^ x));
    r.r2 = Unit24(PcgHash24(PcgHash(PcgHash(seed + 7u) ^ x) ^ y));
    r.r3 = Unit24(PcgHash24(PcgHash(PcgHash(seed + 13u) ^ (y + 57u)) ^ (x + 31u)));
    return r;
}

// frac(r + step x n): the n-th point of an additive sequence started at r.
WH_HD inline float Sequence(float r, float step, int32_t n) { return Frac(r + step * static_cast<float>(n)); }

// The sub-pixel offset of pass n: the pixel centre first, then jittered.
WH_HD inline float2 SubPixelOffset(const PixelRandom& r, int32_t n) {
    if (n == 0) return make_float2(0.5f, 0.5f);
    return make_float2(Sequence(r.r1, kSequenceX, n), Sequence(r.r2, kSequenceY, n));
}

// The march jitter of pass n, in [0, 1).
WH_HD inline float MarchJitter(const PixelRandom& r, int32_t n) { return Sequence(r.r3, kGolden, n); }

}  // namespace owgpu
