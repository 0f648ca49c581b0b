// The inlined fetch against the generic one, bit for bit, over every texel layout,
// read mode, filter, coordinate mode and address mode the backend takes, at
// coordinates on and around texel centres, edges, the border and out of range.
#include "common/hash.h"
#include "platform/cuda/cuda_test_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace tc = cpu::testcontrol;

struct Layout {
    int bits;
    cudaChannelFormatKind kind;
    int channels;
};

// Channel values of random bits, one in two of them an extreme: all bits clear or
// set, the most negative or largest signed value, or for floats -0, a denormal or a
// large value or infinity (where a tap of weight 0 must be skipped, not add a NaN).
// No float is a NaN: the two paths add values in the same order but need not keep
// the same one of two NaN payloads; the NaN of inf - inf is the same everywhere.
std::vector<unsigned char> Texels(const Layout& l, size_t count, uint32_t seed) {
    const size_t bytes = static_cast<size_t>(l.bits / 8);
    std::vector<unsigned char> out(count * static_cast<size_t>(l.channels) * bytes);
    for (size_t v = 0; v * bytes < out.size(); ++v) {
        unsigned char* p = &out[v * bytes];
        const uint32_t h = wh::Lowbias32(seed + static_cast<uint32_t>(v));
        for (size_t b = 0; b < bytes; ++b) p[b] = static_cast<unsigned char>(wh::Lowbias32(h + static_cast<uint32_t>(b)));
        const uint32_t pick = h % 8;
        if (l.kind == cudaChannelFormatKindFloat) {
            const float extremes[4] = {-0.0f, 1.5e-40f, -3e29f, std::numeric_limits<float>::infinity()};
            float f;
            std::memcpy(&f, p, 4);
            if (!std::isfinite(f) || std::fabs(f) > 1e30f) f = 0.5f;
            if (pick < 4) f = extremes[pick];
            std::memcpy(p, &f, 4);
        } else if (pick < 4) {
            std::memset(p, pick == 0 ? 0x00 : (pick == 1 ? 0xFF : (pick == 2 ? 0x00 : 0xFF)), bytes);
            if (pick == 2) p[bytes - 1] = 0x80;  // little-endian: the sign byte last
            if (pick == 3) p[bytes - 1] = 0x7F;
        }
    }
    return out;
}

