/*
 * Checks WeldMap, which gives each distinct quantised point a dense id in order of first
 * appearance, and QuantiseCoordinate, which turns a coordinate and a cell size into a saturating
 * int64. The first test builds two points whose WeldKey values collide, so the map must tell
 * points apart by value rather than by key alone. The second test fills and re-queries a 10 by 100
 * grid. The third test pins rounding, saturation and a far point's welding.
 */
#include "aging/engine/weld_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(WeldMap, PointsThatShareAKeyStayApart) {
    const wh::QuantisedPoint a{0, 83492791, 0}, b{0, 0, 19349663};
    // Both points must share a key, or the test below would not exercise a collision.
    ASSERT_EQ(wh::WeldKey(a), wh::WeldKey(b));
    wh::WeldMap map(1.0f);
    EXPECT_EQ(map.IdOf(a), 0);
    EXPECT_EQ(map.IdOf(b), 1);
    // Asking again after b was added still finds a, so a collision adds no entry and moves no id.
    EXPECT_EQ(map.IdOf(a), 0);
    EXPECT_EQ(map.IdOf(b), 1);
}

TEST(WeldMap, IdsRunInOrderOfFirstAppearanceThroughGrowth) {
    // With a 0.5 cell, grid points one unit apart always fall in different cells, so each of the
    // 1000 points is new and gets its loop index as its id.
    wh::WeldMap map(0.5f, 1);
    for (int i = 0; i < 1000; ++i) {
        const float p[3] = {float(i % 10), float(i / 10), 0.0f};
        ASSERT_EQ(map.WeldedIndex(p), i);
    }
    for (int i = 999; i >= 0; --i) {
        // Within a quarter of a cell, a point welds to the one recorded.
        const float p[3] = {float(i % 10) + 0.2f, float(i / 10) - 0.2f, 0.1f};
        ASSERT_EQ(map.WeldedIndex(p), i);
    }
    // The second pass reused every id, so the map still holds exactly the 1000 first points.
    EXPECT_EQ(map.Count(), 1000);
}

TEST(QuantiseCoordinate, RoundsHalvesAwayFromZeroAndSaturates) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    const struct {
        float v, cell;
        int64_t expected;
    } cases[] = {
        {2.5f, 1.0f, 3},  {-2.5f, 1.0f, -3}, {2.49f, 1.0f, 2}, {-0.4f, 1.0f, 0}, {0.375f, 0.25f, 2}, {-0.375f, 0.25f, -2},
        {1e30f, 1e-6f, kMax}, {-1e30f, 1e-6f, kMin},
        {std::numeric_limits<float>::infinity(), 1.0f, kMax},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(wh::QuantiseCoordinate(c.v, c.cell), c.expected) << c.v << " / " << c.cell;
    // Saturated points still weld by value, and keys over them do not overflow.
    wh::WeldMap map(1e-6f);
    const float far[3] = {1e30f, -1e30f, 1e30f};
    // Each coordinate saturates, yet the same point asked twice keeps id 0.
    EXPECT_EQ(map.WeldedIndex(far), 0);
    EXPECT_EQ(map.WeldedIndex(far), 0);
}

}  // namespace
