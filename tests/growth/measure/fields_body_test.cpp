// The measuring kernel's per-sample body, run directly on the host.
#include "growth/measure/fields_body.h"

#include "common/hash.h"
#include "growth/measure/surface_measure.h"
#include "tests/growth/bvh/bvh_test_soups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using whbvh::BNode;
using wh::fields::CastRay;
using wh::fields::kMiss;
using wh::fields::kStackSize;
using wh::fields::kTriangle;

BNode Box(float lo, float hi, float zlo, int left, int count) {
    return BNode{{lo, lo, zlo}, left, {hi, hi, hi}, count};
}

// A chain of `depth` inner nodes. Each has one leaf child (slot 0, a triangle far off
// the ray) and continues in the other; the last link is a leaf with the target
// triangle (slot 1). With the chain on the right both children tie and the right
// one is visited first; with the chain on the left the leaf boxes start further along
// the ray, so the left child is nearer. Either way every level leaves one entry on
// the stack.
struct Chain {
    std::vector<BNode> nodes;
    std::vector<float4> tri;
    std::vector<float> nz;
    wh::Dev Dev() const { return wh::Dev{nodes.data(), tri.data(), nz.data(), -100.0f}; }
};

Chain MakeChain(int depth, bool chainOnLeft) {
    Chain c;
    c.nodes.resize(1);
    int cur = 0;
    for (int k = 0; k < depth; ++k) {
        const int first = static_cast<int>(c.nodes.size());
        c.nodes.resize(c.nodes.size() + 2);
        c.nodes[cur] = Box(-2.0f, 2.0f, -2.0f, first, 0);
        const int leaf = chainOnLeft ? first + 1 : first;
        c.nodes[leaf] = Box(-2.0f, 2.0f, chainOnLeft ? 0.0f : -2.0f, 0, 1);
        cur = chainOnLeft ? first : first + 1;
    }
    c.nodes[cur] = Box(-2.0f, 2.0f, -2.0f, 1, 1);
    c.tri = {make_float4(100, 100, 0, 0), make_float4(1, 0, 0, 0), make_float4(0, 1, 0, 0),
             make_float4(-1, -1, 0.5f, 0), make_float4(3, 0, 0, 0), make_float4(0, 3, 0, 0)};
    c.nz = {1.0f, 1.0f};
    return c;
}

TEST(FieldsBody, DeepChainOverflowsTheStackOnceAndSkipsTheSubtree) {
    // A stack of 96 entries holds a chain of 95 links; the 96th link does not fit.
    struct Case {
        int depth;
        bool chainOnLeft;
        bool anyHit;
        bool hits;
    };
    const Case cases[] = {
        {95, false, false, true}, {96, false, false, false}, {95, true, false, true},
        {96, true, false, false}, {96, true, true, false},   {300, false, true, false},
    };
    for (const Case& c : cases) {
        const Chain chain = MakeChain(c.depth, c.chainOnLeft);
        const wh::Dev dev = chain.Dev();
        int stack[kStackSize];
        unsigned overflow = 0;
        const wh::fields::Hit hit =
            CastRay(dev, wh::fields::V3(0, 0, -1.5f), wh::fields::V3(0, 0, 1), 10.0f, c.anyHit, stack, &overflow);
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.chainOnLeft ? " left" : " right"));
        EXPECT_EQ(hit.kind, c.hits ? kTriangle : kMiss);
        EXPECT_EQ(overflow, c.hits ? 0u : 1u);
        if (c.hits) {
            EXPECT_EQ(hit.slot, 1);
            EXPECT_FLOAT_EQ(hit.t, 2.0f);
        }
    }
}

TEST(FieldsBody, SampleOnADeepChainStillGetsItsFields) {
    const Chain chain = MakeChain(200, false);
    wh::KParams kp{};
    kp.settings.skyRays = 4;
    kp.settings.rainRays = 2;
    kp.unitsPerMetre = 1.0f;
    kp.eps = 1e-3f;
    kp.farT = 100.0f;
    kp.groundZ = -100.0f;
    const wh::Sample s{{0, 0, -1.5f}, {0, 0, 1}, 0, 1.0f};
    unsigned overflow = 0, flips = 0;
    const wh::Fields f = wh::fields::MeasureSample(chain.Dev(), kp, s, &overflow, &flips);
    EXPECT_GT(overflow, 0u);
    for (float v : {f.skyView, f.rain, f.sun, f.open, f.streaks, f.sheltered, f.drop, f.height, f.side})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(f.height, 98.5f);
}

