// CPU backend: the texture fetch that kernels inline. Included by cuda_cpu_texture.h.
//
// A fetch finds its texture object in a flat slot table (no call, no lock), then runs
// the filter specialised for the texel format at creation, with the weights of each
// axis worked out once rather than per tap, and addresses taps one by one only where
// one of them falls on or beyond an edge. It computes exactly what the generic fetch
// of cuda_cpu_texture.cpp computes, operation for operation, so the two agree bit for
// bit: same weights (x weight times y weight times z weight), the same taps in the
// same order (x fastest), a zero-weight tap skipped, a border tap adding the border
// colour. Only the channels the caller returns are computed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct cudaArray;

namespace cpu::detail {

// How the channels of a texel become floats: one filter instantiation each. Generic
// sends fetches through the out-of-line fetch (the baseline benchmarks compare with).
enum class TexelKind : uint8_t { U8, U8Norm, S8, S8Norm, U16, U16Norm, S16, S16Norm, U32, S32, F32, Generic };

inline constexpr size_t kTextureSlots = size_t(1) << 16;

// A texture object with its array's layout copied out for the fetch. `array` becomes
// null when the array is freed under the live object; the texels stay where they
// are for as long as the array lives, and both live until no launch that could
// have found them runs.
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
    TextureObject* nextDeferred;  // destroyed while a launch ran: waiting for it to end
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

// v / d rounded to float, as the single-precision division gives it, through a
// double multiplication, which pipelines where the division does not: for |v| below
// 2^16 and d = 2^k - 1 the quotient lies too far from every rounding midpoint for
// the double product's error to cross one (the test checks every value).
inline float Quotient(int v, double inverse) { return static_cast<float>(static_cast<double>(v) * inverse); }

// Element reads give the integer value, normalised reads map unsigned channels to
// [0, 1] and signed ones to [-1, 1]; 32-bit channels read as they are.
template <class R, bool Normalised>
struct Integer {
    using Raw = R;
    static float Value(const unsigned char* p) {
        const R v = Load<R>(p);
        if constexpr (!Normalised) {
            return static_cast<float>(v);
        } else if constexpr (std::is_signed_v<R>) {
            constexpr double kInverse = 1.0 / static_cast<double>(std::numeric_limits<R>::max());
            return std::max(Quotient(v, kInverse), -1.0f);
        } else {
            constexpr double kInverse = 1.0 / static_cast<double>(std::numeric_limits<R>::max());
            return Quotient(v, kInverse);
        }
    }
};
using U8 = Integer<uint8_t, false>;
using U8Norm = Integer<uint8_t, true>;
using S8 = Integer<int8_t, false>;
using S8Norm = Integer<int8_t, true>;
using U16 = Integer<uint16_t, false>;
using U16Norm = Integer<uint16_t, true>;
using S16 = Integer<int16_t, false>;
using S16Norm = Integer<int16_t, true>;
using U32 = Integer<uint32_t, false>;
using S32 = Integer<int32_t, false>;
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

// Adds one tap of `weight` at byte offset `at` (or the border colour) to sum.
template <class Texel, int Outs>
inline void AddTap(const TextureObject& t, float weight, bool inside, size_t at, float sum[Outs]) {
    if (!inside) {
        for (int c = 0; c < Outs; ++c) sum[c] += weight * t.desc.borderColor[c];
        return;
    }
    const unsigned char* p = t.texels + at;
    for (int c = 0; c < Outs; ++c)
        if (c == 0 || c < t.channels) sum[c] += weight * Texel::Value(p + c * sizeof(typename Texel::Raw));
}

// Linear filtering where every tap lies inside the array, the common case: no
// addressing, one base pointer. A tap of weight 0 adds +0, which leaves the sum as
// skipping it does (the sum, starting at +0, is never -0) even where the texel is
// infinite.
template <class Texel, int Dims, int Outs>
inline void InteriorTaps(const TextureObject& t, const unsigned char* p, const float w1[3], float sum[Outs]) {
    const float wx[2] = {1.0f - w1[0], w1[0]}, wy[2] = {1.0f - w1[1], w1[1]}, wz[2] = {1.0f - w1[2], w1[2]};
    constexpr int kDepthTaps = Dims == 3 ? 2 : 1;
#pragma GCC unroll 2
    for (int k = 0; k < kDepthTaps; ++k)
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j)
#pragma GCC unroll 2
            for (int i = 0; i < 2; ++i) {
                float weight = wx[i] * wy[j];
                if constexpr (Dims == 3) weight *= wz[k];
                const unsigned char* q = p + i * t.stride[0] + j * t.stride[1] + k * t.stride[2];
                for (int c = 0; c < Outs; ++c)
                    if (c == 0 || c < t.channels) {
                        const float v = Texel::Value(q + c * sizeof(typename Texel::Raw));
                        sum[c] += weight != 0.0f ? weight * v : 0.0f;
                    }
            }
}

