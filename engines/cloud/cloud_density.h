// The procedural cloud density model: one CloudParams and a point (metres, volume
// space, z up) give a density of 0 or more. The CPU grids, the GPU bake and the GPU
// passes all call these same functions, so nothing here may allocate, throw or use
// host-only state; the one cache (the coverage cache) is host-only and exact, and the
// device calls the coverage map directly instead. The shape field and the density map
// are read through a lookup policy (below), so kernels read textures on any backend.
#pragma once

#include <stdint.h>

#include "engines/cloud/cloud_math.h"
#include "engines/records/cloud_params.h"
#include "engines/cloud/noise.h"

#if !defined(__CUDA_ARCH__)
#include "engines/cloud/coverage_cache.h"
#endif

namespace olcloud {

struct CoveragePair {
    float coverage;  // multiplies the layer's coverage
    float height;    // multiplies the layer's thickness
};

// The coverage (weather) map at (x, y); (1, 1) when the map is switched off.
WH_HD inline CoveragePair CoverageMap(float x, float y, const CloudParams& p) {
    if (!(p.coverageStrength > 0.0f)) return CoveragePair{1.0f, 1.0f};
    const float scale = MaxF(p.coverageScale, 1.0f);
    const float u = (x - p.time * p.windX) / scale;
    const float v = (y - p.time * p.windY) / scale;
    const float g = FbmNorm(u, v, 0.37f, 2, static_cast<uint32_t>(p.seed) + 991u);
    const float k = FbmNorm(0.6f * u + 11.0f, 0.6f * v - 7.0f, 5.1f, 2, static_cast<uint32_t>(p.seed) + 1777u);
    const float w = Clamp01F(p.coverageStrength);
    return CoveragePair{(1.6f * g - 1.0f) * w + 1.0f, (k + 0.55f - 1.0f) * Clamp01F(p.heightVariation) * w + 1.0f};
}

// The largest height factor the coverage map can return for these params (k = 1).
WH_HD inline float CoverageHeightBound(const CloudParams& p) {
    if (!(p.coverageStrength > 0.0f)) return 1.0f;
    return (1.0f + 0.55f - 1.0f) * Clamp01F(p.heightVariation) * Clamp01F(p.coverageStrength) + 1.0f;
}

// Vertical profile of a cloud type over the normalised height h; 0..1.
WH_HD inline float HeightProfile(float h, int32_t cloudType) {
    const float a = Clamp01F(h), b = 1.0f - a;
    const float top = Smooth(MinF(4.0f * b, 1.0f));
    float r;
    switch (cloudType) {
        case 0: r = SmoothK(5.0f * a) * top; break;
        case 1: r = SmoothK(12.0f * a) * top; break;
        case 2: r = SmoothK(3.2f * b) * SmoothK(8.0f * a) * (1.0f - 0.25f * a); break;
        case 3: r = SmoothK(3.0f * b) * SmoothK(3.0f * (a - 0.35f)) * 0.8f; break;
        case 4: {
            const float t = SmoothK(8.0f * b);
            r = ((1.0f - SmoothK(7.0f * (a - 0.86f))) * SmoothK(3.6f * (a - 0.62f)) * 0.85f * (1.0f - t) + t) *
                SmoothK(26.0f * a);
            break;
        }
        case 5: r = Clamp01F(1.4f * b * b); break;
        case 6: r = SmoothK(6.0f * b) * SmoothK(6.0f * a); break;
        default: r = SmoothK(4.0f * a) * top; break;
    }
    return Clamp01F(r);
}

// Types whose clouds are built from cumulus cells.
WH_HD inline bool HasCumulusCells(int32_t cloudType) {
    return cloudType == 1 || cloudType == 2 || cloudType == 4 || cloudType == 6;
}

WH_HD inline float SmoothMin(float a, float b, float k) {
    const float t = MaxF(k - AbsF(a - b), 0.0f) / k;
    return MinF(a, b) - t * t * k / 4.0f;
}

struct Dir2 {
    float x, y;
};

WH_HD inline Dir2 Rotate2(Dir2 d, float c, float s) { return Dir2{d.x * c - d.y * s, d.x * s + d.y * c}; }

WH_HD inline Dir2 Normalize2(float x, float y) {
    const float len = sqrtf(x * x + y * y);
    return len > 1e-4f ? Dir2{x / len, y / len} : Dir2{1.0f, 0.0f};
}

WH_HD inline uint32_t LobeLcg(uint32_t v) { return v * 1664525u + 1013904223u; }

// The lobe random stream of one cell: five draws per lobe.
struct LobeStream {
    uint32_t state;

