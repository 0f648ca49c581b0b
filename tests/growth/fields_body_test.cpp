// The measuring kernel's per-sample body, run directly on the host.
#include "growth/fields_body.h"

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
