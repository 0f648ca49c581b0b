#include "common/hash.h"
#include "common/vec_math.h"
#include "growth/measure/surface_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace wh {
namespace {

// Triangle 0: 3 m^2 in the z = 0 plane; triangle 1: 1 m^2 in the x = 5 plane.
const std::vector<float> kTwoTriangles = {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 5, 1, 5, 6, 1, 5, 5, 3};

void ExpectSample(const Sample& s, const Sample& want) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(s.position[a], want.position[a]) << "axis " << a;
        EXPECT_EQ(s.normal[a], want.normal[a]) << "axis " << a;
    }
    EXPECT_EQ(s.triangle, want.triangle);
    EXPECT_EQ(s.weight, want.weight);
}

// Values worked out independently from the hash definitions. At 1.7 per m^2 the
// triangles expect 5.1 and 1.7 samples; their hashes round both up.
TEST(SurfaceSampler, GoldenSamples) {
    const Sample golden[] = {
        {{0.386255026f, 2.11319327f, 0}, {0, 0, 1}, 0, 0.5f},
        {{0.100847721f, 0.182469428f, 0}, {0, 0, 1}, 0, 0.5f},
        {{1.2494024f, 0.739336431f, 0}, {0, 0, 1}, 0, 0.5f},
        {{0.501955867f, 1.58180416f, 0}, {0, 0, 1}, 0, 0.5f},
        {{1.24631739f, 1.02568889f, 0}, {0, 0, 1}, 0, 0.5f},
        {{1.91936266f, 0.101783037f, 0}, {0, 0, 1}, 0, 0.5f},
        {{5, 5.3475399f, 2.13069105f}, {1, 0, 0}, 1, 0.5f},
        {{5, 5.03288221f, 1.85903561f}, {1, 0, 0}, 1, 0.5f},
    };
    std::vector<Sample> samples(3);  // stale content is cleared
    ScatterSurfaceSamples(kTwoTriangles, 1.0f, 1.7f, samples, 0.01f);
    ASSERT_EQ(samples.size(), std::size(golden));
    for (size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSample(samples[k], golden[k]);
    }

    std::vector<Sample> again;
    ScatterSurfaceSamples(kTwoTriangles, 1.0f, 1.7f, again, 0.01f);
    ASSERT_EQ(again.size(), samples.size());
    EXPECT_EQ(std::memcmp(again.data(), samples.data(), samples.size() * sizeof(Sample)), 0);
}

// The same triangles in centimetres give the same counts and weights (square metres)
// at positions a hundred times as far out.
TEST(SurfaceSampler, AreasAndWeightsAreInMetres) {
    std::vector<float> cm = kTwoTriangles;
    for (float& v : cm) v *= 100.0f;
    std::vector<Sample> metres, centimetres;
    ScatterSurfaceSamples(kTwoTriangles, 1.0f, 1.7f, metres, 0.01f);
    ScatterSurfaceSamples(cm, 100.0f, 1.7f, centimetres, 0.01f);
    ASSERT_EQ(centimetres.size(), metres.size());
    for (size_t k = 0; k < metres.size(); ++k) {
        EXPECT_FLOAT_EQ(centimetres[k].weight, metres[k].weight);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(centimetres[k].position[a], 100.0f * metres[k].position[a], 1e-3f);
    }
}

TEST(SurfaceSampler, NothingToSample) {
    const std::vector<float> degenerate = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    const std::vector<float> tiny = {0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0};  // 0.005 m^2
    for (const auto& soup : {std::vector<float>{}, degenerate, tiny}) {
        std::vector<Sample> samples(2);
        ScatterSurfaceSamples(soup, 1.0f, 100.0f, samples, 0.01f);
        EXPECT_TRUE(samples.empty());
    }
}

// A kept triangle always gets one sample, standing for all of it.
TEST(SurfaceSampler, SmallTriangleGetsOneSample) {
    const std::vector<float> soup = {0, 0, 0, 0.2f, 0, 0, 0, 0.2f, 0};  // 0.02 m^2
    for (float density : {1.0f, 0.0f}) {
        std::vector<Sample> samples;
        ScatterSurfaceSamples(soup, 1.0f, density, samples, 0.01f);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_FLOAT_EQ(samples[0].weight, 0.02f);
    }
}

