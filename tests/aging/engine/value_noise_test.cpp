/*
 * Checks ValueNoise3 against a lattice value rebuilt here. Corner hashes the three integer
 * coordinates with the seed and maps the result into [0, 1). The tests cover integer points
 * returning their corner value, half-way points averaging the two corners, the output range,
 * continuity across cell faces, and NaN, infinite or huge coordinates, which stay in range and
 * fall onto the lowest corner.
 */
#include "aging/engine/value_noise.h"

#include "common/hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

float Corner(int32_t i, int32_t j, int32_t k, uint32_t seed) {
    const uint32_t h = wh::Lowbias32((uint32_t(i) * 0x8DA6B343u) ^ (uint32_t(j) * 0xD8163841u) ^ (uint32_t(k) * 0xCB1AB31Fu) ^ seed);
    // The top 24 bits over 2^24 give [0, 1): a shifted value of 8388608 maps to 0.5, and the
    // largest, 16777215, stays just under 1.
    return static_cast<float>(h >> 8) / 16777216.0f;
}

TEST(ValueNoise3, IntegerPointsTakeTheirCornerValue) {
    for (int32_t i : {-3, -1, 0, 1, 7, 100000})
        for (int32_t j : {-2, 0, 5})
            for (int32_t k : {-1, 0, 9})
                for (uint32_t seed : {0u, 11u, 0xFFFFFFFFu})
                    EXPECT_EQ(wh::ValueNoise3(float(i), float(j), float(k), seed), Corner(i, j, k, seed))
                        << i << " " << j << " " << k << " seed " << seed;
}

// At a fraction of 0.5 on one axis, both corners weigh one half, whatever blend curve lies
// between.
TEST(ValueNoise3, HalfwayBlendsTheTwoCornersBelowAndAbove) {
    // Negative coordinates floor down: -0.5 lies between the corners -1 and 0.
    EXPECT_FLOAT_EQ(wh::ValueNoise3(-0.5f, 2.0f, 3.0f, 5u), 0.5f * (Corner(-1, 2, 3, 5u) + Corner(0, 2, 3, 5u)));
    EXPECT_FLOAT_EQ(wh::ValueNoise3(4.0f, 6.5f, -2.0f, 5u), 0.5f * (Corner(4, 6, -2, 5u) + Corner(4, 7, -2, 5u)));
    EXPECT_FLOAT_EQ(wh::ValueNoise3(1.0f, 1.0f, -7.5f, 5u), 0.5f * (Corner(1, 1, -8, 5u) + Corner(1, 1, -7, 5u)));
}

TEST(ValueNoise3, StaysInRangeAndIsContinuousAcrossCells) {
    for (int n = 0; n < 2000; ++n) {
        const float x = std::sin(float(n) * 1.7f) * 50.0f, y = std::cos(float(n) * 0.3f) * 50.0f,
                    z = float(n % 97) * 0.37f - 18.0f;
        const float v = wh::ValueNoise3(x, y, z, 11u);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
    // Either side of a cell face, on each axis.
    for (int face = -3; face <= 3; ++face) {
        // Points 1e-3 either side of an integer face must agree within 1e-4, on each axis in turn.
        const float c = float(face), e = 1e-3f;
        EXPECT_NEAR(wh::ValueNoise3(c - e, 0.3f, 0.7f, 3u), wh::ValueNoise3(c + e, 0.3f, 0.7f, 3u), 1e-4f);
        EXPECT_NEAR(wh::ValueNoise3(0.3f, c - e, 0.7f, 3u), wh::ValueNoise3(0.3f, c + e, 0.7f, 3u), 1e-4f);
        EXPECT_NEAR(wh::ValueNoise3(0.3f, 0.7f, c - e, 3u), wh::ValueNoise3(0.3f, 0.7f, c + e, 3u), 1e-4f);
    }
}

TEST(ValueNoise3, WildCoordinatesStayInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The list mixes NaN, infinities, values far outside the int32 range and values at its ends.
    for (float w : {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 2147483520.0f, -2147483648.0f}) {
        for (float v : {wh::ValueNoise3(w, 0.5f, 0.5f, 1u), wh::ValueNoise3(0.5f, w, 0.5f, 1u),
                        wh::ValueNoise3(0.5f, 0.5f, w, 1u), wh::ValueNoise3(w, w, w, 1u)}) {
            EXPECT_GE(v, 0.0f) << w;
            EXPECT_LT(v, 1.0f) << w;
        }
    }
    // Outside the int range every coordinate lands on the same lowest corner.
    EXPECT_EQ(wh::ValueNoise3(nan, 1e30f, -inf, 9u), Corner(INT32_MIN, INT32_MIN, INT32_MIN, 9u));
}

}  // namespace
