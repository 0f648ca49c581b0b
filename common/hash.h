// Deterministic hashes and per-item random numbers shared by both deliverables.
// Never replace these with standard random engines: stored scenes and cache keys
// depend on the exact bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wh {

inline constexpr uint64_t kFnvOffsetBasis64 = 0xCBF29CE484222325ull;
inline constexpr uint64_t kFnvPrime64 = 0x100000001B3ull;
inline constexpr uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;

// 64-bit FNV-1a over raw bytes; pass the previous result as `h` to hash in pieces.
inline uint64_t Fnv1a64(const void* data, size_t size, uint64_t h = kFnvOffsetBasis64) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= kFnvPrime64;
    }
    return h;
}

// One 32-bit word folded into a 64-bit FNV-1a hash whole (XOR the word, then
// multiply), as the map fingerprints of the renderer fold colour bit patterns.
inline constexpr uint64_t FnvFoldWord(uint64_t h, uint32_t word) { return (h ^ word) * kFnvPrime64; }

// FNV-1a over the bytes of a trivially copyable value.
template <class T>
inline uint64_t Fnv1a64Value(const T& value, uint64_t h = kFnvOffsetBasis64) {
    return Fnv1a64(&value, sizeof(T), h);
}

// Golden-ratio combine: h XOR (x + phi + (h << 6) + (h >> 2)), modulo 2^64.
inline constexpr uint64_t HashCombine(uint64_t h, uint64_t x) {
    return h ^ (x + kGoldenRatio64 + (h << 6) + (h >> 2));
}

// The bit pattern of a float, zero-extended, as the combine expects it.
inline uint64_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The 64-bit finaliser of MurmurHash3 (fmix64): a full-avalanche mix of one word.
inline constexpr uint64_t Murmur3Fmix64(uint64_t z) {
    z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
    z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return z ^ (z >> 33);
}

// lowbias32 integer hash of the plant plug-in.
inline constexpr uint32_t Lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A 32-bit hash as a float in [0, 1): the top 24 bits times 2^-24 (exact in float).
inline constexpr float Unit01(uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// lowbias32 of x, as a number in [0, 1).
inline constexpr float Lowbias01(uint32_t x) { return Unit01(Lowbias32(x)); }

// One xorshift32 step (13, 17, 5).
inline constexpr uint32_t Xorshift32(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A xorshift32 stream: each draw advances one step and yields a number in [0, 1).
struct Xorshift32Rng {
    uint32_t state = 1;

    uint32_t NextBits() {
        state = Xorshift32(state);
        return state;
    }
    float Next01() { return Unit01(NextBits()); }
};

}  // namespace wh