    WH_HD void Draw5(float r[5]) {
        uint32_t s = state;
        for (int n = 0; n < 5; ++n) {
            s = LobeLcg(s);
            r[n] = static_cast<float>(s >> 8) / 16777216.0f;
        }
        state = s;
    }
};

// Signed distance of the point (Y, V, Z) to one lobe in lobe units.
WH_HD inline float LobeDistance(float Y, float V, float Z, float cy, float cv, float cz, float radius) {
    const float a = Y - cy, b = V - cv, c = Z - cz;
    return sqrtf(a * a + b * b + c * c) - radius;
}

// Coverage factor at the centre of cumulus cell (cx, cy): from the host's per-thread
// cache, or computed directly on the device (the cache is exact, so both agree).
WH_HD inline float CellCoverage(int32_t cx, int32_t cy, const CloudParams& p, uint32_t key) {
#if defined(__CUDA_ARCH__)
    (void)key;
    const float g = MaxF(p.cellSize, 1.0f);
    return CoverageMap((static_cast<float>(cx) + 0.5f) * g, (static_cast<float>(cy) + 0.5f) * g, p).coverage;
#else
    return CoverageMapCached(cx, cy, p, key);
#endif
}

WH_HD inline uint32_t CellCoverageKey(const CloudParams& p) {
#if defined(__CUDA_ARCH__)
    (void)p;
    return 0u;
#else
    return CoverageCacheKey(p);
#endif
}

// Cumulus cells of the types 1, 2, 4 and 6: smooth-blended lobes in a 3 x 3
// neighbourhood of jittered cells; (x, y) already moved against the wind, h the
// normalised height, T the layer thickness of this column. 0..1.
WH_HD inline float CumulusCells(float x, float y, float h, const CloudParams& p, float coverageFactor, float T) {
    const int32_t type = p.cloudType;
    const bool anvilType = type == 4;
    float cellScale = 1.0f, lobeScale = 1.0f, D = 1.45f;
    if (type == 2) {
        cellScale = 1.25f; lobeScale = 1.6f; D = 2.1f;
    } else if (type == 4) {
        cellScale = 6.0f; lobeScale = 5.5f; D = 1.2f;
    } else if (type == 6) {
        cellScale = 0.42f; lobeScale = 0.37f; D = 1.7f;
    }
    const uint32_t seed = static_cast<uint32_t>(p.seed);
    const float E = MaxF(p.cellSize, 1.0f) * cellScale;
    const int32_t baseX = LatticeIndex(floorf(x / E));
    const int32_t baseY = LatticeIndex(floorf(y / E));
    const float P = MaxF(p.lobeSize, 1.0f) * lobeScale;
    const float F = MaxF(p.cellTop, 0.05f) * 0.8f + 0.45f;
    const float g = Clamp01F(h);
    const float A = anvilType ? SmoothK(1.4f * (F - g)) * 0.45f + 0.55f + SmoothK(2.6f * (g - 0.55f)) * p.anvil * 0.7f
                              : SmoothK(3.4f * (F - g));
    const float Tm = MaxF(T, 1.0f);
    const float thick = MaxF(p.thickness, 1.0f);
    const Dir2 wind = Normalize2(p.windX, p.windY);
    const float anvilFlare = 1.6f * p.anvil + 0.9f;
    const float coverageLimit = Clamp01F(4.0f * p.coverage);
    const bool useMap = p.coverageStrength > 0.0f;
    const uint32_t key = useMap ? CellCoverageKey(p) : 0u;
    const bool extents = p.extentX > 0.0f && p.extentY > 0.0f;
    const float extentMin = MinF(p.extentX, p.extentY);

    bool billowDone = false;
    float billowOffset = 0.0f;
    float largest = 0.0f;

    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            const uint32_t ucx = static_cast<uint32_t>(baseX) + static_cast<uint32_t>(ox);
            const uint32_t ucy = static_cast<uint32_t>(baseY) + static_cast<uint32_t>(oy);
            const int32_t cx = static_cast<int32_t>(ucx), cy = static_cast<int32_t>(ucy);
            const float fcx = static_cast<float>(cx), fcy = static_cast<float>(cy);

            // a. Cell values and presence.
            const uint32_t s11 = seed + 11u;
            const float u0 = LatticeUnit(ucx, ucy, 0u, s11), u1 = LatticeUnit(ucx, ucy, 1u, s11);
            const float O = LatticeUnit(ucx, ucy, 2u, s11) * 0.9f + 0.55f;
            const float u3 = LatticeUnit(ucx, ucy, 3u, s11);
            const float v = useMap ? CellCoverage(cx, cy, p, key) : coverageFactor;
            if (u3 > (Clamp01F(v) * 0.92f + 0.08f) * coverageLimit) continue;

            // b. Centre and radius.
            const float bx = (fcx + 0.5f + 0.8f * (u0 - 0.5f)) * E;
            const float by = (fcy + 0.5f + 0.8f * (u1 - 0.5f)) * E;
            const float Q = A * P * O;

            // c. Cells that would poke out of a bounded layer.
            if (extents) {
                const float r = O * P * (D + 0.35f);
                if (extentMin * 0.9f > r && (AbsF(bx) + r > p.extentX || AbsF(by) + r > p.extentY)) continue;
            }

            // d. Lean along the wind with height.
            float centreX = bx, centreY = by;
            if (p.lean != 0.0f) {
                const float typeFactor = anvilType ? 0.2f : 1.0f;
                centreX += p.lean * wind.x * thick * h * typeFactor;
                centreY += p.lean * wind.y * thick * h * typeFactor;
            }

            // e. Wobble.
            float t = Q;
            if (p.wobble > 0.0f) {
                const uint32_t s313 = seed + 313u;
                const float u4 = LatticeUnit(ucx, ucy, 4u, s313), u5 = LatticeUnit(ucx, ucy, 5u, s313);
                const float u6 = LatticeUnit(ucx, ucy, 6u, s313), u7 = LatticeUnit(ucx, ucy, 7u, s313);
                const float hv = Smooth(h), hb = 4.0f * h * (1.0f - h);
                const float wy = (2.0f * u7 - 1.0f) * hb;
                centreY += ((2.0f * u5 - 1.0f) * hv + 0.7f * wy) * Q * p.wobble;
                centreX += ((2.0f * u6 - 1.0f) * hb * 0.7f + (2.0f * u4 - 1.0f) * hv) * Q * p.wobble;
                t = Q * (0.45f * wy * p.wobble + 1.0f);
            }

            // f. Limit the displacement; effective size.
            {
                const float ddx = centreX - bx, ddy = centreY - by;
                const float len = sqrtf(ddx * ddx + ddy * ddy);
                const float limit = 0.35f * E;
                if (len > limit) {
                    centreX = bx + ddx * (limit / len);
                    centreY = by + ddy * (limit / len);
                }
            }
            const float R = O * P * (Q > 0.001f ? t / Q : 1.0f);
            if (!(R > 1.0f)) continue;

            // g. Shape values.
            const uint32_t s517 = seed + 517u;
            const Dir2 orient =
                Normalize2(2.0f * LatticeUnit(ucx, ucy, 8u, s517) - 1.0f, 2.0f * LatticeUnit(ucx, ucy, 9u, s517) - 1.0f);
            const float st = LatticeUnit(ucx, ucy, 10u, s517) * (D - 1.0f) + 1.0f;
            float a = 1.6f * st;
            if (anvilType) a = MaxF(a, anvilFlare * 1.35f + 0.2f);
            const float W = MinF(0.7f * E / a, R);
            float top = (LatticeUnit(ucx, ucy, 13u, s517) * 0.42f + 0.58f) * Clamp01F(F) * Tm;
            if (!anvilType) top = MinF(top, 1.35f * W * F);
            top = MaxF(top, 1.0f);
            if (!anvilType && Tm * h > 0.82f * top + 0.5f * W) continue;

            // h. Local coordinates in lobe units.
            const float dx = x - centreX, dy = y - centreY;
            const float Y = (dy * orient.x - dx * orient.y) / W;
            const float V = (dy * orient.y + dx * orient.x) / (st * W);
            const float Z = Tm * h / W;
            const float X = top / W;
            const float reach = anvilType ? MaxF(anvilFlare * 1.35f + 0.3f, 1.0f) : 1.55f;
            if (Y * Y + V * V > (anvilType ? reach * reach : 2.4025f)) continue;

            // i. Lobe stream.
            const uint32_t q = LatticeHash(ucx, ucy, 14u, seed + 733u);
            LobeStream stream{(q ^ (q >> 15)) * 1664525u + 1013904223u};
            const float a0 = 2.0f * static_cast<float>(stream.state >> 8) / 16777216.0f - 1.0f;
            stream.state = LobeLcg(stream.state);
            const float a1 = 2.0f * static_cast<float>(stream.state >> 8) / 16777216.0f - 1.0f;
            Dir2 base = Normalize2(a0, a1);

            // j-l. Lobes blended into one signed distance.
            float d = 1e9f;
            float r[5];
            if (!anvilType) {
                // cos and sin of 0, 60, ..., 300 degrees
                const float c6[6] = {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f};
                const float s6[6] = {0.0f, 0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f};
                const float Z0[3] = {0.2f, 0.48f, 0.72f};
                const float R0[3] = {0.46f, 0.32f, 0.24f};
                const float C0[3] = {0.5f, 0.4f, 0.31f};
                for (int k = 0; k < 8; ++k) {
                    const int group = k < 3 ? 0 : (k < 6 ? 1 : 2);
                    const int turns = (group + 2 * (k % 3)) % 6;
                    const Dir2 b = Rotate2(base, c6[turns], s6[turns]);
                    stream.Draw5(r);
                    const float m = (r[0] * 0.7f + 0.65f) * R0[group];
                    const float ly = (r[2] - 0.5f) * 0.18f + b.y * m;
                    const float lv = (r[1] - 0.5f) * 0.18f + b.x * m;
                    const float lz = ((r[3] - 0.5f) * 0.14f + Z0[group]) * X;
                    const float radius = (r[4] * 0.4f + 0.8f) * C0[group];
                    d = SmoothMin(d, LobeDistance(Y, V, Z, ly, lv, lz, radius), 0.16f);
                }
            } else {
                const float layersF = ClampF(1.0f + floorf(X / 0.4f), 3.0f, 14.0f);
                const int layers = static_cast<int>(layersF);
                const float c3[3] = {1.0f, -0.5f, -0.5f};
                const float s3[3] = {0.0f, 0.8660254f, -0.8660254f};
                for (int l = 0; l < layers; ++l) {
                    const float e = (static_cast<float>(l) + 0.5f) / layersF;
                    const float bl = 0.78f - 0.14f * SmoothK(1.8f * e) + 0.12f * SmoothK(3.3f * (e - 0.7f));
                    for (int j = 0; j < 3; ++j) {
                        const Dir2 b = Rotate2(base, c3[j], s3[j]);
                        stream.Draw5(r);
                        const float m = (r[0] * 0.8f + 0.6f) * 0.55f * bl;
                        const float ly = (r[2] - 0.5f) * 0.16f + b.y * m;
                        const float lv = (r[1] - 0.5f) * 0.16f + b.x * m;
                        const float lz = ((r[3] - 0.5f) * 0.05f + 0.86f * e) * X;
                        const float radius = (r[4] * 0.4f + 0.8f) * bl;
                        d = SmoothMin(d, LobeDistance(Y, V, Z, ly, lv, lz, radius), 0.22f);
                    }
                    base = Rotate2(base, 0.76604444f, 0.64278761f);  // 40 degrees
                }
                if (p.anvil > 0.0f) {
                    const float f = anvilFlare;
                    const float qz = MaxF(0.07f * X, 0.25f);
                    const float ey = Y / f, ev = (V - 0.35f * f) / f, ez = (Z - 0.93f * X) / qz;
                    d = SmoothMin(d, (sqrtf(ey * ey + ev * ev + ez * ez) - 1.0f) * qz, 0.35f);
                }
            }

            // m. Billows roughen the lobe surfaces.
            if (p.billow > 0.0f && d > -0.6f && d < 0.45f) {
                if (!billowDone) {
                    const float pb = MaxF(0.22f * P, MaxF(p.billowScale, 0.05f) * MaxF(p.noiseScale, 1.0f) * 0.6f);
                    billowOffset = (WorleyFbm3(x / pb, y / pb, Tm * h / pb, seed + 2741u) - 0.55f) * pb * 0.9f *
                                   MinF(p.billow, 1.0f);
                    billowDone = true;
                }
                d -= billowOffset / W;
            }

            // n. Cell density.
            largest = MaxF(largest, Clamp01F(-2.0f * d));
        }
    }
    return Smooth(Clamp01F(largest / 0.42f));
}