#if defined(__SSE2__)
// InteriorTaps of a single-channel 3D texture of 16-bit normalised or float texels
// (the cloud grids), four taps to a vector: the same products, conversions and
// masked zero weights, then the eight terms added one by one in tap order.
template <class Texel>
inline constexpr bool kVectorTaps = std::is_same_v<Texel, texel::U16Norm> || std::is_same_v<Texel, texel::F32>;

template <class Texel>
inline float InteriorTaps8(const TextureObject& t, const unsigned char* p, const float w1[3]) {
    const size_t sy = t.stride[1], sz = t.stride[2];
    __m128 v0, v1;  // the taps of slices k = 0 and k = 1, x fastest, then y
    if constexpr (std::is_same_v<Texel, texel::U16Norm>) {
        // Each 32-bit load holds a texel and its x neighbour.
        const __m128i pairs = _mm_set_epi32(static_cast<int>(texel::Load<uint32_t>(p + sy + sz)),
                                            static_cast<int>(texel::Load<uint32_t>(p + sz)),
                                            static_cast<int>(texel::Load<uint32_t>(p + sy)),
                                            static_cast<int>(texel::Load<uint32_t>(p)));
        // Four divisions at once: the generic fetch's quotient exactly.
        const __m128i zero = _mm_setzero_si128();
        const __m128 max = _mm_set1_ps(65535.0f);
        v0 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(pairs, zero)), max);
        v1 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(pairs, zero)), max);
    } else {
        const auto pair = [](const unsigned char* q) {
            return _mm_castsi128_ps(_mm_cvtsi64_si128(static_cast<long long>(texel::Load<uint64_t>(q))));
        };
        v0 = _mm_movelh_ps(pair(p), pair(p + sy));
        v1 = _mm_movelh_ps(pair(p + sz), pair(p + sy + sz));
    }
    const float wx0 = 1.0f - w1[0], wy0 = 1.0f - w1[1], wz0 = 1.0f - w1[2];
    const __m128 wxy = _mm_mul_ps(_mm_set_ps(w1[0], wx0, w1[0], wx0), _mm_set_ps(w1[1], w1[1], wy0, wy0));
    const __m128 weight0 = _mm_mul_ps(wxy, _mm_set1_ps(wz0)), weight1 = _mm_mul_ps(wxy, _mm_set1_ps(w1[2]));
    const __m128 zero = _mm_setzero_ps();
    alignas(16) float terms[8];
    _mm_store_ps(terms, _mm_andnot_ps(_mm_cmpeq_ps(weight0, zero), _mm_mul_ps(weight0, v0)));
    _mm_store_ps(terms + 4, _mm_andnot_ps(_mm_cmpeq_ps(weight1, zero), _mm_mul_ps(weight1, v1)));
    float sum = 0.0f;
    for (const float term : terms) sum += term;
    return sum;
}
#endif

// Linear filtering with a tap on or beyond an edge: each tap addressed per axis.
template <class Texel, int Dims, int Outs>
void EdgeTaps(const TextureObject& t, const float coord[3], float sum[Outs]) {
    AxisTaps a[3] = {};
    a[2].inside[0] = true;  // a 2D fetch reads the first slice
    for (int axis = 0; axis < Dims; ++axis) LinearAxis(t, axis, coord[axis], a[axis]);
    constexpr int kDepthTaps = Dims == 3 ? 2 : 1;
    for (int k = 0; k < kDepthTaps; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                float weight = a[0].weight[i] * a[1].weight[j];
                if constexpr (Dims == 3) weight *= a[2].weight[k];
                if (weight == 0.0f) continue;
                AddTap<Texel, Outs>(t, weight, a[0].inside[i] && a[1].inside[j] && a[2].inside[k],
                                    a[0].offset[i] + a[1].offset[j] + a[2].offset[k], sum);
            }
}

