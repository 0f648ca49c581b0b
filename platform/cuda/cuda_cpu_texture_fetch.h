// CPU backend: the texture fetch that kernels inline. Included by cuda_cpu_texture.h.
//
// A fetch finds its texture object in a flat slot table (no call, no lock), then runs
// the filter specialised for the texel format at creation, with the address mode and
// weights of each axis worked out once rather than per tap. It computes exactly what
// the generic fetch of cuda_cpu_texture.cpp computes, operation for operation, so the
// two agree bit for bit: same weights (x weight times y weight times z weight), the
// same taps in the same order (x fastest), a zero-weight tap skipped, a border tap
// adding the border colour. Only the channels the caller returns are computed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

struct cudaArray;

namespace cpu::detail {

// How the channels of a texel become floats: one filter instantiation each. Generic
// sends fetches through the out-of-line fetch (the baseline benchmarks compare with).
enum class TexelKind : uint8_t { U8, U8Norm, S8, S8Norm, U16, U16Norm, S16, S16Norm, U32, S32, F32, Generic };

inline constexpr size_t kTextureSlots = size_t(1) << 16;

// A texture object with its array's layout copied out for the fetch. `array` becomes
// null when the array is freed under the live object; the texels stay where they
// are for as long as the array lives.
struct TextureObject {
    cudaTextureObject_t handle;
    std::atomic<const cudaArray*> array;
    cudaTextureDesc desc;
    const unsigned char* texels;
    size_t size[3];         // width, height, depth (at least 1)
    float extent[3];        // the sizes as floats, for normalised coordinates
    size_t stride[3];       // bytes from one texel to the next along each axis
    int channels;
    std::atomic<TexelKind> kind;
};

// Slot s holds the object whose handle's low 32 bits are s + 1, or null. Written by
// the runtime calls under the backend's lock, read by device threads without one.
extern std::atomic<TextureObject*> gTextureSlots[kTextureSlots];

// The out-of-line fetch: generic over formats and modes, and the one that records a
// fault for a handle that reads nothing.
void GenericTextureFetch(cudaTextureObject_t tex, int dims, float x, float y, float z, float out[4]);

// The live object behind `tex`, or null for a handle that is 0, destroyed or over a
// freed array.
inline const TextureObject* LiveTexture(cudaTextureObject_t tex) {
    const uint64_t slot = (tex & 0xFFFFFFFFull) - 1;
    if (slot >= kTextureSlots) return nullptr;
    const TextureObject* t = gTextureSlots[slot].load(std::memory_order_acquire);
    if (t == nullptr || t->handle != tex || t->array.load(std::memory_order_acquire) == nullptr) return nullptr;
    return t;
}

// A coordinate in texels: normalised ones scaled by the axis size, NaN read as 0 and
// the range bounded so that the index fits.
inline float TexelCoordinate(float c, float extent, bool normalised) {
    if (normalised) c *= extent;
    if (!(c == c)) c = 0.0f;
    return std::clamp(c, -1e9f, 1e9f);
}

// Addresses index i on an axis of n texels; false when it falls on the border.
inline bool AddressTexel(long long i, size_t n, cudaTextureAddressMode mode, size_t& out) {
    const auto nn = static_cast<long long>(n);
    if (i >= 0 && i < nn) {
        out = static_cast<size_t>(i);
        return true;
    }
    switch (mode) {
        case cudaAddressModeWrap: out = static_cast<size_t>(((i % nn) + nn) % nn); return true;
        case cudaAddressModeBorder: return false;
        case cudaAddressModeClamp:
        case cudaAddressModeMirror:
        default: out = i < 0 ? 0 : n - 1; return true;
    }
}

namespace texel {
template <class Raw>
inline Raw Load(const unsigned char* p) {
    Raw v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
struct U8 {
    using Raw = uint8_t;
    static float Value(const unsigned char* p) { return static_cast<float>(p[0]); }
};
struct U8Norm {
    using Raw = uint8_t;
    static float Value(const unsigned char* p) { return static_cast<float>(p[0]) / 255.0f; }
};
struct S8 {
    using Raw = int8_t;
    static float Value(const unsigned char* p) { return static_cast<float>(static_cast<signed char>(p[0])); }
};
struct S8Norm {
    using Raw = int8_t;
    static float Value(const unsigned char* p) {
        return std::max(static_cast<float>(static_cast<signed char>(p[0])) / 127.0f, -1.0f);
    }
};
struct U16 {
    using Raw = uint16_t;
    static float Value(const unsigned char* p) { return static_cast<float>(Load<uint16_t>(p)); }
};
struct U16Norm {
    using Raw = uint16_t;
    static float Value(const unsigned char* p) { return static_cast<float>(Load<uint16_t>(p)) / 65535.0f; }
};
struct S16 {
    using Raw = int16_t;
    static float Value(const unsigned char* p) { return static_cast<float>(Load<int16_t>(p)); }
};
struct S16Norm {
    using Raw = int16_t;
    static float Value(const unsigned char* p) {
        return std::max(static_cast<float>(Load<int16_t>(p)) / 32767.0f, -1.0f);
    }
};
struct U32 {
    using Raw = uint32_t;
    static float Value(const unsigned char* p) { return static_cast<float>(Load<uint32_t>(p)); }
};
struct S32 {
    using Raw = int32_t;
    static float Value(const unsigned char* p) { return static_cast<float>(Load<int32_t>(p)); }
};
struct F32 {
    using Raw = float;
    static float Value(const unsigned char* p) { return Load<float>(p); }
};
}  // namespace texel

// The two taps of one axis under linear filtering (one under point filtering): byte
// offsets, whether each is inside (not on the border), and their weights.
struct AxisTaps {
    size_t offset[2];
    bool inside[2];
    float weight[2];
};

inline void LinearAxis(const TextureObject& t, int axis, float c, AxisTaps& a) {
    const float xb = TexelCoordinate(c, t.extent[axis], t.desc.normalizedCoords != 0) - 0.5f;
    const float fl = std::floor(xb);
    const auto i = static_cast<long long>(fl);
    a.weight[1] = xb - fl;
    a.weight[0] = 1.0f - a.weight[1];
    for (int k = 0; k < 2; ++k) {
        size_t at = 0;
        a.inside[k] = AddressTexel(i + k, t.size[axis], t.desc.addressMode[axis], at);
        a.offset[k] = at * t.stride[axis];
    }
}

inline void PointAxis(const TextureObject& t, int axis, float c, AxisTaps& a) {
    const float xc = TexelCoordinate(c, t.extent[axis], t.desc.normalizedCoords != 0);
    size_t at = 0;
    a.inside[0] = AddressTexel(static_cast<long long>(std::floor(xc)), t.size[axis], t.desc.addressMode[axis], at);
    a.offset[0] = at * t.stride[axis];
}

// Adds one tap of `weight` at byte offset `at` (or the border colour) to out.
template <class Texel, int Outs>
inline void AddTap(const TextureObject& t, float weight, bool inside, size_t at, float out[4]) {
    if (!inside) {
        for (int c = 0; c < Outs; ++c) out[c] += weight * t.desc.borderColor[c];
        return;
    }
    const unsigned char* p = t.texels + at;
    for (int c = 0; c < Outs; ++c)
        if (c < t.channels) out[c] += weight * Texel::Value(p + c * sizeof(typename Texel::Raw));
}

template <class Texel, int Dims, int Outs>
void FilterTexels(const TextureObject& t, float x, float y, float z, float out[4]) {
    for (int c = 0; c < Outs; ++c) out[c] = 0.0f;
    const float coord[3] = {x, y, z};
    AxisTaps a[3] = {};
    a[2].inside[0] = true;  // a 2D fetch reads the first slice
    if (t.desc.filterMode == cudaFilterModeLinear) {
        for (int axis = 0; axis < Dims; ++axis) LinearAxis(t, axis, coord[axis], a[axis]);
        constexpr int kDepthTaps = Dims == 3 ? 2 : 1;
        for (int k = 0; k < kDepthTaps; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    float weight = a[0].weight[i] * a[1].weight[j];
                    if constexpr (Dims == 3) weight *= a[2].weight[k];
                    if (weight == 0.0f) continue;
                    AddTap<Texel, Outs>(t, weight, a[0].inside[i] && a[1].inside[j] && a[2].inside[k],
                                        a[0].offset[i] + a[1].offset[j] + a[2].offset[k], out);
                }
        return;
    }
    for (int axis = 0; axis < Dims; ++axis) PointAxis(t, axis, coord[axis], a[axis]);
    AddTap<Texel, Outs>(t, 1.0f, a[0].inside[0] && a[1].inside[0] && a[2].inside[0],
                        a[0].offset[0] + a[1].offset[0] + a[2].offset[0], out);
}

// A filtered fetch of the first Outs channels into out; a handle that reads nothing
// gives zeros and faults the next synchronising call.
template <int Dims, int Outs>
inline void FetchTexture(cudaTextureObject_t tex, float x, float y, float z, float out[4]) {
    const TextureObject* t = LiveTexture(tex);
    if (t == nullptr) return GenericTextureFetch(tex, Dims, x, y, z, out);
    switch (t->kind.load(std::memory_order_relaxed)) {
        case TexelKind::U8: return FilterTexels<texel::U8, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::U8Norm: return FilterTexels<texel::U8Norm, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::S8: return FilterTexels<texel::S8, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::S8Norm: return FilterTexels<texel::S8Norm, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::U16: return FilterTexels<texel::U16, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::U16Norm: return FilterTexels<texel::U16Norm, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::S16: return FilterTexels<texel::S16, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::S16Norm: return FilterTexels<texel::S16Norm, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::U32: return FilterTexels<texel::U32, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::S32: return FilterTexels<texel::S32, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::F32: return FilterTexels<texel::F32, Dims, Outs>(*t, x, y, z, out);
        case TexelKind::Generic: break;
    }
    GenericTextureFetch(tex, Dims, x, y, z, out);
}

template <class T>
struct TexelAs;
template <>
struct TexelAs<float> {
    static constexpr int kChannels = 1;
    static float From(const float v[4]) { return v[0]; }
};
template <>
struct TexelAs<float2> {
    static constexpr int kChannels = 2;
    static float2 From(const float v[4]) { return {v[0], v[1]}; }
};
template <>
struct TexelAs<float4> {
    static constexpr int kChannels = 4;
    static float4 From(const float v[4]) { return {v[0], v[1], v[2], v[3]}; }
};

}  // namespace cpu::detail

template <class T>
inline T tex2D(cudaTextureObject_t tex, float x, float y) {
    float v[4];
    cpu::detail::FetchTexture<2, cpu::detail::TexelAs<T>::kChannels>(tex, x, y, 0.0f, v);
    return cpu::detail::TexelAs<T>::From(v);
}

template <class T>
inline T tex3D(cudaTextureObject_t tex, float x, float y, float z) {
    float v[4];
    cpu::detail::FetchTexture<3, cpu::detail::TexelAs<T>::kChannels>(tex, x, y, z, v);
    return cpu::detail::TexelAs<T>::From(v);
}