// Where the model reads a layer's shape field and density map: HostLookup reads the
// host arrays the CloudParams point to (the CPU engine and the storm scan); kernels
// pass a policy that reads the layer's texture objects instead. A policy has
//   static bool ShapeInside(const CloudParams&, const float u[3], float* inside):
//     the field at voxel coordinates u, already clamped into the grid; false when the
//     layer has no field to read;
//   static float DensityMap(const CloudParams&, float a, float b): the map at (a, b)
//     in 0..1, texel centres at (i + 0.5) / size, clamped edges; 1 without a map.
struct HostLookup {
    WH_HD static bool ShapeInside(const CloudParams& p, const float u[3], float* inside) {
        const float* data = reinterpret_cast<const float*>(p.shapeData);
        if (data == nullptr) return false;
        const int32_t dims[3] = {p.shapeDims[0], p.shapeDims[1], p.shapeDims[2]};
        int32_t i[3];
        float f[3];
        for (int a = 0; a < 3; ++a) {
            i[a] = ClampI(static_cast<int32_t>(floorf(u[a])), 0, dims[a] - 2);
            f[a] = u[a] - static_cast<float>(i[a]);
        }
        const size_t sx = 1, sy = static_cast<size_t>(dims[0]);
        const size_t sz = static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]);
        const size_t b = static_cast<size_t>(i[0]) + static_cast<size_t>(i[1]) * sy + static_cast<size_t>(i[2]) * sz;
        const float x00 = LerpF(data[b], data[b + sx], f[0]);
        const float x10 = LerpF(data[b + sy], data[b + sy + sx], f[0]);
        const float x01 = LerpF(data[b + sz], data[b + sz + sx], f[0]);
        const float x11 = LerpF(data[b + sz + sy], data[b + sz + sy + sx], f[0]);
        *inside = LerpF(LerpF(x00, x10, f[1]), LerpF(x01, x11, f[1]), f[2]);
        return true;
    }

    WH_HD static float DensityMap(const CloudParams& p, float a, float b) {
        const float* data = reinterpret_cast<const float*>(p.mapData);
        const int32_t w = p.mapDims[0], hgt = p.mapDims[1];
        if (data == nullptr || w < 2 || hgt < 2) return 1.0f;
        const float u = ClampF(a * static_cast<float>(w) - 0.5f, 0.0f, static_cast<float>(w - 1));
        const float v = ClampF(b * static_cast<float>(hgt) - 0.5f, 0.0f, static_cast<float>(hgt - 1));
        const int32_t i = ClampI(static_cast<int32_t>(floorf(u)), 0, w - 2);
        const int32_t j = ClampI(static_cast<int32_t>(floorf(v)), 0, hgt - 2);
        const float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
        const size_t row = static_cast<size_t>(w);
        const size_t o = static_cast<size_t>(j) * row + static_cast<size_t>(i);
        return LerpF(LerpF(data[o], data[o + 1], fu), LerpF(data[o + row], data[o + row + 1], fu), fv);
    }
};

