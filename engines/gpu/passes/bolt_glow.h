// Lightning bolts as the camera ray sees them: every bolt segment near the ray adds a
// core glow (at most four kept, merged by depth) and a share of one wide halo, so the
// march composites at most five glowing points per pixel at their depths.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/view_dev.h"

#include <math.h>
#include <stdint.h>

namespace owgpu {

inline constexpr int kMaxBoltCores = 4;
inline constexpr int kMaxBoltEntries = kMaxBoltCores + 1;  // the cores and the halo

struct BoltEntry {
    float depth;  // distance along the ray
    float intensity;
    float coverage;  // 0..1
};

struct BoltGlow {
    BoltEntry entries[kMaxBoltEntries];
    int32_t count;
    uint32_t composited;  // bit k: entry k already added to the pixel
};

// The pixel's footprint at distance t: its angle times t, or the orthographic pixel.
WH_HD inline float PixelFootprint(const ViewDev& v, float t) {
    return v.camera.ortho != 0 ? 2.0f * v.halfOrthoWidth / static_cast<float>(v.width) : t * v.pixelAngle;
}

// Keeps a core entry: it replaces a dimmer one within its depth window, else takes a
// free slot, else replaces the dimmest when brighter.
WH_HD inline void KeepCore(BoltGlow* g, BoltEntry e, float window) {
    for (int k = 0; k < g->count; ++k) {
        if (fabsf(g->entries[k].depth - e.depth) <= window) {
            if (e.intensity > g->entries[k].intensity) g->entries[k] = e;
            return;
        }
    }
    if (g->count < kMaxBoltCores) {
        g->entries[g->count++] = e;
        return;
    }
    int dimmest = 0;
    for (int k = 1; k < kMaxBoltCores; ++k)
        if (g->entries[k].intensity < g->entries[dimmest].intensity) dimmest = k;
    if (e.intensity > g->entries[dimmest].intensity) g->entries[dimmest] = e;
}

// The glow entries of the unit-direction ray o + t d with 0 < t <= tMax (the nearest
// surface). Segments are (a, radius), (b, brightness) in world space.
WH_HD inline void CollectBoltGlow(const ViewDev& v, float3 o, float3 d, float tMax, BoltGlow* g) {
    g->count = 0;
    g->composited = 0;
    if (v.boltCount <= 0 || v.bolts == nullptr) return;
    float haloWeight = 0.0f, haloCoverage = 0.0f, haloDepth = 0.0f;
    for (int32_t i = 0; i < v.boltCount; ++i) {
        const float4 ea = v.bolts[2 * i];
        const float4 eb = v.bolts[2 * i + 1];
        const float3 a = Xyz(ea), b = Xyz(eb);
        const float radius = ea.w, brightness = eb.w;
        // The segment point nearest the ray's line: minimise the part of (a + s u - o)
        // across the ray.
        const float3 u = b - a;
        const float3 w = a - o;
        const float3 uPerp = u - d * Dot(u, d);
        const float3 wPerp = w - d * Dot(w, d);
        const float uu = LengthSq(uPerp);
        const float s = uu > 1e-20f ? Clamp01(-Dot(wPerp, uPerp) / uu) : 0.0f;
        const float3 rel = w + u * s;
        const float t = Dot(rel, d);
        if (!(t > 0.0f && t <= tMax)) continue;
        const float dist = sqrtf(LengthSq(rel - d * t));
        const float fp = PixelFootprint(v, t) * 0.75f;
        const float r = MaxF(radius, fp);

        const float glow = MaxF(0.0f, expf(-dist / (radius * 20.0f + 60.0f)) - 0.002f) * 1.002f;
        if (glow > 0.0f) {
            const float h = 2.0f * brightness * glow * v.halo;
            const float h2 = h * h;
            const float weight = h2 * h2;
            const float c = glow * 0.25f;
            const float c2 = c * c;
            haloWeight += weight;
            haloCoverage += c2 * c2;
            haloDepth += t * weight;
        }
        const float x = dist / r;
        if (!(x <= 8.0f)) continue;
        const float e = expf(-x * x);
        BoltEntry core;
        core.depth = t;
        core.intensity = brightness * 40.0f * (radius / r) * e;
        core.coverage = Clamp01(e * MinF(1.0f, 2.0f * radius / r));
        KeepCore(g, core, r * 4.0f + 40.0f);
    }
    if (haloWeight > 1e-20f) {
        BoltEntry halo;
        halo.depth = haloDepth / haloWeight;
        halo.intensity = sqrtf(sqrtf(haloWeight));
        halo.coverage = Clamp01(sqrtf(sqrtf(haloCoverage)));
        g->entries[g->count++] = halo;
    }
}

}  // namespace owgpu
