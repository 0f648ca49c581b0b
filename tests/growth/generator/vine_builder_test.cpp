#include "growth/generator/vine_builder.h"

#include "growth/generator/brush.h"

#include "common/hash.h"
#include "common/vec_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace wh {
namespace {

StrokePoint Point(float x, float y, float z, float nx = 0.0f, float ny = 0.0f, float nz = 1.0f) {
    return {{x, y, z}, {nx, ny, nz}};
}

Vec3 Pos(const VineAnchor& a) { return {a.position[0], a.position[1], a.position[2]}; }
Vec3 Nrm(const VineAnchor& a) { return {a.normal[0], a.normal[1], a.normal[2]}; }

Brush VineBrush() {
    Brush b;
    b.kind = 2;
    b.sides = 4;
    b.density = 3.0f;
    b.width = 0.01f;
    b.spread = 0.0f;
    return b;
}

size_t Triangles(const PlantMesh& m) { return m.parts.size(); }

TEST(BuildVine, TubeAndLeafCountsPerSegment) {
    // Per segment: 2 x sides tube triangles plus 2 per leaf, leaves = max(1, trunc(len x density x factor)).
    struct Case {
        float leafFactor;
        float upm;
        size_t triangles;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 2 * 8 + 2 * (3 + 6)},
        {1.0f, 100.0f, 2 * 8 + 2 * (3 + 6)},  // counts follow metres, not scene units
        {0.5f, 1.0f, 2 * 8 + 2 * (1 + 3)},
        {0.0f, 1.0f, 2 * 8 + 2 * (1 + 1)},    // at least one leaf per segment
    };
    for (const Case& c : cases) {
        const float u = c.upm;
        const std::vector<StrokePoint> path = {Point(0, 0, 0), Point(u, 0, 0), Point(u, 2 * u, 0)};
        PlantMesh mesh;
        BuildVine(VineBrush(), path, 5, u, 1.0f, c.leafFactor, mesh);
        EXPECT_EQ(Triangles(mesh), c.triangles) << "leafFactor " << c.leafFactor << " upm " << c.upm;
        EXPECT_EQ(mesh.positions.size(), 9 * Triangles(mesh));
        EXPECT_EQ(mesh.colours.size(), 3 * Triangles(mesh));
        size_t bark = 0;
        for (uint8_t part : mesh.parts) bark += part == 0 ? 1 : 0;
        EXPECT_EQ(bark, 16u);
    }
}

TEST(BuildVine, TubeIsLiftedOffTheSurfaceInSceneUnits) {
    const float upm = 100.0f;
    const std::vector<StrokePoint> path = {Point(0, 0, 0), Point(upm, 0, 0)};
    PlantMesh mesh;
    BuildVine(VineBrush(), path, 1, upm, 2.0f, 1.0f, mesh);
    // Tube radius scale x width = 0.02 m, held 1.5 radii off the surface: its axis at z = 0.03 m.
    float zMin = 1e30f, zMax = -1e30f;
    for (size_t t = 0; t < 2 * 4; ++t)
        for (int c = 0; c < 3; ++c) {
            zMin = std::min(zMin, mesh.positions[9 * t + 3 * c + 2]);
            zMax = std::max(zMax, mesh.positions[9 * t + 3 * c + 2]);
        }
    EXPECT_NEAR(zMin, (0.03f - 0.02f) * upm, 1e-3f);
    EXPECT_NEAR(zMax, (0.03f + 0.02f) * upm, 1e-3f);
}