// Signed distance (m) to the surface of a mesh shape; 1e9 without a usable grid.
template <class Lookup = HostLookup>
WH_HD inline float SampleShapeSDF(const CloudParams& p, float x, float y, float z) {
    const float v = p.shapeVoxel;
    const int32_t nx = p.shapeDims[0], ny = p.shapeDims[1], nz = p.shapeDims[2];
    if (nx < 2 || ny < 2 || nz < 2 || !(v > 0.0f)) return 1e9f;
    float u[3] = {(x - p.shapeOrigin[0]) / v, (y - p.shapeOrigin[1]) / v, (z - p.shapeOrigin[2]) / v};
    const int32_t dims[3] = {nx, ny, nz};
    float outside2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float hi = static_cast<float>(dims[a] - 1);
        const float c = u[a] >= 0.0f ? (u[a] <= hi ? u[a] : hi) : 0.0f;
        const float o = u[a] - c;
        outside2 += o * o;
        u[a] = c;
    }
    float inside = 0.0f;
    if (!Lookup::ShapeInside(p, u, &inside)) return 1e9f;
    return inside + sqrtf(outside2) * v;
}

// The 2D density map at the plane coordinates (a, b), both in 0..1 over the map.
template <class Lookup = HostLookup>
WH_HD inline float SampleDensityMap(const CloudParams& p, float a, float b) {
    return Lookup::DensityMap(p, a, b);
}

