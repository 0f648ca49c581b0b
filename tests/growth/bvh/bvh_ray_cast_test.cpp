#include "common/fork_join.h"
#include "common/hash.h"
#include "growth/bvh/triangle_bvh.h"
#include "tests/growth/bvh/bvh_test_soups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace whbvh {
namespace {

using testing::RandomSoup;
using wh::Vec3;

struct Hit {
    bool hit = false;
    float t = 0.0f;
    int32_t triangle = -1;
};

// Every triangle of the input soup, in input order, with the cast's own rules.
Hit BruteForce(const std::vector<float>& soup, const Vec3& o, const Vec3& d) {
    Hit best;
    float tMax = 1e30f;
    for (size_t i = 0; i < soup.size() / 9; ++i) {
        const float* p = &soup[9 * i];
        const Vec3 a{p[0], p[1], p[2]};
        float t, u, v;
        if (BvhRayTriangle(o, d, a, Vec3{p[3], p[4], p[5]} - a, Vec3{p[6], p[7], p[8]} - a, 1e-20f, 1e-6f, tMax, t, u, v)) {
            tMax = t;
            best = {true, t, static_cast<int32_t>(i)};
        }
    }
    return best;
}

struct Ray {
    Vec3 o, d;
};

// Rays from inside and around the soup's cube: random directions, directions along
// each axis (two components exactly 0) and directions in axis planes (one 0).
std::vector<Ray> TestRays(size_t n, uint32_t seed) {
    wh::Xorshift32Rng rng{seed};
    std::vector<Ray> rays;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 o{rng.Next01() * 140.0f - 20.0f, rng.Next01() * 140.0f - 20.0f, rng.Next01() * 140.0f - 20.0f};
        Vec3 d{rng.Next01() * 2.0f - 1.0f, rng.Next01() * 2.0f - 1.0f, rng.Next01() * 2.0f - 1.0f};
        switch (i % 4) {
            case 1: {
                const int axis = static_cast<int>(i / 4 % 3);
                d = {};
                d[axis] = (i / 12) % 2 ? -3.0f : 0.5f;
                break;
            }
            case 2: d[static_cast<int>(i / 4 % 3)] = 0.0f; break;
            default: break;
        }
        rays.push_back({o, d});
    }
    return rays;
}

TEST(BvhRayCast, NearestHitAgreesWithBruteForce) {
    std::vector<float> soup = RandomSoup(2000, 77);
    // A few large axis-aligned quads so that axis rays hit flat boxes and shared edges.
    for (float z : {10.0f, 50.0f, 90.0f}) soup.insert(soup.end(), {0, 0, z, 100, 0, z, 100, 100, z, 0, 0, z, 100, 100, z, 0, 100, z});
    TriangleBvh bvh;
    BvhBuildAndReorder(bvh, soup, 4);
    const std::vector<Ray> rays = TestRays(3000, 1234);

    int hits = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        const Ray& r = rays[i];
        const Hit want = BruteForce(soup, r.o, r.d);
        float t = -1.0f;
        Vec3 n{};
        int32_t tri = -1;
        const bool got = BvhRayCast(bvh, r.o, r.d, t, n, tri);
        ASSERT_EQ(got, want.hit) << "ray " << i;
        if (!got) {
            EXPECT_EQ(t, 1e30f);
            continue;
        }
        ++hits;
        ASSERT_EQ(t, want.t) << "ray " << i;
        if (tri != want.triangle) {  // only an exact tie may pick another triangle
            const Hit other = BruteForce(std::vector<float>(&soup[9 * static_cast<size_t>(tri)], &soup[9 * static_cast<size_t>(tri)] + 9), r.o, r.d);
            ASSERT_TRUE(other.hit && other.t == t) << "ray " << i;
        }
        EXPECT_NEAR(wh::Length(n), 1.0f, 1e-5f);
        EXPECT_LE(wh::Dot(n, r.d), 0.0f);
    }
    EXPECT_GT(hits, 500);  // the comparison is not vacuous
}

