/*
 * Pins each hashing and random-number helper to fixed outputs, so that any change to their
 * arithmetic shows here as a changed number. It also checks what callers lean on: hashing in
 * pieces, floats in [0, 1), repeatable streams and order-dependent combining.
 */
#include "common/hash.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Hash, Fnv1a64KnownValues) {
    EXPECT_EQ(wh::Fnv1a64(nullptr, 0), 0xCBF29CE484222325ull);
    constexpr std::string_view a = "a";
    EXPECT_EQ(wh::Fnv1a64(a.data(), a.size()), 0xAF63DC4C8601EC8Cull);
    constexpr std::string_view foobar = "foobar";
    EXPECT_EQ(wh::Fnv1a64(foobar.data(), foobar.size()), 0x85944171F73967E8ull);
    // Hashing in pieces gives the same value as hashing at once.
    EXPECT_EQ(wh::Fnv1a64(foobar.data() + 3, 3, wh::Fnv1a64(foobar.data(), 3)),
              wh::Fnv1a64(foobar.data(), foobar.size()));
}

TEST(Hash, Lowbias32AndUnitNumber) {
    EXPECT_EQ(wh::Lowbias32(0u), 0u);
    EXPECT_EQ(wh::Lowbias32(1u), 0x688990C0u);
    EXPECT_EQ(wh::Lowbias32(2u), 0xD1132181u);
    EXPECT_EQ(wh::Lowbias32(12345u), 0x912EFCF7u);
    EXPECT_EQ(wh::Unit01(0u), 0.0f);
    EXPECT_EQ(wh::Unit01(0xFFFFFFFFu), 16777215.0f / 16777216.0f);  // never reaches 1
    // 0x80000000 lands on exactly 0.5, as a result of the top 24 bits over 2^24 would: 8388608 /
    // 16777216.
    EXPECT_EQ(wh::Unit01(0x80000000u), 0.5f);
}

TEST(Hash, Murmur3Finaliser) {
    EXPECT_EQ(wh::Murmur3Fmix64(0), 0ull);
    EXPECT_EQ(wh::Murmur3Fmix64(1), 0xB456BCFC34C2CB2Cull);
    EXPECT_EQ(wh::Murmur3Fmix64(~0ull), 0x64B5720B4B825F21ull);
}

TEST(Hash, Xorshift32Stream) {
    // The value fits shifts of 13, 17 and 5: seed 1 gives 8193, then 8193 again, then 8193 ^
    // 262176 = 270369.
    EXPECT_EQ(wh::Xorshift32(1u), 270369u);
    wh::Xorshift32Rng rng{1u};
    EXPECT_EQ(rng.NextBits(), 270369u);
    EXPECT_EQ(rng.NextBits(), 67634689u);
    wh::Xorshift32Rng a{77u}, b{77u};
    for (int i = 0; i < 100; ++i) {
        const float r = a.Next01();
        ASSERT_EQ(r, b.Next01());
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST(Hash, GoldenRatioCombine) {
    // With both inputs 0 only the constant survives: 0 ^ (0 + 0x9E3779B97F4A7C15 + 0 + 0).
    EXPECT_EQ(wh::HashCombine(0, 0), 0x9E3779B97F4A7C15ull);
    const uint64_t h = 0x1234;
    EXPECT_EQ(wh::HashCombine(h, 7), h ^ (7 + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)));
    // Order matters.
    EXPECT_NE(wh::HashCombine(wh::HashCombine(1, 2), 3), wh::HashCombine(wh::HashCombine(1, 3), 2));
    EXPECT_EQ(wh::FloatBits(1.0f), 0x3F800000ull);
    EXPECT_EQ(wh::FloatBits(-0.0f), 0x80000000ull);  // zero-extended, not sign-extended
}

}  // namespace
