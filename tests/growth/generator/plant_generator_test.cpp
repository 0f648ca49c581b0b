/*
 * Tests BuildPlant and PlantTriangleCount: triangle counts per part for each built-in brush,
 * colour and shade rules, the raising of small counts to their minimums, repeatability per seed,
 * thread independence, unit-scale invariance and the order of random draws. Build wraps BuildPlant
 * with fixed defaults (seed 7, one unit per metre, scale 1, at the origin, normal +Z) into a fresh
 * mesh. The helpers read the flat mesh arrays: 9 position floats, 3 colour floats and one part
 * byte per triangle. Several tests rebuild the generator's random stream from the same seed
 * formula and draw order to predict exact values, so they depend on that order.
 */
#include "growth/generator/plant_generator.h"

#include "common/fork_join.h"
#include "common/hash.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using wh::Brush;
using wh::PlantMesh;
using wh::PlantPart;
using wh::Vec3;

constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};

// Always builds into a fresh, empty mesh; the appending behaviour is tested separately, by calling
// BuildPlant directly.
PlantMesh Build(const Brush& b, uint32_t seed = 7, float unitsPerMetre = 1.0f, float scale = 1.0f,
                const float* position = kOrigin, const float* normal = kUp) {
    PlantMesh mesh;
    wh::BuildPlant(b, position, normal, seed, unitsPerMetre, scale, mesh);
    return mesh;
}

// Indices follow the part bytes as the tests use them: 0 bark, 1 leaf, 2 petal, 3 glow. A value of
// 4 or more fails the expectation and is left out of the counts.
std::array<size_t, 4> CountParts(const PlantMesh& m) {
    std::array<size_t, 4> n{};
    for (uint8_t p : m.parts) {
        EXPECT_LT(p, 4u);
        if (p < 4) ++n[p];
    }
    return n;
}

// Each triangle has 9 position floats and each corner 3, so triangle 2, corner 1 starts at float
// 21.
Vec3 Corner(const PlantMesh& m, size_t tri, int corner) {
    const float* p = &m.positions[tri * 9 + static_cast<size_t>(corner) * 3];
    return {p[0], p[1], p[2]};
}

Vec3 Colour(const PlantMesh& m, size_t tri) {
    const float* c = &m.colours[tri * 3];
    return {c[0], c[1], c[2]};
}

// The mesh's layout rule: one part byte, 9 position floats and 3 colour floats per triangle.
void ExpectConsistent(const PlantMesh& m) {
    ASSERT_EQ(m.positions.size(), m.parts.size() * 9);
    ASSERT_EQ(m.colours.size(), m.parts.size() * 3);
}

// Sizes are compared before memcmp so it never reads past the shorter array. Comparing bits is
// stricter than float ==, since it tells -0 from 0.
bool BitEqual(const PlantMesh& a, const PlantMesh& b) {
    return a.positions.size() == b.positions.size() && a.colours.size() == b.colours.size() &&
           a.parts == b.parts &&
           std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * sizeof(float)) == 0 &&
           std::memcmp(a.colours.data(), b.colours.data(), a.colours.size() * sizeof(float)) == 0;
}

// A plain stem brush with no variation, so colours and counts are easy to predict.
Brush PlainStem() {
    // With the default 5 sides and 8 segments this gives only a tube of 2 × 5 × 8 = 80 bark
    // triangles, all in one unvaried colour.
    Brush b;
    b.colourVar = 0.0f;
    b.leavesPerSeg = 0;
    b.petals = 0;
    b.branches = 0;
    return b;
}