// Coordinates along an axis of n texels, in texels: centres, edges and just off
// them, beyond both ends, far out, and the values that are not numbers.
std::vector<float> AxisCoordinates(size_t n) {
    const float nf = static_cast<float>(n);
    return {-1e10f,      -2.5f, -0.5f,         -0.25f,      0.0f,  0.5f,  std::nextafter(0.5f, 1.0f),
            0.8f,        1.0f,  nf - 0.5f,     nf,          nf + 0.25f, 2.0f * nf + 1.3f, 1e10f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
}

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class CudaTextureFetch : public ::testing::Test {
protected:
    void SetUp() override { tc::Reset(); }
    void TearDown() override { tc::Reset(); }
};

// The inlined fetch of T against the generic fetch's first channels.
template <class T, int Dims>
void ExpectSameAsGeneric(cudaTextureObject_t tex, float x, float y, float z, const std::string& what) {
    const T fast = Dims == 2 ? tex2D<T>(tex, x, y) : tex3D<T>(tex, x, y, z);
    float v[4];
    cpu::detail::GenericTextureFetch(tex, Dims, x, y, z, v);
    const T generic = cpu::detail::TexelAs<T>::From(v);
    ASSERT_TRUE(SameBits(fast, generic)) << what << " at (" << x << ", " << y << ", " << z << ")";
}

TEST_F(CudaTextureFetch, InlinedPathMatchesTheGenericOneBitForBit) {
    const Layout layouts[] = {{8, cudaChannelFormatKindUnsigned, 1},  {8, cudaChannelFormatKindUnsigned, 4},
                              {8, cudaChannelFormatKindSigned, 2},    {8, cudaChannelFormatKindSigned, 3},
                              {16, cudaChannelFormatKindUnsigned, 1}, {16, cudaChannelFormatKindUnsigned, 2},
                              {16, cudaChannelFormatKindSigned, 1},   {16, cudaChannelFormatKindSigned, 4},
                              {32, cudaChannelFormatKindUnsigned, 1}, {32, cudaChannelFormatKindSigned, 2},
                              {32, cudaChannelFormatKindFloat, 1},    {32, cudaChannelFormatKindFloat, 2},
                              {32, cudaChannelFormatKindFloat, 4}};
    // Uniform modes, and mixes that give each axis its own.
    const cudaTextureAddressMode W = cudaAddressModeWrap, C = cudaAddressModeClamp, M = cudaAddressModeMirror,
                                 B = cudaAddressModeBorder;
    const cudaTextureAddressMode modes[][3] = {{W, W, W}, {C, C, C}, {M, M, M}, {B, B, B}, {W, B, C}, {B, C, W}};
    // 3 x 2 x 4 texels: odd and even sizes; a 2D array is one slice deep.
    const size_t sizes[2][3] = {{3, 2, 1}, {3, 2, 4}};
    uint32_t seed = 1;
    for (const auto& size : sizes) {
        for (const Layout& l : layouts) {
            const int bits[4] = {l.bits, l.channels > 1 ? l.bits : 0, l.channels > 2 ? l.bits : 0,
                                 l.channels > 3 ? l.bits : 0};
            const cudaChannelFormatDesc format = cudaCreateChannelDesc(bits[0], bits[1], bits[2], bits[3], l.kind);
            cudaArray_t array = nullptr;
            ASSERT_EQ(cudaMalloc3DArray(&array, &format, make_cudaExtent(size[0], size[1], size[2])), cudaSuccess);
            const std::vector<unsigned char> texels = Texels(l, size[0] * size[1] * size[2], seed += 1000);
            const size_t rowBytes = texels.size() / (size[1] * size[2]);
            cudaMemcpy3DParms copy{};
            copy.srcPtr = make_cudaPitchedPtr(const_cast<unsigned char*>(texels.data()), rowBytes, size[0], size[1]);
            copy.dstArray = array;
            copy.extent = make_cudaExtent(size[0], size[1], size[2]);
            copy.kind = cudaMemcpyHostToDevice;
            ASSERT_EQ(cudaMemcpy3D(&copy), cudaSuccess);
            for (const auto& mode : modes)
                for (const cudaTextureFilterMode filter : {cudaFilterModePoint, cudaFilterModeLinear})
                    for (const cudaTextureReadMode read : {cudaReadModeElementType, cudaReadModeNormalizedFloat})
                        for (const int normalisedCoords : {0, 1}) {
                            cudaResourceDesc res{};
                            res.resType = cudaResourceTypeArray;
                            res.res.array.array = array;
                            cudaTextureDesc desc{};
                            for (int axis = 0; axis < 3; ++axis) desc.addressMode[axis] = mode[axis];
                            desc.filterMode = filter;
                            desc.readMode = read;
                            desc.normalizedCoords = normalisedCoords;
                            const float border[4] = {0.25f, -3.0f, 7.5f, 1.0f};
                            std::memcpy(desc.borderColor, border, sizeof border);
                            cudaTextureObject_t tex = 0;
                            ASSERT_EQ(cudaCreateTextureObject(&tex, &res, &desc, nullptr), cudaSuccess);
                            const std::string what = std::to_string(size[2]) + " deep, " + std::to_string(l.bits) +
                                                     " bits kind " + std::to_string(l.kind) + " x " +
                                                     std::to_string(l.channels) + ", modes " +
                                                     std::to_string(mode[0]) + std::to_string(mode[1]) +
                                                     std::to_string(mode[2]) + ", filter " + std::to_string(filter) +
                                                     ", read " + std::to_string(read) + ", normalised coordinates " +
                                                     std::to_string(normalisedCoords);
                            // Normalised coordinates are the same texel positions over the size.
                            std::vector<float> axis[3];
                            for (int a = 0; a < 3; ++a) {
                                axis[a] = AxisCoordinates(size[a]);
                                if (normalisedCoords)
                                    for (float& c : axis[a]) c /= static_cast<float>(size[a]);
                            }
                            for (const float x : axis[0])
                                for (const float y : axis[1]) {
                                    ExpectSameAsGeneric<float, 2>(tex, x, y, 0.0f, what);
                                    ExpectSameAsGeneric<float4, 2>(tex, x, y, 0.0f, what);
                                    for (const float z : axis[2]) {
                                        ExpectSameAsGeneric<float, 3>(tex, x, y, z, what);
                                        ExpectSameAsGeneric<float2, 3>(tex, x, y, z, what);
                                        ExpectSameAsGeneric<float4, 3>(tex, x, y, z, what);
                                    }
                                }
                            ASSERT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
                        }
            ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
        }
    }
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);  // no fetch read through a dead handle
}

// The normalised conversions multiply where the generic fetch divides: the same float
// for every 8- and 16-bit value.
template <class Raw, class Texel>
void ExpectEveryValueDividedExactly() {
    constexpr float kMax = static_cast<float>(std::numeric_limits<Raw>::max());
    for (long long v = std::numeric_limits<Raw>::min(); v <= std::numeric_limits<Raw>::max(); ++v) {
        const auto raw = static_cast<Raw>(v);
        unsigned char bytes[sizeof(Raw)];
        std::memcpy(bytes, &raw, sizeof raw);
        float divided = static_cast<float>(raw) / kMax;
        if (std::is_signed_v<Raw>) divided = std::max(divided, -1.0f);
        ASSERT_TRUE(SameBits(Texel::Value(bytes), divided)) << v;
    }
}

TEST_F(CudaTextureFetch, NormalisedChannelsEqualTheQuotientForEveryValue) {
    namespace texel = cpu::detail::texel;
    ExpectEveryValueDividedExactly<uint8_t, texel::U8Norm>();
    ExpectEveryValueDividedExactly<int8_t, texel::S8Norm>();
    ExpectEveryValueDividedExactly<uint16_t, texel::U16Norm>();
    ExpectEveryValueDividedExactly<int16_t, texel::S16Norm>();
}

}  // namespace