// After the five colour draws every leaf draws its place t, angle, side and size in
// that order; a straight segment on a flat surface shows each in the leaf triangles.
TEST(BuildVine, LeavesFollowTheOrderOfDraws) {
    Brush brush = VineBrush();
    brush.leafDroop = 0.4f;
    const uint32_t seed = 77;
    PlantMesh mesh;
    BuildVine(brush, {Point(0, 0, 0), Point(1, 0, 0)}, seed, 1.0f, 1.0f, 1.0f, mesh);
    ASSERT_EQ(Triangles(mesh), 8u + 2u * 3u);

    Xorshift32Rng rng{Xorshift32(0x7F4A7C15u - (seed ^ 0x5BD1E995u) * 0x61C88647u)};
    for (int i = 0; i < 5; ++i) rng.Next01();
    const Vec3 a{0.0f, 0.0f, 1.5f * brush.width};  // lifted off the surface
    for (size_t leaf = 0; leaf < 3; ++leaf) {
        const float t = rng.Next01();
        const float angle = (2.0f * rng.Next01() - 1.0f) * 1.2f;
        const float sign = rng.Next01() >= 0.5f ? -1.0f : 1.0f;
        const float f = 0.7f + 0.6f * rng.Next01();
        // cross(normal, direction) is +Y; turned about +Z by the angle.
        const Vec3 lv = Vec3{-std::sin(angle), std::cos(angle), 0.0f} * sign;
        const Vec3 dir = Normalize(lv + Vec3{0.0f, 0.0f, 0.35f - 0.5f * brush.leafDroop});
        const Vec3 base = a + Vec3{t, 0.0f, 0.0f};
        const Vec3 tip = base + dir * (f * brush.leafLength);
        const size_t tri = 8 + 2 * leaf;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(mesh.positions[9 * tri + c], base[c], 1e-5f) << "leaf " << leaf;
            EXPECT_NEAR(mesh.positions[9 * tri + 6 + c], tip[c], 1e-5f) << "leaf " << leaf;
        }
    }
}

TEST(BuildVine, ShortAndDegenerateSegments) {
    PlantMesh mesh;
    BuildVine(VineBrush(), {Point(0, 0, 0)}, 1, 1.0f, 1.0f, 1.0f, mesh);
    EXPECT_EQ(Triangles(mesh), 0u);  // one point: nothing
    BuildVine(VineBrush(), {Point(0, 0, 0), Point(0, 0, 0)}, 1, 1.0f, 1.0f, 1.0f, mesh);
    EXPECT_EQ(Triangles(mesh), 0u);  // coincident points
    BuildVine(VineBrush(), {Point(0, 0, 0), Point(1e-7f, 0, 0)}, 1, 1.0f, 1.0f, 1.0f, mesh);
    EXPECT_EQ(Triangles(mesh), 0u);  // below 1e-6 m
    BuildVine(VineBrush(), {Point(0, 0, 0), Point(1e-4f, 0, 0)}, 1, 1.0f, 1.0f, 1.0f, mesh);
    EXPECT_EQ(Triangles(mesh), 8u + 2u);  // tiny but real: tube and one leaf
}

// Points at infinity or NaN (script strokes take any numbers) leave their segments
// out instead of asking for 2^30 leaves or writing NaN triangles.
TEST(BuildVine, SegmentsTouchingUnusablePointsAddNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PlantMesh good;
    BuildVine(VineBrush(), {Point(0, 0, 0), Point(1, 0, 0)}, 4, 1.0f, 1.0f, 1.0f, good);
    for (float bad : {inf, -inf, nan}) {
        PlantMesh mesh;
        BuildVine(VineBrush(), {Point(0, 0, 0), Point(1, 0, 0), Point(bad, 0, 0), Point(2, 0, bad)}, 4, 1.0f,
                  1.0f, 1.0f, mesh);
        EXPECT_EQ(Triangles(mesh), Triangles(good)) << bad;
        for (float x : mesh.positions) ASSERT_TRUE(std::isfinite(x)) << bad;
    }
}

// The count made without building matches what is built, unusable segments included.
TEST(BuildVine, CountedTrianglesMatchTheBuiltOnes) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<StrokePoint>> paths = {
        {Point(0, 0, 0)},
        {Point(0, 0, 0), Point(1e-7f, 0, 0), Point(1e-4f, 0, 0)},
        {Point(0, 0, 0), Point(3, 0, 0.5f), Point(3, 2, 0.5f, 0, -1, 0), Point(inf, 0, 0), Point(4, 4, 4)},
    };
    for (const Brush& brush : {VineBrush(), BuiltInBrushes()[6]}) {
        for (const auto& path : paths) {
            for (float leafFactor : {0.0f, 1.0f, 2.7f}) {
                PlantMesh mesh;
                BuildVine(brush, path, 9, 2.0f, 1.5f, leafFactor, mesh);
                EXPECT_EQ(VineTriangleCount(brush, path, 2.0f, 1.5f, leafFactor), Triangles(mesh))
                    << path.size() << " points, leaf factor " << leafFactor;
            }
        }
    }
}

