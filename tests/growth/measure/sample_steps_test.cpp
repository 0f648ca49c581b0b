// The steps around the scatter: the soup's area, the samples on water dropped,
// thinning to the point limit, and all three in one pass.
#include "common/hash.h"
#include "growth/measure/sample_steps.h"
#include "growth/measure/surface_sampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace wh {
namespace {

// Scatter, water and thinning in one pass keep exactly the samples the three steps
// in a row keep, and never hold more than the point limit.
TEST(SampleSteps, ScatterKeptSamplesMatchesTheStepsInARow) {
    Xorshift32Rng rng{77};
    std::vector<float> soup;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(i % 25) * 3.0f, y = static_cast<float>(i / 25) * 3.0f;
        const float size = 0.05f + 2.0f * rng.Next01();  // some below 0.01 m2
        soup.insert(soup.end(), {x, y, 0, x + size, y, 0, x, y + size, rng.Next01()});
        ids.push_back(i % 7 == 0 ? kWaterMaterialId : 39u);
    }
    ids.resize(490);  // the last triangles have no id, as a short id list leaves them
    for (int maxPoints : {0, 1000000, 700, 333, 1}) {
        SCOPED_TRACE(maxPoints);
        std::vector<Sample> want;
        ScatterSurfaceSamples(soup, 1.0f, 0.9f, want, 0.01f);
        const std::size_t scattered = want.size();
        const uint64_t water = DropWaterSamples(want, ids);
        ThinSamples(want, maxPoints);

        std::vector<Sample> got;
        const KeptSamples counts = ScatterKeptSamples(soup, ids, 1.0f, 0.9f, 0.01f, maxPoints, got);
        EXPECT_EQ(counts.scattered, scattered);
        EXPECT_EQ(counts.waterDropped, water);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(Sample)), 0);
        if (maxPoints > 0) {
            EXPECT_LE(got.capacity(), static_cast<std::size_t>(maxPoints));
        }
    }
}

TEST(SampleSteps, ThinSamplesTakesEveryStepThAndScalesTheArea) {
    std::vector<Sample> samples(10);
    for (int i = 0; i < 10; ++i) {
        samples[static_cast<std::size_t>(i)].triangle = i;
        samples[static_cast<std::size_t>(i)].weight = 1.0f;
    }
    ThinSamples(samples, 4);
    ASSERT_EQ(samples.size(), 4u);
    const int expected[] = {0, 2, 5, 7};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(samples[static_cast<std::size_t>(k)].triangle, expected[k]);
        EXPECT_FLOAT_EQ(samples[static_cast<std::size_t>(k)].weight, 2.5f);
    }
    ThinSamples(samples, 4);  // at the limit: untouched
    EXPECT_EQ(samples.size(), 4u);
}

TEST(SampleSteps, SoupAreaHoldsCornersFurtherApartThanAFloat) {
    // Corners at -3e38 and 3e38 differ by 6e38, beyond a float: 3e38 m2, not degenerate.
    const std::vector<float> wide = {-3e38f, 0, 0, 3e38f, 0, 0, 0, 1, 0};
    EXPECT_NEAR(SoupArea(wide), 3e38, 1e32);
    const std::vector<float> two = {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 5, 1, 5, 6, 1, 5, 5, 3};
    EXPECT_DOUBLE_EQ(SoupArea(two), 4.0);
}

TEST(SampleSteps, WaterSamplesOfIds) {
    std::vector<Sample> samples(5);
    const int32_t triangles[] = {0, 1, -1, 7, 2};
    for (int i = 0; i < 5; ++i) samples[static_cast<std::size_t>(i)].triangle = triangles[i];
    const std::vector<uint32_t> ids = {41, 3, 41};
    EXPECT_EQ(DropWaterSamples(samples, ids), 2u);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].triangle, 1);
    EXPECT_EQ(samples[1].triangle, -1);
    EXPECT_EQ(samples[2].triangle, 7);
}

}  // namespace
}  // namespace wh