// Triangle counts follow from the formulas alone (tubes 2 m S, leaves 2 each, flowers
// 2 max(3, petals), blades 2S - 1, caps 12): worked out by hand per row.
TEST(PlantGeneratorTest, TriangleCountsOfBuiltInBrushesAtScaleOne) {
    // Worked examples: Weeds' stem tube is 2 × 5 sides × 6 segments = 60, and each of its 3
    // branches adds 2 × 5 × 3 = 30. A Wild Grass blade has 5 segments, so 2 × 5 − 1 = 9 triangles,
    // times 14 blades. Dandelions' 14 petals give 28 petal triangles.
    struct Case { const char* name; size_t bark, leaf, petal, glow; };
    const Case cases[] = {
        {"Wild Grass", 0, 14 * 9, 0, 0},
        {"Dry Grass", 0, 16 * 9, 0, 0},
        {"Weeds", 60 + 3 * 30, 24 + 3 * 12, 0, 0},      // S 6, 3 branches of S 3
        {"Dandelions", 50, 0, 28, 0},
        {"Red Poppies", 60, 12, 10, 0},
        {"Fern", 100, 80, 0, 0},
        {"Ivy", 64, 28, 0, 0},                          // 4 sides, leaves from segment end 2
        {"Bush", 60 + 7 * (30 + 7 * 30), 48 + 7 * (24 + 7 * 24), 0, 0},
        {"Young Tree", 140 + 9 * (70 + 9 * 42), 84 + 9 * (48 + 9 * 36), 0, 0},
        {"Dead Tree", 140 + 7 * (70 + 7 * 42), 0, 0, 0},
        {"Moss Clumps", 0, 10 * 3, 0, 0},
        {"Glow Mushrooms", 30, 12, 0, 12},              // stem with default leaves, glowing cap
        {"Glow Flowers", 60, 12, 0, 14},
        {"Tall Grass", 0, 20 * 11, 0, 0},
    };
    const auto& table = wh::BuiltInBrushes();
    ASSERT_EQ(std::size(cases), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i].name, cases[i].name);
        // Three seeds show that the counts depend only on the brush, never on the random draws.
        for (uint32_t seed : {1u, 1000u, 0xDEADBEEFu}) {
            const PlantMesh m = Build(table[i], seed);
            ExpectConsistent(m);
            const auto n = CountParts(m);
            EXPECT_EQ(n[0], cases[i].bark) << cases[i].name << " seed " << seed;
            EXPECT_EQ(n[1], cases[i].leaf) << cases[i].name << " seed " << seed;
            EXPECT_EQ(n[2], cases[i].petal) << cases[i].name << " seed " << seed;
            EXPECT_EQ(n[3], cases[i].glow) << cases[i].name << " seed " << seed;
        }
    }
    // Young Tree: bark 140 + 9 × 448 = 4172, plus leaves 84 + 9 × 372 = 3432, makes 7604.
    EXPECT_EQ(Build(table[8]).TriangleCount(), 7604u);  // the heaviest row
}

// The count made without building matches what is built: every row at scales on both
// sides of the tube and leaf thresholds, and hand-made brushes at the counting rules'
// edges (no branches or levels below 0, flowers on caps, blades without width).
TEST(PlantGeneratorTest, CountedTrianglesMatchTheBuiltOnes) {
    // The 14 built-in rows plus four edge cases: Glow Mushrooms with levels 0 and 2 petals, Wild
    // Grass with zero width, a one-segment stem with levels −1 and its leaves starting past the
    // tip, and Bush with a negative leaf length.
    std::vector<Brush> brushes(wh::BuiltInBrushes().begin(), wh::BuiltInBrushes().end());
    Brush cap = wh::BuiltInBrushes()[11];
    cap.levels = 0;
    cap.petals = 2;
    brushes.push_back(cap);
    Brush flat = wh::BuiltInBrushes()[0];
    flat.width = 0.0f;
    brushes.push_back(flat);
    Brush odd = PlainStem();
    odd.levels = -1;
    odd.petals = 4;
    odd.leavesPerSeg = 3;
    odd.leafStart = 1.5f;  // first leaf past the tip: none
    odd.segments = 1;
    brushes.push_back(odd);
    Brush branchy = wh::BuiltInBrushes()[7];
    branchy.leafLength = -0.1f;  // no leaves anywhere
    brushes.push_back(branchy);
    for (const Brush& b : brushes) {
        // The scales straddle the size thresholds below which tubes and leaves are dropped, so the
        // count has to apply those thresholds the same way the builder does.
        for (float scale : {1e-4f, 0.02f, 0.04f, 0.3f, 1.0f, 2.5f}) {
            for (uint32_t seed : {3u, 4242u}) {
                EXPECT_EQ(wh::PlantTriangleCount(b, scale), Build(b, seed, 1.0f, scale).TriangleCount())
                    << b.name << " scale " << scale << " seed " << seed;
            }
        }
    }
}

