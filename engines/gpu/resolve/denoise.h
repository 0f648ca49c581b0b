// The edge-avoiding a-trous denoiser of the resolve, one pixel at a time: colour is
// divided by the surface albedo first (so texture detail survives), filtered with a
// B3-spline kernel of 5 x 5 taps spread by a doubling step, stopped at normal, depth
// and luminance edges, then multiplied by the albedo again.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "platform/cuda/runtime.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>

namespace owgpu {

// Surfaces darker than this keep their colour's scale when demodulated.
inline constexpr float kAlbedoFloor = 0.03f;

// Filter passes for a sample count: fewer as the noise falls.
WH_HD inline int32_t DenoisePassCount(int32_t samples) { return samples <= 7 ? 5 : (samples <= 31 ? 4 : 3); }

// The luminance stop's sigma for a sample count.
WH_HD inline float DenoiseSigma(int32_t samples) {
    const float s = static_cast<float>(samples > 0 ? samples : 1);
    return MinF(0.12f * sqrtf(MaxF(16.0f / s, 1.0f)), 0.45f);
}

WH_HD inline float Luminance(float4 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

WH_HD inline size_t PixelIndex(int32_t x, int32_t y, int32_t width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// The mean guides of pixel i and its colour, demodulated where a surface was seen in
// more than half of the samples.
WH_HD inline void DenoisePrepPixel(const float4* accumulation, const float4* normalGuide, const float4* albedoGuide,
                                   float invSamples, size_t i, float4* colour, float4* meanNormal,
                                   float4* meanAlbedo) {
    const float4 a = accumulation[i];
    const float4 m = make_float4(a.x * invSamples, a.y * invSamples, a.z * invSamples, a.w * invSamples);
    const float4 ag = albedoGuide[i];
    if (ag.w * invSamples > 0.5f) {
        const float3 albedo = V3(MaxF(ag.x / ag.w, kAlbedoFloor), MaxF(ag.y / ag.w, kAlbedoFloor),
                                 MaxF(ag.z / ag.w, kAlbedoFloor));
        const float4 ng = normalGuide[i];
        const float3 n = Normalise(V3(ng.x, ng.y, ng.z) / ag.w);
        meanAlbedo[i] = make_float4(albedo.x, albedo.y, albedo.z, 1.0f);
        meanNormal[i] = make_float4(n.x, n.y, n.z, ng.w / ag.w);
        colour[i] = make_float4(m.x / albedo.x, m.y / albedo.y, m.z / albedo.z, m.w);
    } else {
        meanAlbedo[i] = make_float4(1.0f, 1.0f, 1.0f, 0.0f);
        meanNormal[i] = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        colour[i] = m;
    }
}

WH_HD inline float Dot3(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One filter pass at pixel (x, y) with taps `step` pixels apart.
WH_HD inline float4 DenoisePassPixel(const float4* in, const float4* meanNormal, const float4* meanAlbedo,
                                     int32_t width, int32_t height, int32_t x, int32_t y, int32_t step,
                                     float sigma) {
    const size_t p = PixelIndex(x, y, width);
    const float4 c = in[p];
    if (meanAlbedo[p].w < 0.5f) return c;
    const float4 np = meanNormal[p];

    // The reference luminance: at the finest step the mean over the 3 x 3 surface
    // pixels facing the same way, which keeps a single bright sample from setting it.
    float lp = Luminance(c);
    if (step == 1) {
        float sum = 0.0f;
        int count = 0;
        for (int32_t j = -1; j <= 1; ++j) {
            for (int32_t i = -1; i <= 1; ++i) {
                const int32_t qx = x + i, qy = y + j;
                if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
                const size_t q = PixelIndex(qx, qy, width);
                if (meanAlbedo[q].w < 0.5f || Dot3(np, meanNormal[q]) < 0.9f) continue;
                sum += Luminance(in[q]);
                ++count;
            }
        }
        if (count > 0) lp = sum / static_cast<float>(count);
    }

    const float h[5] = {1.0f / 16.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 4.0f, 1.0f / 16.0f};
    const float depthScale = np.w * 0.01f * static_cast<float>(step) + 0.001f;
    float wsum = 0.0f;
    float3 sum = V3(0.0f);
    for (int32_t j = -2; j <= 2; ++j) {
        for (int32_t i = -2; i <= 2; ++i) {
            const int32_t qx = x + i * step, qy = y + j * step;
            if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
            const size_t q = PixelIndex(qx, qy, width);
            if (meanAlbedo[q].w < 0.5f) continue;
            const float4 nq = meanNormal[q];
            const float4 cq = in[q];
            const float lq = Luminance(cq);
            const float facing = MaxF(0.0f, Dot3(np, nq));
            const float f2 = facing * facing, f4 = f2 * f2, f8 = f4 * f4, f16 = f8 * f8, f32 = f16 * f16;
            const float w = h[i + 2] * h[j + 2] * (f32 * f32) * expf(-fabsf(np.w - nq.w) / depthScale) *
                            expf(-fabsf(lp - lq) / (MaxF(lp, lq) * sigma + 0.01f));
            wsum += w;
            sum += V3(cq.x, cq.y, cq.z) * w;
        }
    }
    if (!(wsum > 1e-8f)) return c;
    return make_float4(sum.x / wsum, sum.y / wsum, sum.z / wsum, c.w);
}

// The filtered colour of pixel i multiplied by its albedo again.
WH_HD inline void DenoiseFinishPixel(float4* colour, const float4* meanAlbedo, size_t i) {
    const float4 a = meanAlbedo[i];
    if (a.w < 0.5f) return;
    float4& c = colour[i];
    c.x *= a.x;
    c.y *= a.y;
    c.z *= a.z;
}

}  // namespace owgpu