TEST(BuildVine, DeterministicAppendingAndSeeded) {
    const std::vector<StrokePoint> path = {Point(0, 0, 0), Point(1, 0, 0.5f), Point(2, 1, 0.5f, 0, -1, 0)};
    const Brush& ivy = BuiltInBrushes()[6];
    PlantMesh a, b, c;
    BuildVine(ivy, path, 42, 1.0f, 1.0f, 1.0f, a);
    BuildVineWithWind(ivy, path, 42, 1.0f, 1.0f, 1.0f, b);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.colours, b.colours);
    EXPECT_EQ(a.parts, b.parts);

    BuildVine(ivy, path, 43, 1.0f, 1.0f, 1.0f, c);
    EXPECT_EQ(a.parts.size(), c.parts.size());  // same counts, other leaves and colours
    EXPECT_NE(a.positions, c.positions);

    // A second build appends after what is there.
    BuildVine(ivy, path, 42, 1.0f, 1.0f, 1.0f, b);
    ASSERT_EQ(b.parts.size(), 2 * a.parts.size());
    EXPECT_TRUE(std::equal(a.positions.begin(), a.positions.end(), b.positions.begin() + a.positions.size()));
}

TEST(SampleVineAnchors, OnePointAndCoincidentPoints) {
    const Brush brush = VineBrush();
    std::vector<VineAnchor> anchors;
    SampleVineAnchors(brush, {}, 3, 1.0f, 1.0f, 1.0f, anchors);
    EXPECT_TRUE(anchors.empty());

    SampleVineAnchors(brush, {Point(1, 2, 3, 0, 1, 0)}, 3, 1.0f, 1.0f, 1.0f, anchors);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(Pos(anchors[0]), Vec3(1, 2, 3));
    EXPECT_EQ(Nrm(anchors[0]), Vec3(0, 1, 0));
    EXPECT_EQ(anchors[0].id, Xorshift32(Xorshift32(0x7F4A7C15u - 3u * 0x61C88647u)));

    // Coincident points: the middle point, id seed x 7919.
    SampleVineAnchors(brush, {Point(4, 4, 4, 1, 0, 0), Point(4, 4, 4, 0, 1, 0), Point(4, 4, 4, 0, 0, 1)}, 3, 1.0f,
                      1.0f, 1.0f, anchors);
    ASSERT_EQ(anchors.size(), 2u);  // appended, not replaced
    EXPECT_EQ(Pos(anchors[1]), Vec3(4, 4, 4));
    EXPECT_EQ(Nrm(anchors[1]), Vec3(0, 1, 0));
    EXPECT_EQ(anchors[1].id, 3u * 7919u);
}

TEST(SampleVineAnchors, SpacingIdsAndSpread) {
    Brush brush = VineBrush();
    brush.density = 2.0f;  // spacing 0.5 m at density factor 1
    const float upm = 10.0f;
    const std::vector<StrokePoint> path = {Point(0, 0, 0), Point(4 * upm, 0, 0), Point(10 * upm, 0, 0)};
    std::vector<VineAnchor> anchors;
    SampleVineAnchors(brush, path, 11, upm, 1.0f, 1.0f, anchors);
    ASSERT_GE(anchors.size(), 10u);  // steps of 0.6 to 1.4 spacings over 10 m
    ASSERT_LE(anchors.size(), 30u);
    EXPECT_NEAR(anchors[0].position[0], 0.25f * upm, 1e-4f);
    float last = -1.0f;
    for (size_t k = 0; k < anchors.size(); ++k) {
        EXPECT_EQ(anchors[k].id, 11u * 7919u + static_cast<uint32_t>(k));
        EXPECT_GT(anchors[k].position[0], last);
        EXPECT_FLOAT_EQ(anchors[k].position[1], 0.0f);  // spread 0: on the line
        EXPECT_LE(anchors[k].position[0], 10 * upm);
        last = anchors[k].position[0];
    }

    // With spread, anchors leave the line but stay within spread x scale per axis.
    brush.spread = 0.2f;
    std::vector<VineAnchor> spread;
    SampleVineAnchors(brush, path, 11, upm, 2.0f, 1.0f, spread);
    bool moved = false;
    for (const VineAnchor& a : spread) {
        EXPECT_LE(std::fabs(a.position[1]), 0.4f * upm + 1e-3f);
        EXPECT_LE(std::fabs(a.position[2]), 0.4f * upm + 1e-3f);
        moved = moved || std::fabs(a.position[1]) > 1e-3f;
    }
    EXPECT_TRUE(moved);
}