TEST(PlantGeneratorTest, PartsCarryTheirColoursAndShades) {
    Brush b = PlainStem();
    b.leavesPerSeg = 2;
    b.petals = 4;
    b.barkR = 0.5f; b.barkG = 0.4f; b.barkB = 0.3f;
    b.leafR = 0.2f; b.leafG = 0.6f; b.leafB = 0.1f;
    b.petalR = 0.9f; b.petalG = 0.7f; b.petalB = 0.2f;
    const PlantMesh m = Build(b, 3);
    const auto n = CountParts(m);
    ASSERT_GT(n[0], 0u);
    ASSERT_GT(n[1], 0u);
    // 4 petals make 2 × 4 = 8 petal triangles.
    ASSERT_EQ(n[2], 8u);
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        const Vec3 c = Colour(m, t);
        switch (static_cast<PlantPart>(m.parts[t])) {
            case PlantPart::Bark:
                // Bark is its base colour times a fixed 0.8 shade; petals (below) carry their base
                // colour unshaded.
                EXPECT_EQ(c, (Vec3{0.5f, 0.4f, 0.3f} * 0.8f));
                break;
            case PlantPart::Petal:
                EXPECT_EQ(c, (Vec3{0.9f, 0.7f, 0.2f}));
                break;
            case PlantPart::Leaf: {
                // Shade is 0.65 + 0.35 |z| of the leaf triangle's own unit normal.
                const Vec3 a = Corner(m, t, 0);
                const Vec3 nrm = wh::Normalize(wh::Cross(Corner(m, t, 1) - a, Corner(m, t, 2) - a));
                const float shade = 0.65f + 0.35f * std::fabs(nrm.z);
                EXPECT_NEAR(c.x, 0.2f * shade, 1e-5f);
                EXPECT_NEAR(c.y, 0.6f * shade, 1e-5f);
                EXPECT_NEAR(c.z, 0.1f * shade, 1e-5f);
                break;
            }
            default:
                ADD_FAILURE() << "unexpected part " << int{m.parts[t]};
        }
    }

    // With glow the petals become the glow part, same colour.
    b.glow = 0.5f;
    const auto g = CountParts(Build(b, 3));
    EXPECT_EQ(g[2], 0u);
    EXPECT_EQ(g[3], 8u);
}

TEST(PlantGeneratorTest, GrassShadeRisesAlongTheBlade) {
    Brush b = wh::BuiltInBrushes()[0];
    b.colourVar = 0.0f;
    b.grassBlades = 1;
    b.segments = 4;
    const PlantMesh m = Build(b);
    // One blade of 4 segments gives 2 × 4 − 1 = 7 triangles.
    ASSERT_EQ(m.TriangleCount(), 7u);
    // Triangle pairs per segment k share shade 0.75 + 0.35 (k+1)/S; the last segment has one.
    const float expect[7] = {0.8375f, 0.8375f, 0.925f, 0.925f, 1.0125f, 1.0125f, 1.1f};
    for (size_t t = 0; t < 7; ++t) {
        EXPECT_EQ(m.parts[t], uint8_t{1});
        EXPECT_NEAR(Colour(m, t).y, b.leafG * expect[t], 1e-6f) << t;
    }
}

TEST(PlantGeneratorTest, ColoursAreLimitedToOneAndVaryByOneBrightness) {
    Brush b = PlainStem();
    // barkR 3 is limited to 1 and then shaded by 0.8, giving exactly 0.8.
    b.barkR = 3.0f;
    const auto m = Build(b);
    ASSERT_GT(m.TriangleCount(), 0u);
    EXPECT_EQ(Colour(m, 0).x, 0.8f);  // limited to 1 before the bark shade

    // With variation, the three bark channels share one brightness factor.
    Brush v = PlainStem();
    v.colourVar = 0.5f;
    v.barkR = v.barkG = v.barkB = 0.4f;
    // colourVar 0.5 keeps the brightness factor within 0.5 to 1.5, then the 0.8 bark shade
    // applies. The grey base shows all three channels scaled by the same factor.
    for (uint32_t seed = 0; seed < 20; ++seed) {
        const Vec3 c = Colour(Build(v, seed), 0);
        EXPECT_EQ(c.x, c.y);
        EXPECT_EQ(c.y, c.z);
        EXPECT_GE(c.x, 0.4f * 0.5f * 0.8f - 1e-6f);
        EXPECT_LE(c.x, 0.4f * 1.5f * 0.8f + 1e-6f);
    }
}

