// float3 arithmetic for the device code of the mesh and shading routines, compiled by
// nvcc for the device and by g++ against the CPU backend. Single precision only, so
// host and device agree on every step.
#pragma once

#include "common/host_device.h"
#include "platform/cuda/runtime.h"

#include <math.h>

namespace owgpu {

inline constexpr float kPi = 3.14159265358979f;

WH_HD inline float3 V3(float x, float y, float z) {
    float3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}
WH_HD inline float3 V3(float s) { return V3(s, s, s); }
WH_HD inline float3 Load3(const float* p) { return V3(p[0], p[1], p[2]); }
WH_HD inline float3 Xyz(const float4& v) { return V3(v.x, v.y, v.z); }

WH_HD inline float3 operator+(float3 a, float3 b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
WH_HD inline float3 operator-(float3 a, float3 b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
WH_HD inline float3 operator-(float3 a) { return V3(-a.x, -a.y, -a.z); }
WH_HD inline float3 operator*(float3 a, float3 b) { return V3(a.x * b.x, a.y * b.y, a.z * b.z); }
WH_HD inline float3 operator*(float3 a, float s) { return V3(a.x * s, a.y * s, a.z * s); }
WH_HD inline float3 operator*(float s, float3 a) { return V3(a.x * s, a.y * s, a.z * s); }
WH_HD inline float3 operator/(float3 a, float s) { return V3(a.x / s, a.y / s, a.z / s); }
WH_HD inline float3& operator+=(float3& a, float3 b) { return a = a + b; }
WH_HD inline float3& operator*=(float3& a, float3 b) { return a = a * b; }
WH_HD inline float3& operator*=(float3& a, float s) { return a = a * s; }

WH_HD inline float Dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
WH_HD inline float3 Cross(float3 a, float3 b) {
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
WH_HD inline float LengthSq(float3 a) { return Dot(a, a); }
WH_HD inline float Sum3(float3 a) { return a.x + a.y + a.z; }
WH_HD inline float Mean3(float3 a) { return (a.x + a.y + a.z) / 3.0f; }

// Unit vector; the squared length is clamped at 1e-30 so a zero vector stays finite.
WH_HD inline float3 Normalise(float3 a) {
    const float l2 = Dot(a, a);
    return a * (1.0f / sqrtf(l2 > 1e-30f ? l2 : 1e-30f));
}

WH_HD inline float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
WH_HD inline float Clamp01(float v) { return ClampF(v, 0.0f, 1.0f); }
WH_HD inline float MaxF(float a, float b) { return a > b ? a : b; }
WH_HD inline float MinF(float a, float b) { return a < b ? a : b; }
WH_HD inline float Frac(float v) { return v - floorf(v); }
WH_HD inline float Pow5(float v) {
    const float v2 = v * v;
    return v2 * v2 * v;
}
WH_HD inline float3 Lerp(float3 a, float3 b, float t) { return a + (b - a) * t; }

// A point and a vector through a 3x4 transform of three axis rows and a translation
// row (p x M), as the layer records hold them.
WH_HD inline float3 ToLayerPoint(const float* m, float3 p) {
    return V3(p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
              p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]);
}
WH_HD inline float3 ToLayerVector(const float* m, float3 v) {
    return V3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
              v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

// Two unit axes t, b completing unit n to an orthonormal frame, built from the x axis
// (the y axis when n lies close to x).
WH_HD inline void FrameAbout(float3 n, float3* t, float3* b) {
    const float3 aux = fabsf(n.x) > 0.9f ? V3(0.0f, 1.0f, 0.0f) : V3(1.0f, 0.0f, 0.0f);
    *t = Normalise(Cross(aux, n));
    *b = Cross(n, *t);
}

}  // namespace owgpu
