// Hashed lattice value noise, Worley noise, their fractal sums and the curl warp of
// the cloud model. Host and device run these same functions, so every integer step
// is unsigned 32-bit with wrap-around and every float step is single precision.
// Seeds are taken as unsigned: derived seeds (seed + 131 i, seed x 7919 + 3) wrap
// instead of overflowing a signed int.
#pragma once

#include <stdint.h>

#include "engines/cloud/cloud_math.h"

namespace olcloud {

WH_HD inline uint32_t Rotl32(uint32_t h, int n) { return (h << n) | (h >> (32 - n)); }

// The 32-bit lattice hash H32(i, j, k, seed).
WH_HD inline uint32_t LatticeHash(uint32_t i, uint32_t j, uint32_t k, uint32_t seed) {
    uint32_t h = (seed + 0x9E3779B9u) ^ (i * 0x27D4EB2Du);
    h = Rotl32(h, 13) * 0x85EBCA6Bu;
    h = Rotl32(h ^ (j * 0x165667B1u), 11) * 0xC2B2AE35u;
    h = Rotl32(h ^ (k * 0x1B873593u), 7) * 0x27D4EB2Du;
    return h;
}

// U(i, j, k, seed): the lattice hash as a float in 0..1 (both ends reachable).
WH_HD inline float LatticeUnit(uint32_t i, uint32_t j, uint32_t k, uint32_t seed) {
    const uint32_t h = LatticeHash(i, j, k, seed);
    return static_cast<float>((h ^ (h >> 15)) & 0xFFFFFFu) / 16777215.0f;
}

WH_HD inline float LerpF(float a, float b, float t) { return a + (b - a) * t; }

// Trilinear blend of the corner values of the unit cell holding the point, with
// smoothstep weights; 0..1.
WH_HD inline float LatticeValueNoise(float x, float y, float z, uint32_t seed) {
    const float flx = floorf(x), fly = floorf(y), flz = floorf(z);
    const uint32_t ix = static_cast<uint32_t>(LatticeIndex(flx));
    const uint32_t iy = static_cast<uint32_t>(LatticeIndex(fly));
    const uint32_t iz = static_cast<uint32_t>(LatticeIndex(flz));
    const float wx = Smooth(x - flx), wy = Smooth(y - fly), wz = Smooth(z - flz);
    const float c000 = LatticeUnit(ix, iy, iz, seed);
    const float c100 = LatticeUnit(ix + 1u, iy, iz, seed);
    const float c010 = LatticeUnit(ix, iy + 1u, iz, seed);
    const float c110 = LatticeUnit(ix + 1u, iy + 1u, iz, seed);
    const float c001 = LatticeUnit(ix, iy, iz + 1u, seed);
    const float c101 = LatticeUnit(ix + 1u, iy, iz + 1u, seed);
    const float c011 = LatticeUnit(ix, iy + 1u, iz + 1u, seed);
    const float c111 = LatticeUnit(ix + 1u, iy + 1u, iz + 1u, seed);
    const float x00 = LerpF(c000, c100, wx), x10 = LerpF(c010, c110, wx);
    const float x01 = LerpF(c001, c101, wx), x11 = LerpF(c011, c111, wx);
    return LerpF(LerpF(x00, x10, wy), LerpF(x01, x11, wy), wz);
}

// Shared body of the fractal sums: `whole` full octaves, then one more at `fraction`
// of its amplitude; contrast 1.7 about 0.5, clamped.
WH_HD inline float FbmSum(float x, float y, float z, int whole, float fraction, uint32_t seed) {
    float sum = 0.0f, norm = 0.0f, amp = 0.5f, freq = 1.0f;
    int i = 0;
    for (; i < whole; ++i) {
        sum += amp * LatticeValueNoise(x * freq, y * freq, z * freq, seed + 131u * static_cast<uint32_t>(i));
        norm += amp;
        amp *= 0.5f;
        freq *= 2.02f;
    }
    if (fraction > 0.0f) {
        const float a = amp * fraction;
        sum += a * LatticeValueNoise(x * freq, y * freq, z * freq, seed + 131u * static_cast<uint32_t>(i));
        norm += a;
    }
    const float r = sum / norm;
    return Clamp01F((r - 0.5f) * 1.7f + 0.5f);
}

// Value-noise fBm with 1..8 whole octaves (0 or less counts as 1).
WH_HD inline float FbmNorm(float x, float y, float z, int octaves, uint32_t seed) {
    const int n = octaves <= 0 ? 1 : (octaves > 8 ? 8 : octaves);
    return FbmSum(x, y, z, n, 0.0f, seed);
}

// Value-noise fBm with fractional octaves, clamped to 1..8 (NaN counts as 1).
WH_HD inline float FbmNormF(float x, float y, float z, float octaves, uint32_t seed) {
    const float o = octaves >= 1.0f ? (octaves <= 8.0f ? octaves : 8.0f) : 1.0f;
    const int n = static_cast<int>(o);
    return FbmSum(x, y, z, n, o - static_cast<float>(n), seed);
}

WH_HD inline float FbmNormF(const Float3& p, float octaves, uint32_t seed) {
    return FbmNormF(p.x, p.y, p.z, octaves, seed);
}

// Distance to the nearest jittered feature point (one per unit cell), scaled so that
// the farthest possible nearest point maps to about 1; 0..1.
WH_HD inline float WorleyF1(float x, float y, float z, uint32_t seed) {
    const float flx = floorf(x), fly = floorf(y), flz = floorf(z);
    const uint32_t cx = static_cast<uint32_t>(LatticeIndex(flx));
    const uint32_t cy = static_cast<uint32_t>(LatticeIndex(fly));
    const uint32_t cz = static_cast<uint32_t>(LatticeIndex(flz));
    const float fx = x - flx, fy = y - fly, fz = z - flz;
    float best = 4.0f;
    for (int dz = -1; dz <= 1; ++dz) {
        const float gz = dz < 0 ? fz : (dz > 0 ? 1.0f - fz : 0.0f);
        for (int dy = -1; dy <= 1; ++dy) {
            const float gy = dy < 0 ? fy : (dy > 0 ? 1.0f - fy : 0.0f);
            // The whole column along x lies farther than the best point so far.
            if (gy * gy + gz * gz >= best) continue;
            const uint32_t ky = cy + static_cast<uint32_t>(dy), kz = cz + static_cast<uint32_t>(dz);
            for (int dx = -1; dx <= 1; ++dx) {
                const uint32_t kx = cx + static_cast<uint32_t>(dx);
                const float px = static_cast<float>(dx) + LatticeUnit(kx, ky, kz, seed) - fx;
                const float py = static_cast<float>(dy) + LatticeUnit(kx, ky, kz, seed + 7919u) - fy;
                const float pz = static_cast<float>(dz) + LatticeUnit(kx, ky, kz, seed + 104729u) - fz;
                const float d2 = px * px + py * py + pz * pz;
                if (d2 < best) best = d2;
            }
        }
    }
    return Clamp01F(sqrtf(best) * 1.1547f);
}

// Three inverted Worley octaves with fixed weights; 0..1, high inside the cells.
WH_HD inline float WorleyFbm3(float x, float y, float z, uint32_t seed) {
    return 0.625f * (1.0f - WorleyF1(x, y, z, seed)) +
           0.25f * (1.0f - WorleyF1(2.03f * x, 2.03f * y, 2.03f * z, seed + 17u)) +
           0.125f * (1.0f - WorleyF1(4.07f * x, 4.07f * y, 4.07f * z, seed + 31u));
}

WH_HD inline float WorleyFbm3(const Float3& p, uint32_t seed) { return WorleyFbm3(p.x, p.y, p.z, seed); }

// Weighted mean of up to eight Worley octaves (not inverted), fractional octave count;
// 0 when no octave has weight.
WH_HD inline float WorleyFbm(float x, float y, float z, float octaves, uint32_t seed) {
    if (!(octaves >= 0.0f)) return 0.0f;
    const float o = octaves < 9.0f ? octaves : 9.0f;  // beyond 8 only the first 8 count
    const int n = static_cast<int>(o);
    const float fraction = o - static_cast<float>(n);
    float sum = 0.0f, norm = 0.0f, a = 1.0f, freq = 1.0f;
    for (int i = 0; i <= n && i <= 7; ++i) {
        const float w = i == n ? a * fraction : a;
        if (w <= 0.0f) break;
        sum += w * WorleyF1(x * freq, y * freq, z * freq, seed + 97u * static_cast<uint32_t>(i));
        norm += w;
        a *= 0.55f;
        freq *= 2.03f;
    }
    return norm > 0.0f ? sum / norm : 0.0f;
}

// Curl-like warp vector from central differences of three value-noise fields.
WH_HD inline Float3 CurlWarp(float x, float y, float z, uint32_t seed) {
    const float e = 0.35f;
    const float dz = LatticeValueNoise(x, y, z + e, seed + 29u) - LatticeValueNoise(x, y, z - e, seed + 29u);
    const float dy = LatticeValueNoise(x, y + e, z, seed + 17u) - LatticeValueNoise(x, y - e, z, seed + 17u);
    const float dx = LatticeValueNoise(x + e, y, z, seed + 43u) - LatticeValueNoise(x - e, y, z, seed + 43u);
    return Float3{dy - dz, dz - dx, dx - dy};
}

WH_HD inline Float3 CurlWarp(const Float3& p, uint32_t seed) { return CurlWarp(p.x, p.y, p.z, seed); }

}  // namespace olcloud