// The seed formula and the order of the five colour draws fix a plant's colours.
TEST(PlantGeneratorTest, ColoursComeFromTheFirstFiveDrawsOfTheSeed) {
    Brush b = PlainStem();
    b.colourVar = 0.4f;
    b.petals = 3;
    b.glow = 0.0f;
    const uint32_t seed = 12345;
    // Mirrors the generator's seeding: the seed is mixed with the two constants in wrapping
    // uint32_t arithmetic and passed through Xorshift32 once.
    wh::Xorshift32Rng rng{wh::Xorshift32(0x7F4A7C15u - seed * 0x61C88647u)};
    const float r1 = rng.Next01(), r2 = rng.Next01(), r3 = rng.Next01(), r4 = rng.Next01(), r5 = rng.Next01();
    // k is the shared brightness, within 0.6 to 1.4 for colourVar 0.4. h is the hue shift, half as
    // wide. Draws 3 to 5 give each petal channel its own factor.
    const float k = 1.0f + (2.0f * r1 - 1.0f) * 0.4f;
    const float h = (2.0f * r2 - 1.0f) * 0.5f * 0.4f;
    auto petal = [](float r, float base) { return (1.0f + (2.0f * r - 1.0f) * 0.5f * 0.4f) * base; };

    const PlantMesh m = Build(b, seed);
    const auto n = CountParts(m);
    // 3 petals make 6 petal triangles.
    ASSERT_EQ(n[2], 6u);
    // The first triangle built is bark and the last is a petal, so these two indices pick one of
    // each.
    const Vec3 bark = Colour(m, 0);
    EXPECT_FLOAT_EQ(bark.x, k * b.barkR * 0.8f);
    EXPECT_FLOAT_EQ(bark.y, k * b.barkG * 0.8f);
    EXPECT_FLOAT_EQ(bark.z, k * b.barkB * 0.8f);
    const Vec3 pet = Colour(m, m.TriangleCount() - 1);
    EXPECT_FLOAT_EQ(pet.x, petal(r3, b.petalR));
    EXPECT_FLOAT_EQ(pet.y, petal(r4, b.petalG));
    EXPECT_FLOAT_EQ(pet.z, petal(r5, b.petalB));

    // Leaves carry the hue shift: red up by (1 + h), blue down by (1 - h), green not.
    b.leavesPerSeg = 1;
    b.petals = 0;
    const PlantMesh leafy = Build(b, seed);
    const Vec3 leaf = Colour(leafy, leafy.TriangleCount() - 1);
    // Green carries no hue factor, so dividing it by k × leafG recovers the leaf's shade for
    // checking red and blue.
    const float shade = leaf.y / (k * b.leafG);
    EXPECT_NEAR(leaf.x, k * b.leafR * (1.0f + h) * shade, 1e-6f);
    EXPECT_NEAR(leaf.z, k * b.leafB * (1.0f - h) * shade, 1e-6f);
}