// Many threads cast into one structure at once and get what one thread gets.
TEST(BvhRayCast, ConcurrentCastsMatchSerial) {
    const std::vector<float> soup = RandomSoup(3000, 99);
    TriangleBvh bvh;
    BvhBuildAndReorder(bvh, soup, 0);
    const std::vector<Ray> rays = TestRays(4000, 555);
    auto castAll = [&](unsigned threads) {
        std::vector<Hit> out(rays.size());
        wh::ParallelChunks(rays.size(), 64, threads, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                Vec3 n;
                out[i].hit = BvhRayCast(bvh, rays[i].o, rays[i].d, out[i].t, n, out[i].triangle);
            }
        });
        return out;
    };
    const std::vector<Hit> serial = castAll(1), parallel = castAll(8);
    for (size_t i = 0; i < rays.size(); ++i) {
        ASSERT_EQ(parallel[i].hit, serial[i].hit);
        ASSERT_EQ(parallel[i].t, serial[i].t);
        if (serial[i].hit) {
            ASSERT_EQ(parallel[i].triangle, serial[i].triangle);
        }
    }
}

// Two stacked unit-square floors at z = 0 (triangles 0, 1) and z = 2 (triangles 2, 3).
std::vector<float> TwoFloors() {
    std::vector<float> soup;
    for (float z : {0.0f, 2.0f}) soup.insert(soup.end(), {0, 0, z, 1, 0, z, 1, 1, z, 0, 0, z, 1, 1, z, 0, 1, z});
    return soup;
}

TEST(BvhRayCast, RayStartingOnASurfaceIgnoresIt) {
    TriangleBvh bvh;
    BvhBuildAndReorder(bvh, TwoFloors());
    float t;
    Vec3 n;
    int32_t tri = -1;
    ASSERT_TRUE(BvhRayCast(bvh, {0.7f, 0.2f, 0.0f}, {0, 0, 1}, t, n, tri));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_EQ(tri, 2);
    EXPECT_EQ(n, (Vec3{0, 0, -1}));

    // t is counted in lengths of dir.
    ASSERT_TRUE(BvhRayCast(bvh, {0.7f, 0.2f, 0.0f}, {0, 0, 4}, t, n, tri));
    EXPECT_FLOAT_EQ(t, 0.5f);

    // Down from the lower floor there is nothing: t reads 1e30, the rest is untouched.
    n = {7, 7, 7};
    tri = 99;
    EXPECT_FALSE(BvhRayCast(bvh, {0.7f, 0.2f, 0.0f}, {0, 0, -1}, t, n, tri));
    EXPECT_EQ(t, 1e30f);
    EXPECT_EQ(n, (Vec3{7, 7, 7}));
    EXPECT_EQ(tri, 99);

    // Beside the floors, and pointing away from them.
    EXPECT_FALSE(BvhRayCast(bvh, {1.5f, 0.5f, -1.0f}, {0, 0, 1}, t, n, tri));
    EXPECT_FALSE(BvhRayCast(bvh, {0.5f, 0.5f, 3.0f}, {0, 0.1f, 1}, t, n, tri));
}

TEST(BvhRayCast, NormalFacesTheRayWhateverTheWinding) {
    const std::vector<float> ccw = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> cw = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    for (const auto& soup : {ccw, cw}) {
        TriangleBvh bvh;
        BvhBuildAndReorder(bvh, soup);
        for (float dz : {-1.0f, 1.0f}) {
            float t;
            Vec3 n;
            int32_t tri = -1;
            ASSERT_TRUE(BvhRayCast(bvh, {0.25f, 0.25f, -3.0f * dz}, {0.01f, 0, 2.0f * dz}, t, n, tri));
            EXPECT_FLOAT_EQ(t, 1.5f);
            EXPECT_EQ(tri, 0);
            EXPECT_EQ(n, (Vec3{0, 0, -dz}));
        }
    }
}

