/*
 * Tests the lattice noise functions for fixed reference values, range, octave blending and edge
 * cases. LatticeHash is checked against stored outputs, and LatticeValueNoise against LatticeUnit
 * at lattice points. The fractal sums FbmNormF and WorleyFbm are rebuilt by hand from their single
 * octaves. That fixes each octave's frequency factor, seed offset, weight, normalisation and
 * contrast step. Worley feature points and CurlWarp are rebuilt the same way from LatticeUnit and
 * LatticeValueNoise.
 */
#include "engines/cloud/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using namespace olcloud;

TEST(LatticeHash, MatchesReferenceValuesIncludingNegativeIndices) {
    struct Case {
        int32_t i, j, k, seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0x1de4354au},
        {1, 2, 3, 7, 0x8943047bu},
        {-1, -5, 9, -3, 0x0ed4f6f8u},
        {123456, -7, 0, 2147483647, 0x7a32aaf5u},
    };
    // Negative indices and seeds are cast to uint32_t, so the hash is pinned on wrapped values as
    // well.
    for (const Case& c : cases) {
        EXPECT_EQ(LatticeHash(static_cast<uint32_t>(c.i), static_cast<uint32_t>(c.j), static_cast<uint32_t>(c.k),
                              static_cast<uint32_t>(c.seed)),
                  c.expected)
            << c.i << "," << c.j << "," << c.k << " seed " << c.seed;
    }
}