// Each anchor draws its two offsets, then the step to the next anchor. On a path along
// +X with normal +Z the basis is u = -Y, v = +X: the first offset moves along X, the
// second across.
TEST(SampleVineAnchors, OffsetsAndStepsFollowTheOrderOfDraws) {
    Brush brush = VineBrush();
    brush.density = 4.0f;  // spacing 0.25 m
    brush.spread = 0.1f;
    const uint32_t seed = 9;
    std::vector<VineAnchor> anchors;
    SampleVineAnchors(brush, {Point(0, 0, 0), Point(3, 0, 0)}, seed, 1.0f, 0.5f, 1.0f, anchors);
    ASSERT_GE(anchors.size(), 5u);

    Xorshift32Rng rng{Xorshift32(0x7F4A7C15u - seed * 0x61C88647u)};
    float next = 0.125f;
    for (size_t k = 0; k < 5; ++k) {
        const float o1 = (2.0f * rng.Next01() - 1.0f) * 0.1f * 0.5f;
        const float o2 = (2.0f * rng.Next01() - 1.0f) * 0.1f * 0.5f;
        EXPECT_NEAR(anchors[k].position[0], next + o1, 1e-5f) << k;
        EXPECT_NEAR(anchors[k].position[1], -o2, 1e-5f) << k;
        next += (0.6f + 0.8f * rng.Next01()) * 0.25f;
    }
}

// Unusable points and spacings below float resolution end the sampling instead of
// looping for ever.
TEST(SampleVineAnchors, EndsOnUnusablePointsAndVanishingSpacing) {
    const float inf = std::numeric_limits<float>::infinity();
    Brush brush = VineBrush();
    brush.density = 2.0f;
    std::vector<VineAnchor> anchors;
    SampleVineAnchors(brush, {Point(0, 0, 0), Point(inf, 0, 0), Point(1, 0, 0), Point(3, 0, 0)}, 6, 1.0f, 1.0f,
                      1.0f, anchors);
    ASSERT_GE(anchors.size(), 2u);  // the last segment still gets its anchors
    for (const VineAnchor& a : anchors) {
        EXPECT_TRUE(std::isfinite(a.position[0]));
        EXPECT_GE(a.position[0], 1.0f);
    }

    // A density factor at infinity gives spacing 0: one anchor at each segment start.
    anchors.clear();
    SampleVineAnchors(brush, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)}, 6, 1.0f, 1.0f, inf, anchors);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0].position[0], 0.0f);
    EXPECT_EQ(anchors[1].position[0], 1.0f);
}

TEST(SampleVineAnchors, LowDensityGivesHundredMetreSpacing) {
    Brush brush = VineBrush();
    brush.density = 0.001f;
    std::vector<VineAnchor> anchors;
    SampleVineAnchors(brush, {Point(0, 0, 0), Point(60, 0, 0)}, 2, 1.0f, 1.0f, 1.0f, anchors);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_NEAR(anchors[0].position[0], 50.0f, 1e-3f);
    EXPECT_EQ(anchors[0].id, 2u * 7919u);

    anchors.clear();  // shorter than half a spacing: the middle point
    SampleVineAnchors(brush, {Point(0, 0, 0), Point(10, 0, 0), Point(20, 0, 0)}, 2, 1.0f, 1.0f, 1.0f, anchors);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(Pos(anchors[0]), Vec3(10, 0, 0));
}

}  // namespace
}  // namespace wh