// The tube appears only when width × scale exceeds 0.0005. At exactly 0.0005 (width 0.0005 × 1, or
// 0.001 × 0.5) there is no tube; the next float above it, or 0.001 × 0.51, gives the full 80
// triangles.
TEST(PlantGeneratorTest, TubesNeedARadiusAboveHalfAMillimetre) {
    Brush b = PlainStem();
    b.leavesPerSeg = 1;
    b.petals = 3;
    struct Case { float width, scale; size_t bark; };
    const Case cases[] = {
        {0.0005f, 1.0f, 0},
        {std::nextafter(0.0005f, 1.0f), 1.0f, 2 * 5 * 8},
        {0.001f, 0.5f, 0},
        {0.001f, 0.51f, 2 * 5 * 8},
        {0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        b.width = c.width;
        const auto n = CountParts(Build(b, 11, 1.0f, c.scale));
        EXPECT_EQ(n[0], c.bark) << c.width << " x " << c.scale;
        // The default leafStart of 0.25 with 8 segments puts leaves on segment ends 2 to 8: 7
        // leaves of 2 triangles each.
        EXPECT_EQ(n[1], 7u * 2u) << "leaves stay";  // segment ends 2 to 8
        EXPECT_EQ(n[2], 6u) << "flower stays";
    }
}

// Minimums traced below: segments become 2, sides 3, petals 3, grass blades 1, and blade segments
// 2 (2 × 2 − 1 = 3 triangles).
TEST(PlantGeneratorTest, SmallCountsAreRaisedToTheirMinimum) {
    struct Case { const char* what; Brush brush; size_t triangles; };
    std::vector<Case> cases;
    auto stem = [](auto edit) { Brush b = PlainStem(); edit(b); return b; };
    cases.push_back({"segments 1 -> 2", stem([](Brush& b) { b.segments = 1; }), 2 * 5 * 2});
    cases.push_back({"segments -5 -> 2", stem([](Brush& b) { b.segments = -5; }), 2 * 5 * 2});
    cases.push_back({"sides 2 -> 3", stem([](Brush& b) { b.sides = 2; }), 2 * 3 * 8});
    cases.push_back({"petals 1 -> 3", stem([](Brush& b) { b.petals = 1; }), 2 * 5 * 8 + 6});
    cases.push_back({"petals 2 -> 3", stem([](Brush& b) { b.petals = 2; }), 2 * 5 * 8 + 6});
    Brush grass = wh::BuiltInBrushes()[0];
    grass.grassBlades = 0;
    cases.push_back({"grassBlades 0 -> 1", grass, 9});
    grass.segments = 0;
    cases.push_back({"blade segments 0 -> 2", grass, 3});
    for (const Case& c : cases) EXPECT_EQ(Build(c.brush).TriangleCount(), c.triangles) << c.what;
}

TEST(PlantGeneratorTest, BranchStartPastTheTipKeepsBranchesOnTheStem) {
    // Start values at or past the tip, huge, negative or NaN must all give the Bush's own triangle
    // count and finite positions only.
    const float starts[] = {1.0f, 1.5f, 7.0f, 1e30f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
    const size_t bushTriangles = Build(wh::BuiltInBrushes()[7]).TriangleCount();
    for (float start : starts) {
        Brush b = wh::BuiltInBrushes()[7];
        b.branchStart = start;
        const PlantMesh m = Build(b, 5);
        EXPECT_EQ(m.TriangleCount(), bushTriangles) << start;
        for (float x : m.positions) ASSERT_TRUE(std::isfinite(x)) << start;
    }
}

TEST(PlantGeneratorTest, EqualInputsGiveBitIdenticalPlants) {
    const float pos[3] = {3.25f, -1.5f, 0.75f};
    const float nrm[3] = {0.2f, -0.4f, 0.9f};
    for (const Brush& b : wh::BuiltInBrushes()) {
        const PlantMesh a = Build(b, 42, 1.0f, 0.8f, pos, nrm);
        const PlantMesh again = Build(b, 42, 1.0f, 0.8f, pos, nrm);
        EXPECT_TRUE(BitEqual(a, again)) << b.name;
        const PlantMesh other = Build(b, 43, 1.0f, 0.8f, pos, nrm);
        // Changing only the seed must move some vertex.
        EXPECT_NE(a.positions, other.positions) << b.name;

        // Appending keeps what was there and adds the same triangles.
        PlantMesh appended = Build(wh::BuiltInBrushes()[0], 1);
        const size_t before = appended.positions.size();
        wh::BuildPlant(b, pos, nrm, 42, 1.0f, 0.8f, appended);
        ASSERT_EQ(appended.positions.size(), before + a.positions.size());
        EXPECT_EQ(0, std::memcmp(appended.positions.data() + before, a.positions.data(),
                                 a.positions.size() * sizeof(float)))
            << b.name;
    }
}

// Each index builds into its own mesh slot, so chunks never write to shared output. Bit equality
// with the serial builds shows a plant's result does not depend on which thread built it or in
// what order.
TEST(PlantGeneratorTest, PlantsBuiltOnManyThreadsEqualSerialBuilds) {
    const auto& table = wh::BuiltInBrushes();
    const size_t count = 56;
    auto buildOne = [&](size_t i, PlantMesh& out) {
        const float pos[3] = {static_cast<float>(i), 0.0f, 0.0f};
        wh::BuildPlant(table[i % table.size()], pos, kUp, static_cast<uint32_t>(i * 31 + 5), 1.0f, 0.5f, out);
    };
    std::vector<PlantMesh> serial(count), parallel(count);
    for (size_t i = 0; i < count; ++i) buildOne(i, serial[i]);
    wh::ParallelChunks(count, 3, 4, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) buildOne(i, parallel[i]);
    });
    for (size_t i = 0; i < count; ++i) EXPECT_TRUE(BitEqual(serial[i], parallel[i])) << i;
}