TEST(LatticeValueNoise, EqualsCornerValueAtLatticePointsAndStaysInRange) {
    for (int i = -3; i <= 3; ++i) {
        for (int j = -2; j <= 2; ++j) {
            const float v = LatticeValueNoise(static_cast<float>(i), static_cast<float>(j), -4.0f, 7u);
            // At integer coordinates the noise must return the corner's LatticeUnit exactly, with
            // no interpolation error.
            EXPECT_EQ(v, LatticeUnit(static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<uint32_t>(-4), 7u));
        }
    }
    float lo = 1.0f, hi = 0.0f;
    for (int n = 0; n < 4000; ++n) {
        // 4000 samples along a slanted line give a coarse check of the range.
        const float x = -50.0f + 0.0371f * static_cast<float>(n);
        const float v = LatticeValueNoise(x, 0.77f * x, 1.3f - 0.21f * x, 99u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, 0.2f);  // the noise actually spans its range
    EXPECT_GT(hi, 0.8f);
}

TEST(LatticeValueNoise, HugeAndNonFiniteCoordinatesStayDefined) {
    EXPECT_TRUE(std::isfinite(LatticeValueNoise(3e9f, -3e9f, 1e30f, 1u)));
    const float v = LatticeValueNoise(INFINITY, 0.0f, 0.0f, 1u);
    (void)v;  // NaN is acceptable; what matters is no undefined conversion
}

TEST(FbmNormF, FractionalOctavesBlendTheNextOctave) {
    const float x = 1.37f, y = -4.2f, z = 0.61f;
    // Octave counts are limited: 0.5 and 0 behave as one octave, and 20 gives the same result as
    // 8.
    EXPECT_EQ(FbmNormF(x, y, z, 0.5f, 5u), FbmNorm(x, y, z, 1, 5u));
    EXPECT_EQ(FbmNormF(x, y, z, 3.0f, 5u), FbmNorm(x, y, z, 3, 5u));
    EXPECT_EQ(FbmNormF(x, y, z, 20.0f, 5u), FbmNorm(x, y, z, 8, 5u));
    EXPECT_EQ(FbmNorm(x, y, z, 0, 5u), FbmNorm(x, y, z, 1, 5u));

    // 2.5 octaves: a third octave at half weight, computed independently here.
    const float n0 = LatticeValueNoise(x, y, z, 5u);
    // Each octave multiplies the frequency by 2.02 and adds 131 to the seed.
    const float n1 = LatticeValueNoise(x * 2.02f, y * 2.02f, z * 2.02f, 5u + 131u);
    const float f2 = 2.02f * 2.02f;
    const float n2 = LatticeValueNoise(x * f2, y * f2, z * f2, 5u + 262u);
    // The weights halve per octave, 0.5 then 0.25 then 0.125. The third is halved again to 0.0625
    // for the 0.5 leftover octave, and the sum is divided by the total weight.
    const float r = (0.5f * n0 + 0.25f * n1 + 0.0625f * n2) / (0.5f + 0.25f + 0.0625f);
    // The mean is then stretched about 0.5 by 1.7 and clamped to [0, 1].
    const float expected = std::clamp((r - 0.5f) * 1.7f + 0.5f, 0.0f, 1.0f);
    EXPECT_NEAR(FbmNormF(x, y, z, 2.5f, 5u), expected, 1e-6f);
}

TEST(Worley, RangesAndFeaturePointDistance) {
    float lo3 = 1.0f, hi3 = 0.0f;
    for (int n = 0; n < 3000; ++n) {
        const float x = -20.0f + 0.0137f * static_cast<float>(n);
        const float f1 = WorleyF1(x, 0.5f * x + 3.0f, -0.3f * x, 11u);
        ASSERT_GE(f1, 0.0f);
        ASSERT_LE(f1, 1.0f);
        const float w3 = WorleyFbm3(x, 0.5f * x + 3.0f, -0.3f * x, 11u);
        lo3 = std::min(lo3, w3);
        hi3 = std::max(hi3, w3);
        const float wf = WorleyFbm(x, 0.1f * x, 2.0f, 3.5f, 11u);
        ASSERT_GE(wf, 0.0f);
        ASSERT_LE(wf, 1.0f);
    }
    EXPECT_GE(lo3, 0.0f);
    EXPECT_LE(hi3, 1.0f);
    EXPECT_GT(hi3 - lo3, 0.3f);

    // At a feature point the distance is 0.
    const uint32_t cx = 2, cy = static_cast<uint32_t>(-3), cz = 5;
    const float px = 2.0f + LatticeUnit(cx, cy, cz, 11u);
    const float py = -3.0f + LatticeUnit(cx, cy, cz, 11u + 7919u);
    // The cell (2, -3, 5) has its feature point at the cell corner plus LatticeUnit per axis, with
    // the seed offset by 0, 7919 and 104729. F1 at that point is therefore about 0.
    const float pz = 5.0f + LatticeUnit(cx, cy, cz, 11u + 104729u);
    EXPECT_NEAR(WorleyF1(px, py, pz, 11u), 0.0f, 1e-3f);
}

TEST(WorleyFbm, OctaveCountsAndWeights) {
    const float x = 0.3f, y = 1.7f, z = -2.2f;
    // Zero or negative octave counts give 0.
    EXPECT_EQ(WorleyFbm(x, y, z, -0.5f, 3u), 0.0f);
    EXPECT_EQ(WorleyFbm(x, y, z, 0.0f, 3u), 0.0f);
    EXPECT_EQ(WorleyFbm(x, y, z, 1.0f, 3u), WorleyF1(x, y, z, 3u));
    EXPECT_NEAR(WorleyFbm(x, y, z, 0.4f, 3u), WorleyF1(x, y, z, 3u), 1e-6f);  // a lone partial octave is its own mean
    const float a = WorleyF1(x, y, z, 3u), b = WorleyF1(2.03f * x, 2.03f * y, 2.03f * z, 100u);
    // The second octave samples at 2.03 times the position with the seed raised by 97. For half an
    // octave it adds b at weight 0.275, and the result divides by the summed weights 1.275.
    EXPECT_NEAR(WorleyFbm(x, y, z, 1.5f, 3u), (a + 0.275f * b) / 1.275f, 1e-6f);
    // Octaves beyond 8 make no difference.
    EXPECT_EQ(WorleyFbm(x, y, z, 8.0f, 3u), WorleyFbm(x, y, z, 100.0f, 3u));
}

TEST(CurlWarp, IsDivergenceLikeDifferenceOfNoiseFields) {
    const Float3 w = CurlWarp(0.4f, 1.1f, -0.7f, 9u);
    // Each difference is taken across ±0.35 along one axis, with its own seed offset.
    const float dz = LatticeValueNoise(0.4f, 1.1f, -0.35f, 38u) - LatticeValueNoise(0.4f, 1.1f, -1.05f, 38u);
    const float dy = LatticeValueNoise(0.4f, 1.45f, -0.7f, 26u) - LatticeValueNoise(0.4f, 0.75f, -0.7f, 26u);
    const float dx = LatticeValueNoise(0.75f, 1.1f, -0.7f, 52u) - LatticeValueNoise(0.05f, 1.1f, -0.7f, 52u);
    EXPECT_NEAR(w.x, dy - dz, 1e-6f);
    EXPECT_NEAR(w.y, dz - dx, 1e-6f);
    EXPECT_NEAR(w.z, dx - dy, 1e-6f);
    // Each noise lies in [0, 1], so each difference lies in [-1, 1]. Each component is then at
    // most 2 in size, and their sum at most 6.
    EXPECT_LE(std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z), 6.0f);
}

}  // namespace
