/*
 * Checks the wh vector helpers by exact comparison: componentwise arithmetic, dot (1·4 + 2·5 + 3·6
 * = 32) and cross products, normalising with its fallback, and a clamp that sends NaN to the
 * minimum.
 */
#include "common/vec_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using wh::Vec3;

TEST(VecMath, BasicOperations) {
    const Vec3 a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ(a + b, Vec3(5, 7, 9));
    EXPECT_EQ(b - a, Vec3(3, 3, 3));
    EXPECT_EQ(a * 2.0f, Vec3(2, 4, 6));
    EXPECT_FLOAT_EQ(wh::Dot(a, b), 32.0f);
    EXPECT_EQ(wh::Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(wh::Min(a, Vec3(0, 9, 3)), Vec3(0, 2, 3));
    EXPECT_EQ(wh::Max(a, Vec3(0, 9, 3)), Vec3(1, 9, 3));
}

// A zero or tiny length (1e-13) gives +z, or the second argument when one is passed.
TEST(VecMath, NormalizeFallsBackOnTinyVectors) {
    EXPECT_EQ(wh::Normalize(Vec3(0, 3, 0)), Vec3(0, 1, 0));
    EXPECT_EQ(wh::Normalize(Vec3(0, 0, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(wh::Normalize(Vec3(1e-13f, 0, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(wh::Normalize(Vec3(0, 0, 0), Vec3(1, 0, 0)), Vec3(1, 0, 0));
}

// NaN gives the lower bound; other values clamp as usual.
TEST(VecMath, ClampNanLowTurnsNanIntoMinimum) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(wh::ClampNanLow(nan, 2.0f, 5.0f), 2.0f);
    EXPECT_EQ(wh::ClampNanLow(9.0f, 2.0f, 5.0f), 5.0f);
    EXPECT_EQ(wh::ClampNanLow(-9.0f, 2.0f, 5.0f), 2.0f);
    EXPECT_EQ(wh::ClampNanLow(3.0f, 2.0f, 5.0f), 3.0f);
    EXPECT_FALSE(wh::IsFinite(Vec3(0, nan, 0)));
}

}  // namespace
