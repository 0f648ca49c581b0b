// Reads of the mesh materials' RGBA8 textures at a hit, for the device routines: the
// usable-index rule, the material's UV transform, and the sRGB decode of colour maps.
//
// Texture fetches exist on the device and in the CPU backend; nvcc's host pass and
// host code of the device build compile these bodies without a fetch (they never run
// there).
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "platform/cuda/runtime.h"

#include <math.h>

#if defined(__CUDA_ARCH__) || !(defined(__CUDACC__) || defined(WH_CUDA_RUNTIME))
#define WH_MESH_TEXTURE_FETCHES 1
#else
#define WH_MESH_TEXTURE_FETCHES 0
#endif

namespace owgpu {

// The material of a triangle; an id outside the uploaded materials reads material 0.
WH_HD inline const MeshMaterial& TriangleMaterial(const MeshDev& m, int32_t triangle) {
    const int32_t id = m.materialIds[triangle];
    return m.materials[id >= 0 && id < m.materialCount ? id : 0];
}

// The upload has already turned indices of failed textures into -1.
WH_HD inline bool TextureUsable(const MeshDev& m, int32_t index) { return index >= 0 && index < m.textureCount; }

// The corner UVs of a triangle blended with the hit's weights (w, u, v).
WH_HD inline float2 HitUv(const MeshDev& m, int32_t triangle, float u, float v) {
    const float* c = m.uvs + 6 * static_cast<size_t>(triangle);
    const float w = 1.0f - u - v;
    return make_float2(c[0] * w + c[2] * u + c[4] * v, c[1] * w + c[3] * u + c[5] * v);
}

// Look-up coordinates of interpolated UVs under a transform (scaleU, scaleV, offsetU,
// offsetV); the image's first row is its top, v = 1.
WH_HD inline float2 TextureCoords(const float transform[4], float2 uv) {
    return make_float2(uv.x * transform[0] + transform[2], 1.0f - (uv.y * transform[1] + transform[3]));
}

// The texel of a usable texture at look-up coordinates (s, t): RGBA in 0..1, wrapped
// and filtered by the texture object.
WH_HD inline float4 TextureTexel(const MeshDev& m, int32_t index, float s, float t) {
#if WH_MESH_TEXTURE_FETCHES
    return tex2D<float4>(static_cast<cudaTextureObject_t>(m.textures[index]), s, t);
#else
    (void)m;
    (void)index;
    (void)s;
    (void)t;
    return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
#endif
}

WH_HD inline float4 MaterialTexel(const MeshDev& m, int32_t index, const float transform[4], float2 uv) {
    const float2 st = TextureCoords(transform, uv);
    return TextureTexel(m, index, st.x, st.y);
}

// The standard sRGB curve, display-encoded to linear.
WH_HD inline float SrgbToLinear(float x) {
    return x <= 0.04045f ? x / 12.92f : powf((x + 0.055f) / 1.055f, 2.4f);
}
WH_HD inline float3 SrgbToLinear(float3 c) { return V3(SrgbToLinear(c.x), SrgbToLinear(c.y), SrgbToLinear(c.z)); }

// The packed corner colours of a triangle (red lowest) blended with (w, u, v) and
// decoded; false when none of the three has a non-zero alpha byte.
WH_HD inline bool CornerColour(const uint32_t* corners, int32_t triangle, float u, float v, float3* out) {
    const uint32_t* c = corners + 3 * static_cast<size_t>(triangle);
    if (((c[0] | c[1] | c[2]) >> 24) == 0u) return false;
    const float w = 1.0f - u - v;
    float rgb[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 8 * ch;
        const float b0 = static_cast<float>((c[0] >> shift) & 0xFFu) / 255.0f;
        const float b1 = static_cast<float>((c[1] >> shift) & 0xFFu) / 255.0f;
        const float b2 = static_cast<float>((c[2] >> shift) & 0xFFu) / 255.0f;
        rgb[ch] = SrgbToLinear(b0 * w + b1 * u + b2 * v);
    }
    *out = V3(rgb[0], rgb[1], rgb[2]);
    return true;
}

}  // namespace owgpu

#undef WH_MESH_TEXTURE_FETCHES
