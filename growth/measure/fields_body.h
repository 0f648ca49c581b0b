// The per-sample body of the measuring kernel, compiled for the device by nvcc and
// for the host everywhere else (the CPU backend runs it, and tests call it directly).
// All distances are scene units; the settings' metre values are scaled where used.
#pragma once

#include "common/hash.h"
#include "common/host_device.h"
#include "growth/bvh/bnode.h"
#include "growth/measure/fields_params.h"
#include "growth/measure/measure_records.h"
#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <cstring>

namespace wh::fields {

inline constexpr int kStackSize = 96;
inline constexpr float kTwoPi = 6.28318531f;

enum HitKind : int { kMiss = 0, kTriangle = 1, kGround = 2 };

struct Hit {
    int kind;
    int slot;  // triangle slot when kind is kTriangle
    float t;
};

WH_HD inline float3 V3(float x, float y, float z) {
    float3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}
WH_HD inline float3 Add(float3 a, float3 b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
WH_HD inline float3 Scale(float3 a, float s) { return V3(a.x * s, a.y * s, a.z * s); }
WH_HD inline float3 Neg(float3 a) { return V3(-a.x, -a.y, -a.z); }
WH_HD inline float Dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// lowbias32 as a number in [0, 1).
WH_HD inline float R(uint32_t x) { return wh::Lowbias01(x); }

WH_HD inline uint32_t Bits(float f) {
#if defined(__CUDACC__) && !defined(__CUDA_ARCH__)
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
#else
    return __float_as_uint(f);
#endif
}

WH_HD inline void CountUp(unsigned int* counter) {
#if !defined(__CUDACC__) || defined(__CUDA_ARCH__)
    atomicAdd(counter, 1u);
#else
    (void)counter;  // nvcc's host pass: the body only runs on the device there
#endif
}

// The per-sample hash of the measuring rays.
WH_HD inline uint32_t SampleHash(int32_t seed, float x, float y, float z) {
    return wh::Lowbias32(wh::Lowbias32(wh::Lowbias32(static_cast<uint32_t>(seed) ^ Bits(x)) ^ Bits(y)) ^ Bits(z));
}

// Ray j of n, cosine-weighted and stratified over the hemisphere around unit m.
WH_HD inline float3 HemisphereDir(float3 m, int j, int n, uint32_t k1, uint32_t k2) {
    const float s = copysignf(1.0f, m.z);
    const float a = -1.0f / (s + m.z);
    const float e = m.x * m.y * a;
    const float3 t = V3(1.0f + s * m.x * m.x * a, s * e, -s * m.x);
    const float3 b = V3(e, s + m.y * m.y * a, -m.y);
    int g = static_cast<int>(truncf(sqrtf(static_cast<float>(n))));
    if (g < 1) g = 1;
    const float gf = static_cast<float>(g);
    const float u1 = (static_cast<float>(j % g) + R(k1)) / gf;
    const float u2 = (static_cast<float>((j / g) % g) + R(k2)) / gf;
    const float radius = sqrtf(u1);
    const float phi = kTwoPi * u2;
    return Add(Add(Scale(t, radius * cosf(phi)), Scale(b, radius * sinf(phi))), Scale(m, sqrtf(fmaxf(0.0f, 1.0f - u1))));
}

// Casts o + t d against the hierarchy, then (only when no triangle was hit and the
// ray falls) against the ground plane. anyHit stops at the first triangle hit. The
// stack holds at most kStackSize entries: an inner node whose hit children would not
// fit is skipped and counted in *overflow.
WH_HD inline Hit CastRay(const Dev& dev, float3 o, float3 d, float tmax, bool anyHit, int* stack,
                         unsigned int* overflow) {
    const float3 inv = V3(fabsf(d.x) <= 1e-20f ? 1e20f : 1.0f / d.x, fabsf(d.y) <= 1e-20f ? 1e20f : 1.0f / d.y,
                          fabsf(d.z) <= 1e-20f ? 1e20f : 1.0f / d.z);
    Hit hit{kMiss, -1, tmax};
    int sp = 0;
    stack[sp++] = 0;
    while (sp > 0) {
        const whbvh::BNode node = dev.nodes[stack[--sp]];
        float entry;
        if (!whbvh::BvhRayBox(node, o, inv, 0.0f, tmax, entry)) continue;
        if (node.count > 0) {
            for (int k = node.left; k < node.left + node.count; ++k) {
                const float4 a4 = dev.tri[3 * k];
                const float4 e14 = dev.tri[3 * k + 1];
                const float4 e24 = dev.tri[3 * k + 2];
                float t, u, v;
                if (whbvh::BvhRayTriangle(o, d, V3(a4.x, a4.y, a4.z), V3(e14.x, e14.y, e14.z),
                                          V3(e24.x, e24.y, e24.z), 1e-12f, 0.0f, tmax, t, u, v)) {
                    hit = Hit{kTriangle, k, t};
                    if (anyHit) return hit;
                    tmax = t;
                }
            }
            continue;
        }
        const int left = node.left;
        float tl = 0.0f, tr = 0.0f;
        const bool hl = whbvh::BvhRayBox(dev.nodes[left], o, inv, 0.0f, tmax, tl);
        const bool hr = whbvh::BvhRayBox(dev.nodes[left + 1], o, inv, 0.0f, tmax, tr);
        const int need = (hl ? 1 : 0) + (hr ? 1 : 0);
        if (need == 0) continue;
        if (sp + need > kStackSize) {
            CountUp(overflow);
            continue;
        }
        if (hl && hr) {
            // The nearer child goes on top; on a tie the right one.
            const bool leftNearer = tl < tr;
            stack[sp++] = leftNearer ? left + 1 : left;
            stack[sp++] = leftNearer ? left : left + 1;
        } else {
            stack[sp++] = hl ? left : left + 1;
        }
    }
    if (hit.kind == kMiss && d.z < 0.0f) {
        const float t = fmaxf((dev.groundZ - o.z) / d.z, 1e-6f);
        if (t > 0.0f && t < tmax) hit = Hit{kGround, -1, t};
    }
    return hit;
}

// Measures one sample; counts BVH stack overflows and back-side measurements.
WH_HD inline Fields MeasureSample(const Dev& dev, const KParams& kp, const wh::Sample& sample,
                                  unsigned int* overflow, unsigned int* flips) {
    int stack[kStackSize];
    const MeasureSettings& st = kp.settings;
    const float upm = kp.unitsPerMetre;
    const float eps = kp.eps;
    const float farT = kp.farT;
    const float3 p = V3(sample.position[0], sample.position[1], sample.position[2]);
    const float3 n = V3(sample.normal[0], sample.normal[1], sample.normal[2]);
    const uint32_t h = SampleHash(st.seed, p.x, p.y, p.z);
    Fields out{};

    // Which side faces open space: eight shadow rays from each side.
    const float3 back = Neg(n);
    const float3 oFront = Add(p, Scale(n, eps));
    const float3 oBack = Add(p, Scale(n, -eps));
    const uint32_t hs = h ^ 0xA5A5u;
    int missFront = 0, missBack = 0;
    for (int j = 0; j < 8; ++j) {
        const uint32_t k1 = hs + 2u * static_cast<uint32_t>(j), k2 = k1 + 1u;
        if (CastRay(dev, oFront, HemisphereDir(n, j, 8, k1, k2), farT, true, stack, overflow).kind == kMiss)
            ++missFront;
        if (CastRay(dev, oBack, HemisphereDir(back, j, 8, k1, k2), farT, true, stack, overflow).kind == kMiss)
            ++missBack;
    }
    const bool flipped = missBack > missFront;
    if (flipped) CountUp(flips);
    const float3 m = flipped ? back : n;
    const float3 o = Add(p, Scale(m, eps));

    // Sky view and openness.
    const int skyRays = st.skyRays;
    const float openT = st.openRadius * upm;
    int skyMiss = 0, openFar = 0;
    for (int j = 0; j < skyRays; ++j) {
        const uint32_t k1 = h + 2u * static_cast<uint32_t>(j), k2 = k1 + 1u;
        const Hit hit = CastRay(dev, o, HemisphereDir(m, j, skyRays, k1, k2), farT, false, stack, overflow);
        if (hit.kind == kMiss)
            ++skyMiss;
        else if (hit.t > openT)
            ++openFar;
    }
    out.skyView = static_cast<float>(skyMiss) / static_cast<float>(skyRays);
    out.open = static_cast<float>(skyMiss + openFar) / static_cast<float>(skyRays);

    // Rain from a cone around world up.
    const int rainRays = st.rainRays;
    const float coneCos = cosf(st.rainCone * kDegToRad);
    float rain = 0.0f;
    for (int k = 0; k < rainRays; ++k) {
        const uint32_t ku = static_cast<uint32_t>(k);
        const float ct = 1.0f - (1.0f - coneCos) * R(h + 97u + 2u * ku);
        const float stt = sqrtf(fmaxf(0.0f, 1.0f - ct * ct));
        const float phi = kTwoPi * (static_cast<float>(k) + R(h + 98u + 2u * ku)) / static_cast<float>(rainRays);
        const float3 d = V3(stt * cosf(phi), stt * sinf(phi), ct);
        const float cd = Dot(m, d);
        if (cd > 0.0f && CastRay(dev, o, d, farT, true, stack, overflow).kind == kMiss) rain += cd;
    }
    out.rain = fminf(1.0f, rain / static_cast<float>(rainRays));

    // Sun along the sun path.
    float sunSum = 0.0f, sunWeight = 0.0f;
    for (int i = 0; i < kp.sunCount; ++i) {
        const float3 s = V3(kp.sun[i][0], kp.sun[i][1], kp.sun[i][2]);
        const float w = kp.sun[i][3];
        sunWeight += w;
        const float cs = Dot(m, s);
        if (cs > 0.0f && CastRay(dev, o, s, farT, true, stack, overflow).kind == kMiss) sunSum += cs * w;
    }
    out.sun = sunWeight > 0.0f ? sunSum / sunWeight : 0.0f;

    // Overhang and ledge probes on steep surfaces.
    if (fabsf(m.z) < 0.6f) {
        const float nearOff = st.nearOffset * upm;
        const float farOff = st.farOffset * upm;
        const float reach = st.wallReach * upm;
        const float3 up = V3(0.0f, 0.0f, 1.0f);
        if (CastRay(dev, Add(p, Scale(m, farOff)), up, 3.0f * reach, true, stack, overflow).kind != kMiss) {
            out.sheltered = 1.0f;
        } else {
            const Hit ledge = CastRay(dev, Add(p, Scale(m, nearOff)), up, reach, false, stack, overflow);
            if (ledge.kind == kTriangle && fabsf(dev.nz[ledge.slot]) > 0.3f) out.streaks = expf(-2.0f * ledge.t / reach);
        }
    }

    // Drop to the floor below, passing steep surfaces on the way.
    if (m.z <= 0.5f) {
        const float maxDrop = st.maxDrop * upm;
        const float3 down = V3(0.0f, 0.0f, -1.0f);
        float z = o.z;
        float drop = maxDrop;
        for (int c = 0; c < 4; ++c) {
            const Hit hit = CastRay(dev, V3(o.x, o.y, z), down, maxDrop, false, stack, overflow);
            if (hit.kind == kMiss) break;
            if (hit.kind == kGround || fabsf(dev.nz[hit.slot]) > 0.5f) {
                drop = p.z - (z - hit.t);
                break;
            }
            z -= hit.t + eps;
        }
        out.drop = fminf(drop, maxDrop) / upm;
    }

    out.height = (p.z - kp.groundZ) / upm;
    out.side = flipped ? -1.0f : 1.0f;
    return out;
}

}  // namespace wh::fields