// A scene at 100 units per metre, with the position scaled by 100, must give identical parts and
// colours and positions 100 times larger, within a relative tolerance.
TEST(PlantGeneratorTest, PlantIsTheSameAtAnyUnitScale) {
    const float metres[3] = {1.5f, -2.25f, 0.5f};
    const float scene[3] = {150.0f, -225.0f, 50.0f};
    const float nrm[3] = {0.3f, 0.1f, 1.0f};
    for (const Brush& b : wh::BuiltInBrushes()) {
        const PlantMesh m = Build(b, 9, 1.0f, 1.3f, metres, nrm);
        const PlantMesh cm = Build(b, 9, 100.0f, 1.3f, scene, nrm);
        ASSERT_EQ(m.TriangleCount(), cm.TriangleCount()) << b.name;
        EXPECT_EQ(m.parts, cm.parts) << b.name;
        EXPECT_EQ(m.colours, cm.colours) << b.name;
        for (size_t i = 0; i < m.positions.size(); ++i) {
            ASSERT_NEAR(cm.positions[i], 100.0f * m.positions[i], 1e-4f * (1.0f + std::fabs(cm.positions[i])))
                << b.name << " float " << i;
        }
    }
}

// With a zero normal and upright 0 the stem still grows along +Z. With no wiggle, droop or height
// variation it stays within one width of the axis and ends at exactly the brush height.
TEST(PlantGeneratorTest, ZeroNormalGrowsStraightUp) {
    Brush b = PlainStem();
    b.upright = 0.0f;  // follow the surface normal only
    b.wiggle = 0.0f;
    b.droop = 0.0f;
    b.heightVar = 0.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const PlantMesh m = Build(b, 1, 1.0f, 1.0f, kOrigin, zero);
    ASSERT_EQ(m.TriangleCount(), 2u * 5u * 8u);
    float top = 0.0f;
    for (size_t i = 0; i < m.positions.size(); i += 3) {
        EXPECT_LE(std::hypot(m.positions[i], m.positions[i + 1]), b.width * 1.0001f);
        top = std::max(top, m.positions[i + 2]);
    }
    EXPECT_NEAR(top, b.height, 1e-5f);
}

// The order of draws fixes a plant: five colour draws, the height, three per stem node,
// then four per leaf (azimuth, tilt, size, place along the segment). A straight stem
// (no wiggle, no droop) makes every one of them visible in the leaf triangles.
TEST(PlantGeneratorTest, HeightAndLeavesFollowTheOrderOfDraws) {
    Brush b = PlainStem();
    b.width = 0.0f;  // no tube: the mesh holds only leaves
    b.upright = 1.0f;
    b.wiggle = 0.0f;
    b.droop = 0.0f;
    b.heightVar = 0.5f;
    b.segments = 4;
    b.leavesPerSeg = 2;
    b.leafStart = 0.5f;  // segment ends 2 to 4
    b.leafDroop = 0.0f;
    const uint32_t seed = 321;
    const PlantMesh m = Build(b, seed);
    // leafStart 0.5 of 4 segments puts leaves on ends 2, 3 and 4: 3 ends × 2 leaves × 2 triangles
    // = 12.
    ASSERT_EQ(m.TriangleCount(), 2u * 2u * 3u);

    wh::Xorshift32Rng rng{wh::Xorshift32(0x7F4A7C15u - seed * 0x61C88647u)};
    // Skips the five colour draws, which are consumed even though colourVar is 0.
    for (int i = 0; i < 5; ++i) rng.Next01();
    const float height = (1.0f + (2.0f * rng.Next01() - 1.0f) * 0.5f) * b.height;
    // Skips three draws for each of the 4 stem nodes, which come before the leaf draws.
    for (int i = 0; i < 3 * 4; ++i) rng.Next01();
    const float segment = height / 4.0f;
    const float leafLength = b.leafLength;  // the main stem is level 1: no 0.8 factor
    size_t tri = 0;
    for (int end = 2; end <= 4; ++end) {
        for (int l = 0; l < 2; ++l, tri += 2) {
            // Four draws per leaf, in this order: azimuth, tilt, size factor and position along
            // the segment.
            const float az = 2.0f * 3.14159265f * rng.Next01();
            const float tilt = (0.7f + 0.6f * rng.Next01()) * b.leafAngle * 0.01745329f;
            const float f = 0.7f + 0.6f * rng.Next01();
            const float t = rng.Next01();
            // Basis of +Z: u = (0, -1, 0), v = (1, 0, 0); the leaf tilts from +Z towards its side.
            const Vec3 side{std::sin(az), -std::cos(az), 0.0f};
            const Vec3 dir = Vec3{0.0f, 0.0f, std::cos(tilt)} + side * std::sin(tilt);
            // Leaf bases lie on the straight stem at fraction t through the segment that ends at
            // end, so end 2 covers heights segment to 2 × segment.
            const Vec3 base{0.0f, 0.0f, (static_cast<float>(end - 1) + t) * segment};
            const Vec3 tip = base + dir * (f * leafLength);
            for (int c = 0; c < 3; ++c) {
                // Corner 0 of a leaf's first triangle is its base and corner 2 its tip.
                EXPECT_NEAR(Corner(m, tri, 0)[c], base[c], 1e-5f) << "leaf " << tri / 2;
                EXPECT_NEAR(Corner(m, tri, 2)[c], tip[c], 1e-5f) << "leaf " << tri / 2;
            }
        }
    }
}