// Where a linear fetch falls: per axis the first tap's index and the second tap's
// weight, as TexelCoordinate, the half-texel shift and std::floor give them; true
// when both taps of every axis lie inside the array.
template <int Dims>
inline bool LinearPosition(const TextureObject& t, const float coord[3], long long first[3], float w1[3]) {
#if defined(__SSE2__)
    // All axes at once. The clamp keeps |xb| below 2^31, where truncating, converting
    // back and stepping down where truncation went up is floor exactly (a non-integer
    // lies below 2^23); xb is never -0, so floor's sign of zero cannot differ.
    __m128 c = _mm_set_ps(0.0f, coord[2], coord[1], coord[0]);
    if (t.desc.normalizedCoords != 0) c = _mm_mul_ps(c, _mm_set_ps(0.0f, t.extent[2], t.extent[1], t.extent[0]));
    c = _mm_and_ps(c, _mm_cmpord_ps(c, c));  // NaN reads as +0
    c = _mm_max_ps(_mm_min_ps(c, _mm_set1_ps(1e9f)), _mm_set1_ps(-1e9f));
    const __m128 xb = _mm_sub_ps(c, _mm_set1_ps(0.5f));
    const __m128i truncated = _mm_cvttps_epi32(xb);
    const __m128 up = _mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), xb);
    const __m128 fl = _mm_sub_ps(_mm_cvtepi32_ps(truncated), _mm_and_ps(up, _mm_set1_ps(1.0f)));
    const __m128i index = _mm_add_epi32(truncated, _mm_castps_si128(up));  // up lanes are -1
    const __m128i last = _mm_set_epi32(0, static_cast<int>(t.size[2]) - 1, static_cast<int>(t.size[1]) - 1,
                                       static_cast<int>(t.size[0]) - 1);
    const __m128i inside = _mm_andnot_si128(_mm_cmplt_epi32(index, _mm_setzero_si128()), _mm_cmplt_epi32(index, last));
    alignas(16) int32_t i[4];
    alignas(16) float w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    _mm_store_ps(w, _mm_sub_ps(xb, fl));
    for (int axis = 0; axis < Dims; ++axis) {
        first[axis] = i[axis];
        w1[axis] = w[axis];
    }
    constexpr int kAxes = (1 << Dims) - 1;
    return (_mm_movemask_ps(_mm_castsi128_ps(inside)) & kAxes) == kAxes;
#else
    bool interior = true;
    for (int axis = 0; axis < Dims; ++axis) {
        const float xb = TexelCoordinate(coord[axis], t.extent[axis], t.desc.normalizedCoords != 0) - 0.5f;
        const float fl = std::floor(xb);
        first[axis] = static_cast<long long>(fl);
        w1[axis] = xb - fl;
        interior = interior && first[axis] >= 0 && first[axis] + 1 < static_cast<long long>(t.size[axis]);
    }
    return interior;
#endif
}

template <class Texel, int Dims, int Outs>
void FilterTexels(const TextureObject& t, float x, float y, float z, float out[4]) {
    float sum[Outs];
    for (int c = 0; c < Outs; ++c) sum[c] = 0.0f;
    const float coord[3] = {x, y, z};
    if (t.desc.filterMode == cudaFilterModeLinear) {
        long long first[3] = {0, 0, 0};
        float w1[3] = {0.0f, 0.0f, 0.0f};
        const bool interior = LinearPosition<Dims>(t, coord, first, w1);
        size_t at = 0;
        for (int axis = 0; axis < Dims; ++axis) at += static_cast<size_t>(first[axis]) * t.stride[axis];
#if defined(__SSE2__)
        if constexpr (Dims == 3 && Outs == 1 && kVectorTaps<Texel>) {
            if (interior && t.channels == 1) {
                out[0] = InteriorTaps8<Texel>(t, t.texels + at, w1);
                return;
            }
        }
#endif
        if (interior)
            InteriorTaps<Texel, Dims, Outs>(t, t.texels + at, w1, sum);
        else
            EdgeTaps<Texel, Dims, Outs>(t, coord, sum);
    } else {
        AxisTaps a[3] = {};
        a[2].inside[0] = true;
        for (int axis = 0; axis < Dims; ++axis) PointAxis(t, axis, coord[axis], a[axis]);
        AddTap<Texel, Outs>(t, 1.0f, a[0].inside[0] && a[1].inside[0] && a[2].inside[0],
                            a[0].offset[0] + a[1].offset[0] + a[2].offset[0], sum);
    }
    for (int c = 0; c < Outs; ++c) out[c] = sum[c];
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
