// The finish of one pixel: exposure, saturation, contrast, tone curve and gamma, then
// the background under it (procedural sky with sun glow and disc, the environment map
// or the host colour). Host-device functions: the GPU display finish calls the same
// code with the same record, so both engines finish a pixel identically.
#pragma once

#include "common/host_device.h"
#include "engines/records/finish_const.h"
#include "engines/records/render_settings.h"

#include <math.h>

namespace owfinish {

struct Float3 {
    float x, y, z;
};

struct Rgba {
    float r, g, b, a;
};

WH_HD inline float Clamp01f(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

WH_HD inline float Smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

WH_HD inline Float3 MakeFloat3(const float* v) { return Float3{v[0], v[1], v[2]}; }

// The sun's colour shift with warmth w in -1..1: warmer towards orange, colder towards blue.
WH_HD inline Float3 WarmthTint(float warmth) {
    const float w = warmth < -1.0f ? -1.0f : (warmth > 1.0f ? 1.0f : warmth);
    if (w >= 0.0f) return Float3{1.0f, 0.96f - 0.34f * w, 0.9f - 0.58f * w};
    const float v = -w;
    return Float3{1.0f - 0.2f * v, 0.96f - 0.06f * v, 0.9f + 0.1f * v};
}

// Warmth tint x colour x scale.
WH_HD inline Float3 SunWarmthTint(float warmth, Float3 colour, float scale) {
    const Float3 t = WarmthTint(warmth);
    return Float3{t.x * colour.x * scale, t.y * colour.y * scale, t.z * colour.z * scale};
}

// Sky colours and the sun's transmitted colour by the sun's elevation: air-mass
// reddening, twilight glow on the horizon and a night sky. With `skyAuto` off the
// settings' colours stand and the sun factor is white.
WH_HD inline void SunSkyByElevation(const RenderSettings& s, Float3 sun, Float3* zenith, Float3* horizon,
                                    Float3* ground, Float3* sunFactor) {
    *zenith = MakeFloat3(s.zenith);
    *horizon = MakeFloat3(s.horizon);
    *ground = MakeFloat3(s.ground);
    *sunFactor = Float3{1.0f, 1.0f, 1.0f};
    if (!s.skyAuto) return;

    const float kRadToDeg = 57.29577951308232f;
    const float kDegToRad = 0.017453292519943295f;
    const float len = sqrtf(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    float sinE = len > 1e-6f ? sun.z / len : sun.z;
    sinE = sinE < -1.0f ? -1.0f : (sinE > 1.0f ? 1.0f : sinE);
    const float e = asinf(sinE) * kRadToDeg;
    const float e1 = e > -0.5f ? e : -0.5f;

    // Kasten and Young's air mass.
    const float m = 1.0f / (sinf(e1 * kDegToRad) + 0.50572f * powf(e1 + 6.07995f, -1.6364f));
    const float a = m - 1.0f;

    const float r = Smoothstep01(Clamp01f((e + 1.5f) / 3.0f));
    *sunFactor = Float3{expf(-0.075f * a) * r, expf(-0.17f * a) * r, expf(-0.4f * a) * r};

    const float d = Smoothstep01(Clamp01f((e + 7.0f) / 19.0f));
    const float k = Smoothstep01(Clamp01f((e + 6.0f) / 7.0f)) * Smoothstep01(Clamp01f((22.0f - e) / 19.0f));
    const float na = Smoothstep01(Clamp01f(d / 0.35f));
    const float nb = Smoothstep01(Clamp01f((d - 0.35f) / 0.65f));

    const Float3 night{na * 0.026f + 0.004f, na * 0.054f + 0.006f, na * 0.184f + 0.016f};
    *zenith = Float3{night.x + nb * (s.zenith[0] - night.x), night.y + nb * (s.zenith[1] - night.y),
                     night.z + nb * (s.zenith[2] - night.z)};

    const float r1 = 0.65f * r + 0.35f;
    const Float3 glow{0.95f * r1, 0.5f * r1, 0.22f * r1};
    const Float3 nightFloor{0.01f, 0.012f, 0.022f};
    *horizon = Float3{((glow.x - s.horizon[0]) * k + s.horizon[0] - nightFloor.x) * d + nightFloor.x,
                      ((glow.y - s.horizon[1]) * k + s.horizon[1] - nightFloor.y) * d + nightFloor.y,
                      ((glow.z - s.horizon[2]) * k + s.horizon[2] - nightFloor.z) * d + nightFloor.z};

    const float g = 0.95f * d + 0.05f;
    *ground = Float3{g * s.ground[0], g * s.ground[1], g * s.ground[2]};
}

// Tone curves: 0 clamp, 2 Reinhard, 3 Hable's filmic curve (exposure bias 2, white
// 11.2), 1 and anything else the filmic fit. Values not above 0 (and NaN) give 0.
WH_HD inline float ToneMapValue(float x, int type) {
    if (!(x > 0.0f)) return 0.0f;
    if (type == 0) return Clamp01f(x);
    if (type == 2) return x / (x + 1.0f);
    if (type == 3) {
        const float X = 2.0f * x;
        const float f = ((0.15f * X + 0.05f) * X + 0.004f) / ((0.15f * X + 0.5f) * X + 0.06f);
        return Clamp01f((f - 0.0666667f) / 0.72512937f);
    }
    return Clamp01f((2.51f * x + 0.03f) * x / ((2.43f * x + 0.59f) * x + 0.14f));
}

// Bilinear RGB of one lat-long level in direction d, times the environment multiplier:
// longitudes wrap, latitudes clamp. Black for a missing or degenerate level.
WH_HD inline Float3 SampleLatLong(const FinishEnv& env, int level, Float3 d) {
    const Float3 black{0.0f, 0.0f, 0.0f};
    if (level < 0 || level > 2) return black;
    const float* texels = env.level[level];
    const int w = env.width[level];
    const int h = env.height[level];
    if (texels == nullptr || w <= 1 || h <= 1) return black;

    const float kPi = 3.14159265358979f;
    const float dz = d.z < -1.0f ? -1.0f : (d.z > 1.0f ? 1.0f : d.z);
    const float u = (atan2f(d.y, d.x) / (2.0f * kPi) + 0.5f) * static_cast<float>(w) - 0.5f;
    const float v = acosf(dz) / kPi * static_cast<float>(h) - 0.5f;
    if (!(u > -2.0f && u < static_cast<float>(w) + 2.0f && v > -2.0f && v < static_cast<float>(h) + 2.0f)) {
        return black;  // NaN direction
    }
    const float uf = floorf(u);
    const float vf = floorf(v);
    const float fx = u - uf;
    const float fy = v - vf;
    int x0 = static_cast<int>(uf) % w;
    if (x0 < 0) x0 += w;
    const int x1 = (x0 + 1) % w;
    int y0 = static_cast<int>(vf);
    int y1 = y0 + 1;
    y0 = y0 < 0 ? 0 : (y0 > h - 1 ? h - 1 : y0);
    y1 = y1 < 0 ? 0 : (y1 > h - 1 ? h - 1 : y1);

    const float* t00 = texels + (static_cast<size_t>(y0) * static_cast<size_t>(w) + static_cast<size_t>(x0)) * 3;
    const float* t10 = texels + (static_cast<size_t>(y0) * static_cast<size_t>(w) + static_cast<size_t>(x1)) * 3;
    const float* t01 = texels + (static_cast<size_t>(y1) * static_cast<size_t>(w) + static_cast<size_t>(x0)) * 3;
    const float* t11 = texels + (static_cast<size_t>(y1) * static_cast<size_t>(w) + static_cast<size_t>(x1)) * 3;
    float out[3];
    for (int c = 0; c < 3; ++c) {
        const float top = t00[c] + (t10[c] - t00[c]) * fx;
        const float bottom = t01[c] + (t11[c] - t01[c]) * fx;
        out[c] = (top + (bottom - top) * fy) * env.mul;
    }
    return Float3{out[0], out[1], out[2]};
}

// The procedural sky in direction d: horizon-to-zenith (or ground) gradient, warm
// glow towards a low sun, sun glow and sun disc.
WH_HD inline Float3 ProceduralSkyColour(const FinishConst& fc, Float3 d) {
    const float z = d.z;
    const float* target = z >= 0.0f ? fc.zenith : fc.ground;
    const float t = z >= 0.0f ? powf(z < 1.0f ? z : 1.0f, 0.45f) : Clamp01f(-4.0f * z);
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = fc.horizon[i] + t * (target[i] - fc.horizon[i]);

    const float s = Clamp01f(d.x * fc.sunDir[0] + d.y * fc.sunDir[1] + d.z * fc.sunDir[2]);

    const float w = fc.warmGlow;
    if (w > 0.0f && z > -0.05f) {
        const float f = powf(Clamp01f(1.0f - (z > 0.0f ? z : 0.0f)), 6.0f) * w * (0.7f * s * s + 0.3f);
        const float k = 1.0f - 0.45f * w * Clamp01f(z);
        for (int i = 0; i < 3; ++i) c[i] = (0.9f * fc.sunColour[i] - k * c[i]) * f + k * c[i];
    }
    if (fc.sunGlow > 0.0f) {
        const float glow = (0.25f * powf(s, 64.0f) + 3.0f * powf(s, 1500.0f)) * fc.sunGlow;
        for (int i = 0; i < 3; ++i) c[i] += glow * fc.sunColour[i];
    }
    if (fc.sunDisc > 0.0f) {
        const float q = cosf(0.0047f * fc.sunDisc);
        const float disc = Clamp01f(4.0f * (s - q) / (1.0f - q + 1e-6f)) * 4.0f;
        for (int i = 0; i < 3; ++i) c[i] += disc * fc.sunColour[i];
    }
    return Float3{c[0], c[1], c[2]};
}

// Exposure, saturation, contrast and (in display output without host colour
// management) the tone curve and gamma, in place on an unpremultiplied colour.
WH_HD inline void GradeColour(const FinishConst& fc, float* c) {
    for (int i = 0; i < 3; ++i) c[i] *= fc.exposure;
    if (fc.saturation != 1.0f) {
        const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
        for (int i = 0; i < 3; ++i) c[i] = (c[i] - l) * fc.saturation + l;
    }
    if (fc.contrast != 1.0f) {
        for (int i = 0; i < 3; ++i) c[i] = c[i] > 0.0f ? 0.18f * powf(c[i] / 0.18f, fc.contrast) : 0.0f;
    }
    if (fc.outputSpace == 0 && fc.linearMode == 0) {
        for (int i = 0; i < 3; ++i) {
            c[i] = ToneMapValue(c[i], fc.toneMap);
            if (fc.gammaMode == 1) c[i] = powf(c[i], fc.invGamma);
        }
    }
}

// A display-referred colour (sky, host background) made linear: used when the
// output is linear or the host applies the gamma.
WH_HD inline Float3 LineariseBackground(const FinishConst& fc, Float3 b) {
    const float p = 1.0f / fc.invGamma;  // max(gamma, 0.5)
    return Float3{powf(b.x > 0.0f ? b.x : 0.0f, p), powf(b.y > 0.0f ? b.y : 0.0f, p),
                  powf(b.z > 0.0f ? b.z : 0.0f, p)};
}

// The environment direction turned by the environment rotation about z.
WH_HD inline Float3 RotateToEnv(const FinishEnv& env, Float3 d) {
    return Float3{env.rotCos * d.x + env.rotSin * d.y, env.rotCos * d.y - env.rotSin * d.x, d.z};
}

// One premultiplied linear RGBA pixel (4 floats) seen along direction d -> display RGBA.
WH_HD inline Rgba FinishPixel(const FinishConst& fc, const float* pixel, Float3 d) {
    const float a = Clamp01f(pixel[3]);
    float c[3] = {0.0f, 0.0f, 0.0f};
    if (a > 1e-5f) {
        for (int i = 0; i < 3; ++i) c[i] = pixel[i] / a;
        GradeColour(fc, c);
    }
    for (int i = 0; i < 3; ++i) c[i] *= a;

    if (fc.backgroundMode == 1 && fc.env.present != 0 && fc.env.showBehind != 0) {
        const Float3 e = SampleLatLong(fc.env, 0, RotateToEnv(fc.env, d));
        float b[3] = {e.x, e.y, e.z};
        GradeColour(fc, b);
        return Rgba{c[0] + (1.0f - a) * b[0], c[1] + (1.0f - a) * b[1], c[2] + (1.0f - a) * b[2], 1.0f};
    }
    Float3 b;
    if (fc.backgroundMode == 1) {
        b = ProceduralSkyColour(fc, d);
    } else if (fc.backgroundMode == 2) {
        b = MakeFloat3(fc.hostBackground);
    } else {
        return Rgba{c[0], c[1], c[2], a};
    }
    if (fc.outputSpace == 1 || fc.gammaMode == 0) b = LineariseBackground(fc, b);
    return Rgba{c[0] + (1.0f - a) * b.x, c[1] + (1.0f - a) * b.y, c[2] + (1.0f - a) * b.z, 1.0f};
}

}  // namespace owfinish