// Vine, and any kind number the builder does not recognise, must give exactly the same plant as
// StemPlant.
TEST(PlantGeneratorTest, VineBrushBuildsAsAStemPlant) {
    Brush ivy = wh::BuiltInBrushes()[6];
    Brush stem = ivy;
    stem.kind = static_cast<int32_t>(wh::BrushKind::StemPlant);
    EXPECT_TRUE(BitEqual(Build(ivy, 77), Build(stem, 77)));
    stem.kind = 99;  // unknown kinds too
    EXPECT_TRUE(BitEqual(Build(ivy, 77), Build(stem, 77)));
}

// levels 0 drops the branch tubes but keeps 5 petals (10 triangles) and the 7 leaves.
TEST(PlantGeneratorTest, LevelsZeroMeansNoBranchesShorterLeavesAndStillAFlower) {
    Brush b = PlainStem();
    b.branches = 3;
    b.levels = 0;
    b.petals = 5;
    b.leavesPerSeg = 1;
    const auto n = CountParts(Build(b));
    EXPECT_EQ(n[0], 2u * 5u * 8u);  // no branch tubes
    EXPECT_EQ(n[1], 2u * 7u);       // leaves from segment end 2 to 8
    EXPECT_EQ(n[2], 10u);

    // Without branches both depths draw the same numbers, so only the 0.8 leaf factor differs.
    b.branches = 0;
    b.petals = 0;
    const PlantMesh low = Build(b);
    b.levels = 1;
    const PlantMesh main = Build(b);
    ASSERT_EQ(low.TriangleCount(), main.TriangleCount());
    size_t leaves = 0;
    // Leaves use the first of each pair of triangles; each leaf's base-to-tip length at level 0
    // must be 0.8 times that of level 1.
    for (size_t t = 0; t < low.TriangleCount(); t += 2) {
        if (low.parts[t] != 1) continue;
        ++leaves;
        const float lowLen = wh::Length(Corner(low, t, 2) - Corner(low, t, 0));
        const float mainLen = wh::Length(Corner(main, t, 2) - Corner(main, t, 0));
        EXPECT_NEAR(lowLen, 0.8f * mainLen, 1e-6f);
    }
    EXPECT_EQ(leaves, 7u);
}

// With 4 branches, each carrying 4 sub-branches, 6 petals still give only 12 petal triangles: one
// flower, on the main stem.
TEST(PlantGeneratorTest, OnlyTheMainStemCarriesAFlower) {
    Brush b = PlainStem();
    b.branches = 4;
    b.levels = 2;
    b.petals = 6;
    const auto n = CountParts(Build(b));
    EXPECT_EQ(n[2], 12u);
    // Segments fall from 8 on the stem to 4 on branches and 3 on sub-branches: 2 × 5 × (8 + 4 × (4
    // + 4 × 3)) = 720.
    EXPECT_EQ(n[0], 2u * 5u * (8u + 4u * (4u + 4u * 3u)));  // S 8 -> 4 -> 3
}

// The Glow Mushrooms cap is 12 triangles, counted as glow while glow is set and as petals once
// glow is 0.
TEST(PlantGeneratorTest, CapsArePetalsUnlessTheBrushGlows) {
    Brush cap = wh::BuiltInBrushes()[11];
    EXPECT_EQ(CountParts(Build(cap))[3], 12u);
    cap.glow = 0.0f;
    const auto n = CountParts(Build(cap));
    EXPECT_EQ(n[2], 12u);
    EXPECT_EQ(n[3], 0u);
}

}  // namespace