// Density of one layer (no domain warp, no extent fade, no extra layers).
template <class Lookup = HostLookup>
WH_HD inline float CloudShapeDensity(float x, float y, float z, const CloudParams& p, float footprint) {
    if (!IsFiniteF(x) || !IsFiniteF(y) || !IsFiniteF(z)) return 0.0f;
    const bool shape = p.useShape != 0;
    const bool cells = !shape && HasCumulusCells(p.cloudType);
    const float thick = MaxF(p.thickness, 1.0f);
    const float above = z - p.baseAltitude;

    // 1. Altitude limits, tested before any noise where the bound allows it.
    if (above < 0.0f) return 0.0f;
    if (above / (thick * (shape ? 1.0f : CoverageHeightBound(p))) > 1.0f) return 0.0f;
    const CoveragePair cov = CoverageMap(x, y, p);
    const float T = thick * (shape ? 1.0f : cov.height);
    const float h = above / T;
    if (!(h >= 0.0f && h <= 1.0f)) return 0.0f;

    // 2-3. Profile: shape surface, height profile, cumulus cells.
    float e = 0.0f;
    float profile;
    if (shape) {
        e = SampleShapeSDF<Lookup>(p, x, y, z);
        if (e > (p.shapeNoise * 0.9f + 1.0f) * p.shapeBand + 0.001f) return 0.0f;
        profile = 1.0f;
    } else {
        profile = HeightProfile(h, p.cloudType);
        if (!(profile > 0.0f)) return 0.0f;
    }
    if (cells) {
        const float c = CumulusCells(x - p.time * p.windX, y - p.time * p.windY, h, p, cov.coverage, T);
        if (!(c > 0.0f)) return 0.0f;
        profile *= c;
    }

    // 4. Wind with shear and twist.
    const float km = above / 1000.0f;
    const float angle = km * p.twist * 0.017453292f;
    const float ca = cosf(angle), sa = sinf(angle);
    const float wx = p.windX * ca - p.windY * sa;
    const float wy = p.windX * sa + p.windY * ca;
    const float L = sqrtf(p.windX * p.windX + p.windY * p.windY);
    const Dir2 wd = L > 1e-4f ? Dir2{wx / L, wy / L} : Dir2{1.0f, 0.0f};
    const float px = x - p.time * (wx + wd.x * km * p.shear);
    const float py = y - p.time * (wy + wd.y * km * p.shear);

    // 5-6. Noise space and curl warp.
    const float n = MaxF(p.noiseScale, 1.0f);
    const float drift = L * p.evolve * p.time / n;
    Float3 q{px / n, py / n, z / n + drift};
    if (p.warpAmount > 0.0f) {
        const Float3 c = CurlWarp(q, static_cast<uint32_t>(p.seed) + 53u);
        const float s = 2.2f * p.warpAmount;
        q.x += s * c.x;
        q.y += s * c.y;
        q.z += s * c.z;
    }

    // 7. Noisy shape surface.
    if (shape) {
        const float s = MaxF(p.shapeNoiseScale, 0.001f);
        const float w = WorleyFbm3(px / s, py / s,
                                   (s * p.time * (0.2f * p.evolve + 0.02f) + L * p.evolve * p.time + z) / s,
                                   static_cast<uint32_t>(p.seed) * 7919u + 3u);
        const float o = (((w - 0.4f) * 1.4f * p.shapeNoise + 1.0f) * p.shapeBand - e) /
                        MaxF(0.5f * p.shapeBand, 1.5f * p.shapeVoxel);
        if (!(o > 0.0f)) return 0.0f;
        profile = Smooth(MinF(o, 1.0f));
    }

    // 8. Density map, in the coordinates of the point as passed in.
    if (p.useDensityMap != 0) {
        const float first = p.mapAxis == 2 ? y : x;
        const float second = p.mapAxis == 0 ? y : z;
        const float a = (first - p.mapOrigin[0]) * p.mapInvSize[0];
        const float b = (second - p.mapOrigin[1]) * p.mapInvSize[1];
        const float value = (a >= 0.0f && a <= 1.0f && b >= 0.0f && b <= 1.0f) ? SampleDensityMap<Lookup>(p, a, b) : 0.0f;
        profile *= value * p.mapAmount + (1.0f - p.mapAmount);
        if (!(profile > 1e-4f)) return 0.0f;
    }

    // 9. Level of detail from the footprint.
    const bool lod = footprint > 0.0f;
    const float pf = 2.0f * footprint;
    float octaves = static_cast<float>(p.octaves);
    float billowWeight = p.billow, erosionWeight = p.erosionDetail;
    if (lod) {
        octaves = n / pf > 1.0f ? MinF(static_cast<float>(p.octaves) + 3.0f, MaxF(1.0f, logf(n / pf) / 0.7031f + 1.0f))
                                : 1.0f;
        billowWeight = p.billow * Clamp01F(n * p.billowScale * 0.25f / pf - 0.5f);
        erosionWeight = p.erosionDetail * Clamp01F(n * p.erosionScale * 0.5f / pf - 0.5f);
    }

    // 10-11. Base noise and billows.
    const uint32_t seed = static_cast<uint32_t>(p.seed);
    float B = FbmNormF(q, octaves, seed);
    if (billowWeight > 0.0f) {
        const float bs = MaxF(p.billowScale, 0.05f);
        const float r = ClampF((0.4f - WorleyFbm3(q.x / bs, q.y / bs, q.z / bs, seed + 911u)) * MinF(billowWeight, 1.0f),
                               -0.92f, 0.92f);
        B = 1.0f - r > 1e-6f ? Clamp01F((B - r) / (1.0f - r)) : 0.0f;
    }

    // 12-13. Coverage turns noise into density.
    const float r = Clamp01F(cov.coverage * p.coverage);
    const bool carved = cells || shape;
    float value;
    if (carved) {
        if (lod) {
            const float t = Clamp01F((24.0f - footprint) / 18.0f);
            if (t > 0.0f) {
                const float gc = shape ? MinF(p.carveScale, MaxF(0.8f * p.shapeNoiseScale, 2.0f)) : p.carveScale;
                const float co = gc / pf > 1.0f ? MinF(6.0f, logf(gc / pf) / 0.70804f + 1.0f) : 1.0f;
                const float W = WorleyFbm(px / gc, py / gc, (L * p.evolve * p.time + z) / gc, co, seed + 577u);
                profile -= Clamp01F(4.0f * (h - 0.08f)) * t * p.carve * 0.3f * (W - 0.36f);
                if (!(profile > 0.0f)) return 0.0f;
            }
        }
        const float m = 1.8f * (1.0f - r) * (1.0f - B);
        if (!(profile - m > 0.0f)) return 0.0f;
        value = MinF((profile - m) / MaxF(1.0f - m, 0.05f), 1.0f);
    } else {
        const float m = r * profile;
        if (!(m > 1e-4f)) return 0.0f;
        value = (B - (1.0f - m)) / m;
        if (value < 0.0f) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
    }

    // 14. Softness.
    if (p.softness > 0.0f && p.softness < 1.0f) value = MinF(value / p.softness, 1.0f);

    // 15. Erosion of the edges.
    if (p.erosion > 0.0f && erosionWeight > 0.0f) {
        const float s = MaxF(p.erosionScale, 0.01f) * n;
        const float eo = lod && s / pf > 1.0f ? ClampF(logf(s / pf) / 0.69315f + 1.0f, 3.0f, 6.0f) : 3.0f;
        const float ex = px / s, ey = py / s, ez = 3.0f * drift + z / s;
        float en = FbmNormF(ex, ey, ez, eo, seed + 401u);
        float k = p.erosion * erosionWeight;
        if (carved) {
            const float l = Clamp01F((h - 0.1f) / 0.3f);
            k *= 1.0f + 0.6f * l;
            en += (WorleyFbm(0.8f * ex, 0.8f * ey, 0.8f * ez, eo, seed + 433u) - en) * l;
        }
        value = Clamp01F(value - (1.0f - value) * (1.0f - value) * k * en);
    }

    // 16.
    return value * p.density;
}

