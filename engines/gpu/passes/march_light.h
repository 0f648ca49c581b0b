// The light a cloud sample scatters towards the camera: the sun through the cloud
// above it (a short march of the grids along the sun, its first step refined with the
// model), spread over octaves of multiple scattering with a two-lobe phase, powder and
// silver lining; the sky and the ground from the GI grid or a height gradient; the
// cloud-light grid's scattered sun light; and lightning flashes lighting the cloud
// from inside.
#pragma once

#include "common/host_device.h"
#include "engines/cloud/cloud_math.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/passes/march_density.h"
#include "engines/gpu/texture_lookup.h"
#include "engines/gpu/view_dev.h"

#include <math.h>
#include <stdint.h>

namespace owgpu {

inline constexpr int kMaxScatterOctaves = 6;
inline constexpr float kSunStepGrowth = 1.6f;
inline constexpr int kFlashShadowSamples = 6;

// Henyey-Greenstein phase of anisotropy g at the cosine mu between the view ray and
// the direction to the light.
WH_HD inline float HenyeyGreenstein(float g, float mu) {
    const float k = 1.0f + g * g - 2.0f * g * mu;
    return (1.0f - g * g) / MaxF(4.0f * kPi * k * sqrtf(k), 1e-6f);
}

// Three quarters forward lobe, a quarter back lobe of -0.3 its anisotropy.
WH_HD inline float TwoLobePhase(float g, float mu) {
    return 0.75f * HenyeyGreenstein(g, mu) + 0.25f * HenyeyGreenstein(ClampF(-0.3f * g, -0.95f, 0.95f), mu);
}

// The octave sum of multiple scattering: octave i scales the optical depth, the
// anisotropy and the light by q^i.
WH_HD inline float MultipleScattering(const olcloud::CloudParams& p, float g, float mu, float tauSun) {
    const int32_t octaves = p.msOctaves < 1 ? 1 : (p.msOctaves > kMaxScatterOctaves ? kMaxScatterOctaves : p.msOctaves);
    const float q = p.msGain > 0.0f && p.msGain < 1.0f ? p.msGain : 0.5f;
    float sum = 0.0f, qi = 1.0f;
    for (int32_t i = 0; i < octaves; ++i) {
        const float gi = ClampF(g * qi, -0.95f, 0.95f);
        sum += qi * expf(-tauSun * qi) * TwoLobePhase(gi, mu);
        qi *= q;
    }
    return sum;
}

// Optical depth towards the sun from shifted layer-space point p: lightStepCount grid
// samples at the midpoints of steps growing 1.6 times; with the exact-sun bit the
// first step's near half is taken from four model samples instead. `footprint` is the
// pixel's size at p (layer units).
WH_HD inline float SunOpticalDepth(const ViewDev& v, const LayerDev& l, float3 p, float footprint, float minVoxel) {
    const float3 sun = l.sunDirLayer;
    const int32_t n = l.lightStepCount;
    const float first = MaxF(l.lightDistance * v.lightReach / (3.0f * static_cast<float>(n)), minVoxel);
    const bool exact = (v.exactMask & kExactSunSamples) != 0;
    const float perDensity = v.densityMul * l.extinction;
    float sum = 0.0f, start = 0.0f, step = first;
    for (int32_t i = 0; i < n; ++i) {
        const float mid = start + step * 0.5f;
        const float d = LayerGridDensity(l, p + sun * mid, 0.0f, 0, nullptr);
        sum += d * perDensity * (i == 0 && exact ? 0.5f * step : step);
        start += step;
        step *= kSunStepGrowth;
    }
    if (exact) {
        const float at[4] = {0.08f, 0.24f, 0.48f, 0.80f};
        const float weight[4] = {0.16f, 0.16f, 0.32f, 0.36f};
        float near = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float3 q = p + sun * (at[k] * first);
            const float grid = l.external != 0 ? LayerGridDensity(l, q, 0.0f, 0, nullptr) : 0.0f;
            near += weight[k] * ModelDensity(v, l, q, footprint, grid);
        }
        sum += near * l.extinction * 0.5f * first;
    }
    return sum * v.shadowDensity * l.material.densityScale;
}

// Optical depth from shifted layer-space point p towards the flashes' weighted world
// centre, shortened to four glow radii: the mean of six grid samples along the way.
WH_HD inline float FlashOpticalDepth(const ViewDev& v, const LayerDev& l, float3 p, float3 centre, float dL) {
    float3 toward = ToLayerPoint(l.toLayer, centre) - l.windOffset - p;
    const float length = sqrtf(LengthSq(toward));
    const float limit = dL * v.glowRadius * 4.0f;
    if (length > limit) toward = toward * (limit / length);
    float sum = 0.0f;
    for (int k = 0; k < kFlashShadowSamples; ++k) {
        const float f = (static_cast<float>(k) + 0.5f) / static_cast<float>(kFlashShadowSamples);
        sum += LayerGridDensity(l, p + toward * f, 0.0f, 0, nullptr);
    }
    return sum / static_cast<float>(kFlashShadowSamples) * MinF(length, limit) * v.densityMul * l.extinction *
           l.material.densityScale;
}