// The shared ray/triangle test at its acceptance edges.
TEST(BvhRayTriangle, AcceptanceEdges) {
    const Vec3 a{0, 0, 0}, e1{1, 0, 0}, e2{0, 1, 0};
    struct Case {
        Vec3 o, d;
        float tLow, tHigh;
        bool hit;
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 1}, {0, 0, -1}, 1e-6f, 1e30f, true},
        {{0.5f, 0.5f, 1}, {0, 0, -1}, 1e-6f, 1e30f, true},     // on the hypotenuse
        {{0.6f, 0.5f, 1}, {0, 0, -1}, 1e-6f, 1e30f, false},    // u + v above 1
        {{-0.1f, 0.5f, 1}, {0, 0, -1}, 1e-6f, 1e30f, false},   // v below 0
        {{0.25f, 0.5f, 1}, {0, 0, -1}, 1e-6f, 1.0f, false},    // not nearer than tHigh
        {{0.25f, 0.5f, 1}, {0, 0, 1}, 1e-6f, 1e30f, false},    // behind the origin
        {{0.25f, 0.5f, 0}, {0, 0, 1}, 1e-6f, 1e30f, false},    // starts on the surface
        {{0.25f, 0.5f, 1}, {1, 0, 0}, 1e-6f, 1e30f, false},    // parallel
    };
    for (const Case& c : cases) {
        float t = -1, u = -1, v = -1;
        EXPECT_EQ(BvhRayTriangle(c.o, c.d, a, e1, e2, 1e-20f, c.tLow, c.tHigh, t, u, v), c.hit)
            << c.o.x << "," << c.o.y << "," << c.o.z;
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, 1.0f);
            EXPECT_FLOAT_EQ(u, c.o.x);  // with these edges u and v are the hit's x and y
            EXPECT_FLOAT_EQ(v, c.o.y);
        }
    }
}

// Exact ties: every triangle of the soup twice (two slots, two leaves or one), plus
// quads whose diagonals the rays cross. The wide walk of a structure built for casting
// only must pick what the binary walk, depth first with the right child first, meets
// first; the binary walk is what a TriangleBvh without its wide tree falls back to.
TEST(BvhRayCast, WideWalkBreaksTiesAsTheBinaryWalk) {
    std::vector<float> soup = RandomSoup(1500, 31);
    soup.insert(soup.end(), soup.begin(), soup.end());
    for (float z : {20.0f, 60.0f}) soup.insert(soup.end(), {0, 0, z, 100, 0, z, 100, 100, z, 0, 0, z, 100, 100, z, 0, 100, z});
    for (unsigned threads : {1u, 8u}) {
        TriangleBvh wide;
        BvhBuildForCasting(wide, soup, threads);
        ASSERT_FALSE(wide.Empty());
        EXPECT_TRUE(wide.nodes.empty() && wide.triangles.empty() && wide.order.empty());
        TriangleBvh binary;
        BvhBuildAndReorder(binary, soup, threads);
        binary.wide = {};

        std::vector<Ray> rays = TestRays(3000, 4321);
        for (int i = 0; i < 200; ++i) {  // straight down through the quads' diagonals
            const float x = 0.5f * static_cast<float>(i);
            rays.push_back({{x, x, 90.0f}, {0, 0, -1}});
        }
        for (size_t k = 0; k < 1500; k += 2) {  // at the centres of doubled triangles
            const float* p = &soup[9 * k];
            const Vec3 c{(p[0] + p[3] + p[6]) / 3.0f, (p[1] + p[4] + p[7]) / 3.0f, (p[2] + p[5] + p[8]) / 3.0f};
            const Vec3 o = rays[k].o;
            rays.push_back({o, c - o});
        }
        int ties = 0;
        for (size_t i = 0; i < rays.size(); ++i) {
            float tw = 0, tb = 0;
            Vec3 nw, nb;
            int32_t triW = -1, triB = -1;
            const bool hw = BvhRayCast(wide, rays[i].o, rays[i].d, tw, nw, triW);
            const bool hb = BvhRayCast(binary, rays[i].o, rays[i].d, tb, nb, triB);
            ASSERT_EQ(hw, hb) << "ray " << i;
            ASSERT_EQ(tw, tb) << "ray " << i;
            if (!hw) continue;
            ASSERT_EQ(triW, triB) << "ray " << i;
            ASSERT_EQ(nw, nb) << "ray " << i;
            ties += triW < 3000;  // a triangle of the doubled soup: its copy ties
        }
        EXPECT_GT(ties, 200) << "the rays must meet ties";
    }
}

}  // namespace
}  // namespace whbvh