// The device cast walks a built scene (nearer child first, pruning by the nearest hit
// so far) and must find what a test of every triangle finds: the nearest triangle for
// closest-hit casts, whether anything is hit for any-hit casts, and the ground plane
// only for falling rays that hit no triangle.
TEST(FieldsBody, CastsAgreeWithTestingEveryTriangle) {
    const std::vector<float> soup = whbvh::testing::RandomSoup(1500, 31);
    wh::GpuScene scene;
    wh::PrepareGpuScene(soup, scene);
    const wh::Dev dev{scene.nodes.data(), scene.tri.data(), scene.nz.data(), -5.0f};
    const float farT = 400.0f;
    wh::Xorshift32Rng rng{4321};
    int stack[kStackSize];
    int hits = 0, groundHits = 0;
    for (int i = 0; i < 2000; ++i) {
        const float3 o = wh::fields::V3(rng.Next01() * 120.0f - 10.0f, rng.Next01() * 120.0f - 10.0f,
                                        rng.Next01() * 120.0f - 10.0f);
        float3 d = wh::fields::V3(rng.Next01() * 2.0f - 1.0f, rng.Next01() * 2.0f - 1.0f, rng.Next01() * 2.0f - 1.0f);
        if (i % 3 == 0) {  // towards a triangle's centre, so that many rays hit
            const float* c = &soup[9 * (rng.NextBits() % 1500u)];
            d = wh::fields::V3((c[0] + c[3] + c[6]) / 3.0f - o.x, (c[1] + c[4] + c[7]) / 3.0f - o.y,
                               (c[2] + c[5] + c[8]) / 3.0f - o.z);
        } else if (i % 3 == 1) {  // straight up or down, as the wall and drop probes cast
            d = wh::fields::V3(0.0f, 0.0f, i % 2 ? 1.0f : -1.0f);
        }
        float best = farT;
        int bestSlot = -1;
        for (size_t k = 0; k < scene.order.size(); ++k) {
            const float4 a = scene.tri[3 * k], e1 = scene.tri[3 * k + 1], e2 = scene.tri[3 * k + 2];
            float t, u, v;
            if (whbvh::BvhRayTriangle(o, d, wh::fields::V3(a.x, a.y, a.z), wh::fields::V3(e1.x, e1.y, e1.z),
                                      wh::fields::V3(e2.x, e2.y, e2.z), 1e-12f, 0.0f, best, t, u, v)) {
                best = t;
                bestSlot = static_cast<int>(k);
            }
        }
        unsigned overflow = 0;
        const wh::fields::Hit closest = CastRay(dev, o, d, farT, false, stack, &overflow);
        const wh::fields::Hit any = CastRay(dev, o, d, farT, true, stack, &overflow);
        ASSERT_EQ(overflow, 0u);
        SCOPED_TRACE(i);
        if (bestSlot >= 0) {
            ++hits;
            ASSERT_EQ(closest.kind, kTriangle);
            ASSERT_EQ(closest.t, best);
            ASSERT_EQ(any.kind, kTriangle);
            ASSERT_LE(closest.t, any.t);
            continue;
        }
        const float groundT = std::fmax((dev.groundZ - o.z) / d.z, 1e-6f);
        const bool ground = d.z < 0.0f && groundT > 0.0f && groundT < farT;
        groundHits += ground ? 1 : 0;
        ASSERT_EQ(closest.kind, ground ? wh::fields::kGround : kMiss);
        ASSERT_EQ(any.kind, closest.kind);
        if (ground) {
            ASSERT_EQ(closest.t, groundT);
        }
    }
    EXPECT_GT(hits, 200);  // neither comparison is vacuous
    EXPECT_GT(groundHits, 200);
}

TEST(FieldsBody, HemisphereRaysAreUnitAndOnTheNormalsSide) {
    const float3 normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}, {0, 0.28f, -0.96f}};
    for (const float3& m : normals)
        for (int j = 0; j < 32; ++j) {
            const float3 d = wh::fields::HemisphereDir(m, j, 32, 7u + 2u * j, 8u + 2u * j);
            EXPECT_NEAR(wh::fields::Dot(d, d), 1.0f, 1e-4f);
            EXPECT_GE(wh::fields::Dot(d, m), -1e-6f);
        }
}

}  // namespace