// Flash light at a sample from the frame's in-cloud flashes: a close glow shadowed by
// the cloud towards the flashes' weighted centre, and a broad fill that reaches far
// beyond the glow. Where the glow is too faint to be worth the shadow samples, both
// go unshadowed, so the fill fades smoothly with distance.
WH_HD inline float FlashLighting(const ViewDev& v, const LayerDev& l, float3 p, float3 world, float dL) {
    float a = 0.0f, fill = 0.0f;
    float3 centre = V3(0.0f);
    const float radius = v.glowRadius;
    for (int32_t i = 0; i < v.flashCount; ++i) {
        const float4 f = v.flashes[i];
        const float3 at = Xyz(f);
        const float d = sqrtf(LengthSq(at - world));
        const float w = f.w * expf(-d / radius) / (1.0f + d * d / (radius * radius));
        a += w;
        centre += at * w;
        fill += f.w / (1.0f + d * d / (4.0f * radius * radius));
    }
    const float glow = 8.0f * a;
    const float tau = glow > 1e-4f ? FlashOpticalDepth(v, l, p, centre / a, dL) : 0.0f;
    return glow * (0.7f * expf(-0.3f * tau) + 0.3f * expf(-0.06f * tau)) + fill * (0.65f * expf(-0.02f * tau) + 0.35f);
}

struct SampleLight {
    float3 sun;     // sun and flashes
    float3 sky;
    float3 ground;
    float tauSun;
};

// The light of a sample of density d at shifted layer-space point p (world point
// `world`), seen along a ray with cosine mu to the layer's sun; dL turns world lengths
// into layer lengths and `footprint` is the pixel's size at p in layer units.
WH_HD inline SampleLight LightAtSample(const ViewDev& v, const LayerDev& l, float3 p, float3 world, float d, float mu,
                                       float dL, float footprint, float minVoxel) {
    const olcloud::CloudParams& params = l.params;
    const olcloud::VolumeMaterial& mat = l.material;
    SampleLight out;
    out.tauSun = SunOpticalDepth(v, l, p, footprint, minVoxel);

    float factor = MultipleScattering(params, params.phaseG, mu, out.tauSun);
    const float powder = params.powder > 0.0f
                             ? 1.0f + Clamp01(params.powder) * (2.0f * (1.0f - expf(-2000.0f * d * l.extinction)) - 1.0f)
                             : 1.0f;
    const float k = Clamp01(v.powder * mat.powderMul);
    factor *= 2.1f * ((1.0f - k) * 0.5f + k * powder * 0.5f);
    const float m = Clamp01(mu);
    factor *= 1.0f + m * m * 2.0f * v.silverLining * mat.silverLiningMul * (1.0f - Clamp01(2.5f * d));

    const float h = Clamp01((p.z - l.deckZMin) / MaxF(1.0f, l.deckZMax - l.deckZMin));
    float sky, ground;
    if (v.giOn > 0.0f && l.giGrid.valid != 0) {
        const float2 gi = LightGridValue(l.giGrid, p.x, p.y, p.z);
        sky = gi.x;
        ground = gi.y;
    } else {
        sky = 0.15f + 0.85f * h * h;
        ground = 0.3f * (1.0f - h);
    }

    float3 albedo = Load3(mat.albedo);
    if (mat.baseTintAmount > 0.0f) {
        const float u = Clamp01(h / MaxF(mat.baseTintHeight, 0.001f));
        const float s = mat.baseTintAmount * (1.0f - olcloud::Smooth(u));
        albedo *= V3(1.0f) + (Load3(mat.baseTint) - V3(1.0f)) * s;
    }

    out.sun = v.sunColour * albedo * MinF(factor, 10.0f);
    if (l.lightGrid.valid != 0) {
        const float2 scattered = LightGridValue(l.lightGrid, p.x, p.y, p.z);
        out.sun += v.sunColour * albedo * (0.22f * scattered.x + 0.08f * scattered.y);
    }
    out.sky = v.skyAmbient * albedo * (MaxF(sky, v.ambientFloor) * mat.skyLightMul);
    out.ground = v.groundAmbient * albedo * ground;
    if (v.flashCount > 0 && v.flashes != nullptr) out.sun += v.flashColour * FlashLighting(v, l, p, world, dL);
    return out;
}

}  // namespace owgpu