// Over a soup of varied triangles (some below minArea, some degenerate) every sample lies
// inside its triangle and the weights add up to the area of every kept triangle.
TEST(SurfaceSampler, SamplesCoverTheKeptArea) {
    Xorshift32Rng rng{2024};
    std::vector<float> soup;
    for (int i = 0; i < 300; ++i) {
        const float scale = i % 7 == 0 ? 5.0f : 150.0f;  // centimetres: some below 0.01 m^2
        for (int c = 0; c < 9; ++c) soup.push_back(rng.Next01() * scale);
    }
    soup.insert(soup.end(), {1, 1, 1, 2, 2, 2, 3, 3, 3});  // degenerate
    const float upm = 100.0f, minArea = 0.01f;
    std::vector<Sample> samples;
    ScatterSurfaceSamples(soup, upm, 12.0f, samples, minArea);
    ASSERT_FALSE(samples.empty());

    const size_t n = soup.size() / 9;
    std::vector<double> weightSum(n, 0.0);
    for (const Sample& s : samples) {
        ASSERT_GE(s.triangle, 0);
        ASSERT_LT(static_cast<size_t>(s.triangle), n);
        weightSum[s.triangle] += s.weight;
        // Barycentric coordinates of the sample in its triangle (double precision).
        const float* p = &soup[9 * static_cast<size_t>(s.triangle)];
        double e1[3], e2[3], q[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = double(p[3 + a]) - p[a];
            e2[a] = double(p[6 + a]) - p[a];
            q[a] = double(s.position[a]) - p[a];
        }
        auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), q1 = dot(q, e1), q2 = dot(q, e2);
        const double den = d11 * d22 - d12 * d12;
        const double u = (d22 * q1 - d12 * q2) / den, v = (d11 * q2 - d12 * q1) / den;
        const double tol = 1e-4;
        EXPECT_GE(u, -tol);
        EXPECT_GE(v, -tol);
        EXPECT_LE(u + v, 1.0 + tol);
        EXPECT_NEAR(double(s.normal[0]) * s.normal[0] + double(s.normal[1]) * s.normal[1] + double(s.normal[2]) * s.normal[2], 1.0, 1e-5);
    }
    double keptArea = 0.0, total = 0.0;
    int kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const float* p = &soup[9 * i];
        const Vec3 a{p[0], p[1], p[2]};
        const float area = 0.5f * Length(Cross(Vec3{p[3], p[4], p[5]} - a, Vec3{p[6], p[7], p[8]} - a)) / (upm * upm);
        if (area >= minArea) {
            ++kept;
            keptArea += area;
            EXPECT_NEAR(weightSum[i], area, 1e-5 * area) << "triangle " << i;
        } else {
            EXPECT_EQ(weightSum[i], 0.0) << "triangle " << i;
        }
        total += weightSum[i];
    }
    EXPECT_GT(kept, 200);
    EXPECT_LT(kept, 300);
    EXPECT_NEAR(total, keptArea, 1e-5 * keptArea);
}

// Areas are taken in double: edges beyond about 1e10 units overflow a float's cross
// product, and an infinite area would ask for the most samples a triangle may have.
// A triangle whose area no float holds, or with a NaN corner, is skipped.
TEST(SurfaceSampler, HugeTrianglesAskForWhatTheirAreaIsWorth) {
    const std::vector<float> huge = {0, 0, 0, 1e11f, 0, 0, 0, 1e11f, 0};  // 5e21 m^2
    std::vector<Sample> samples;
    ScatterSurfaceSamples(huge, 1.0f, 1e-20f, samples, 0.01f);  // 50 expected
    ASSERT_GE(samples.size(), 49u);
    ASSERT_LE(samples.size(), 51u);
    double weight = 0.0;
    for (const Sample& s : samples) weight += s.weight;
    EXPECT_NEAR(weight, 5e21, 5e15);
    EXPECT_EQ(samples[0].normal[2], 1.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> skipped = {0, 0, 0, 3e19f, 0, 0, 0, 3e19f, 0,  // 4.5e38 m^2: beyond a float
                                        0, 0, 0, 1, 0, 0, 0, nan, 0};
    ScatterSurfaceSamples(skipped, 1.0f, 1.0f, samples, 0.01f);
    EXPECT_TRUE(samples.empty());
}

// The per-triangle count has a fixed ceiling instead of overflowing, and a NaN
// expectation is no count at all.
TEST(SurfaceSampler, SampleCountIsBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float expected;
        uint32_t h;
        int32_t count;
    };
    const Case cases[] = {
        {5.0f, 0, 5},
        {5.25f, 0, 6},                        // fraction above r(0) = 0
        {5.25f, 0xFFFFFFFFu, 5},              // fraction below r = 1 - 2^-24
        {1e30f, 0, kMaxSamplesPerTriangle},
        {inf, 0, kMaxSamplesPerTriangle},
        {static_cast<float>(kMaxSamplesPerTriangle) - 1.0f, 0, kMaxSamplesPerTriangle - 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {-inf, 0, -kMaxSamplesPerTriangle},
        {-0.5f, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SurfaceSampleCount(c.expected, c.h), c.count) << c.expected;

    // A NaN density still leaves each kept triangle its one sample.
    std::vector<Sample> samples;
    ScatterSurfaceSamples(kTwoTriangles, 1.0f, std::numeric_limits<float>::quiet_NaN(), samples, 0.01f);
    EXPECT_EQ(samples.size(), 2u);
}

}  // namespace
}  // namespace wh