// The params of built-in extra layer 2, 3 or 4, evaluated as a layer of their own.
WH_HD inline CloudParams ExtraLayerParams(const CloudParams& p, int32_t type, float base, float thickness,
                                          float coverage, float noiseScale) {
    CloudParams c = p;
    c.cloudType = type;
    c.baseAltitude = base;
    c.thickness = thickness;
    c.coverage = coverage;
    c.noiseScale = noiseScale;
    c.cellSize = p.cellSize * 3.0f;
    c.lobeSize = p.lobeSize * 3.0f;
    c.layer2Density = 0.0f;
    c.layer3Density = 0.0f;
    c.layer4Density = 0.0f;
    c.useShape = 0;
    return c;
}

// The full density: extent fade, large-scale domain warp, the layer and its extra
// layers. A footprint of 0 or less samples full detail. Non-finite points give 0.
template <class Lookup = HostLookup>
WH_HD inline float SampleCloudDensity(float x, float y, float z, const CloudParams& p, float footprint) {
    if (!IsFiniteF(x) || !IsFiniteF(y) || !IsFiniteF(z)) return 0.0f;

    // 1. Extent fade.
    float fade = 1.0f;
    if (p.extentX > 0.0f && p.extentY > 0.0f && p.edgeFade > 0.0f) {
        const float m = MinF(p.extentX - AbsF(x), p.extentY - AbsF(y));
        if (!(m > 0.0f)) return 0.0f;
        const float w = MinF(p.extentX, p.extentY) * p.edgeFade;
        if (m < w) fade = Smooth(m / w);
    }

    // 2. Large-scale domain warp.
    if (p.domainWarp > 0.0f) {
        const float sc = MaxF(p.domainWarpScale, 1.0f);
        const float l = footprint > 0.0f ? Clamp01F(1.0f - footprint / (0.8f * sc)) : 1.0f;
        if (l > 0.0f) {
            const int32_t octaves = ClampI(p.warpOctaves, 1, 5);
            const float ox = p.warpWithWind != 0 ? p.time * p.windX : 0.0f;
            const float oy = p.warpWithWind != 0 ? p.time * p.windY : 0.0f;
            const float wz = z + p.time * p.warpRise;
            float sx = 0.0f, sy = 0.0f, sz = 0.0f, amp = 1.0f, freq = 1.0f;
            for (int32_t i = 0; i < octaves; ++i) {
                const Float3 c = CurlWarp(freq * (x - ox) / sc, freq * (y - oy) / sc, freq * wz / sc,
                                          static_cast<uint32_t>(p.seed) + 211u + 106u * static_cast<uint32_t>(i));
                sx += amp * c.x;
                sy += amp * c.y;
                sz += amp * c.z;
                amp *= p.warpGain;
                freq *= 2.03f;
            }
            const float g = p.domainWarp * sc * 0.6f * l;
            x += g * sx;
            y += g * sy;
            z += g * (sz * p.warpVertical);
        }
    }

    // 3-4. The layer and the extra layers.
    float d = CloudShapeDensity<Lookup>(x, y, z, p, footprint);
    const float factors[3] = {p.layer2Density, p.layer3Density, p.layer4Density};
    const int32_t types[3] = {p.layer2Type, p.layer3Type, p.layer4Type};
    const float bases[3] = {p.layer2Base, p.layer3Base, p.layer4Base};
    const float thicknesses[3] = {p.layer2Thickness, p.layer3Thickness, p.layer4Thickness};
    const float coverages[3] = {p.layer2Coverage, p.layer3Coverage, p.layer4Coverage};
    const float scales[3] = {p.layer2NoiseScale, p.layer3NoiseScale, p.layer4NoiseScale};
    for (int i = 0; i < 3; ++i) {
        if (!(factors[i] > 0.0f)) continue;
        if (!(z >= bases[i] && z <= bases[i] + (p.heightVariation + 1.0f) * MaxF(thicknesses[i], 1.0f))) continue;
        const CloudParams layer = ExtraLayerParams(p, types[i], bases[i], thicknesses[i], coverages[i], scales[i]);
        d = MaxF(d, CloudShapeDensity<Lookup>(x, y, z, layer, footprint) * factors[i]);
    }

    // 5.
    return d * fade;
}

}  // namespace olcloud
