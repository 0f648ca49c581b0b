/*
 * Tests the bolt generator from its random helpers up to whole bolts. It pins the LCG draws and
 * mix to exact values, checks vector normalisation with a straight-down fallback, and covers
 * recursive midpoint displacement and leader walking under a node budget. It then checks BuildBolt
 * for determinism, endpoints, rejection of short input, the node budget, snapping onto an earlier
 * channel and streamers. Each test owns a uint32_t generator state passed by pointer, so equal
 * seeds must give byte-identical bolts and leave equal final states. ExpectWellFormed holds the
 * structural rules every built bolt has to keep.
 */
#include "engines/lightning/bolt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace owgpu {
namespace {

// Exact states and floats pin the generator, so any change to its constants or to the order of its
// steps fails here. Each draw advances the state in place and then turns the new state into the
// returned float.
TEST(LightningRandom, GeneratorAndMixGiveTheirKnownValues) {
    uint32_t state = 0;
    EXPECT_FLOAT_EQ(LcgDraw(&state), 0.23606795f);
    EXPECT_EQ(state, 0x3C6EF35Fu);
    EXPECT_FLOAT_EQ(LcgDraw(&state), 0.27856690f);
    EXPECT_EQ(state, 0x47502932u);
    EXPECT_EQ(LcgNext(0x47502932u), 0xD1CCF6E9u);
    EXPECT_EQ(LightningMix(1u), 0x514E79F9u);
    EXPECT_EQ(LightningMix(0x12345678u), 0xE37C32C0u);
}

// A 3-4-5 vector returns its length 5 and becomes (0.6, 0.8, 0). A zero vector, a 1e-9 length and
// a NaN component all end up pointing straight down along -z.
TEST(LightningRandom, NormalizeOrDownFallsBackToStraightDown) {
    wh::Vec3 v{3.0f, 4.0f, 0.0f};
    EXPECT_FLOAT_EQ(NormalizeOrDown(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    for (wh::Vec3 tiny : {wh::Vec3{0.0f, 0.0f, 0.0f}, wh::Vec3{1e-9f, 0.0f, 0.0f}, wh::Vec3{NAN, 0.0f, 0.0f}}) {
        NormalizeOrDown(&tiny);
        EXPECT_EQ(tiny, (wh::Vec3{0.0f, 0.0f, -1.0f}));
    }
}

// With zero jag, two levels split the 8-unit span into four equal parts, giving the points 0, 2,
// 4, 6, 8. One midpoint at the first level and two at the second make three midpoints at four
// draws each, so the generator advances exactly twelve times even though the draws move nothing.
TEST(MidpointDisplace, KeepsEndsAndUsesFourDrawsPerMidpoint) {
    const wh::Vec3 a{0.0f, 0.0f, 0.0f}, b{8.0f, 0.0f, 0.0f};
    std::vector<wh::Vec3> points;
    uint32_t rng = 77;
    MidpointDisplace(&rng, a, b, 2, 0.0f, &points);
    ASSERT_EQ(points.size(), 5u);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], (wh::Vec3{2.0f * static_cast<float>(i), 0.0f, 0.0f}));
    // Replays twelve plain LCG steps from the same seed to get the state MidpointDisplace must
    // leave behind.
    uint32_t expected = 77;
    for (int i = 0; i < 12; ++i) expected = LcgNext(expected);
    EXPECT_EQ(rng, expected);

    rng = 77;
    // Reusing the same vector after it held five points shows that the output is replaced rather
    // than appended to: one level gives exactly three points.
    MidpointDisplace(&rng, a, b, 1, 0.5f, &points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.front(), a);
    EXPECT_EQ(points.back(), b);
    // Displaced sideways only, by at most half the span times the jag.
    EXPECT_FLOAT_EQ(points[1].x, 4.0f);
    EXPECT_GT(std::hypot(points[1].y, points[1].z), 0.0f);
    EXPECT_LE(std::hypot(points[1].y, points[1].z), 8.0f * 0.5f * std::sqrt(2.0f));
}

// Compares the node arrays as raw bytes, so even one differing bit in a float, such as +0 against
// -0, makes two bolts unequal. That strictness suits determinism checks where both bolts come from
// the same code.
bool SameBolt(const Bolt& a, const Bolt& b) {
    return a.nodes.size() == b.nodes.size() && a.mainChannel == b.mainChannel && a.length == b.length &&
           std::memcmp(a.nodes.data(), b.nodes.data(), a.nodes.size() * sizeof(BoltNode)) == 0;
}

// Parents come before children, the main channel runs from the tip back to node 0.
void ExpectWellFormed(const Bolt& bolt) {
    ASSERT_FALSE(bolt.nodes.empty());
    EXPECT_LE(bolt.nodes.size(), static_cast<size_t>(kBoltNodeBudget));
    EXPECT_EQ(bolt.nodes[0].parent, -1);
    for (size_t i = 1; i < bolt.nodes.size(); ++i) {
        const int32_t p = bolt.nodes[i].parent;
        // A parent index strictly below the node's own index lets one forward pass see every
        // parent before its children. Only streamer roots may have a negative parent besides node
        // 0.
        EXPECT_LT(p, static_cast<int32_t>(i));
        if (p < 0) {
            EXPECT_EQ(bolt.nodes[i].kind, kStreamerNode);
        }
    }
    ASSERT_FALSE(bolt.mainChannel.empty());
    EXPECT_EQ(bolt.mainChannel.back(), 0);
    // Each main-channel entry's parent must be the next entry, so the list walks link by link from
    // the tip down to the root.
    for (size_t k = 0; k + 1 < bolt.mainChannel.size(); ++k)
        EXPECT_EQ(bolt.nodes[static_cast<size_t>(bolt.mainChannel[k])].parent, bolt.mainChannel[k + 1]);
    // The bolt's length must equal the tip's stored distance exactly, not approximately.
    EXPECT_EQ(bolt.length, bolt.nodes[static_cast<size_t>(bolt.mainChannel.front())].distance);
}

// Running the same seed and arguments twice must give identical bolts and identical generator
// states. The ground strike's tip lands exactly at z = 0, and no node anywhere goes below it. A
// different seed must change the bolt.
TEST(BuildBolt, GroundStrikeReachesTheGroundDeterministically) {
    const wh::Vec3 start{100.0f, -50.0f, 1200.0f};
    Bolt a, b;
    uint32_t r1 = 12345, r2 = 12345;
    BuildBolt(&r1, start, true, 0.0f, {300.0f, 0.0f, 0.0f}, 0.6f, 2.0f, &a, nullptr, {});
    BuildBolt(&r2, start, true, 0.0f, {300.0f, 0.0f, 0.0f}, 0.6f, 2.0f, &b, nullptr, {});
    ExpectWellFormed(a);
    EXPECT_TRUE(SameBolt(a, b));
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(a.nodes[static_cast<size_t>(a.mainChannel.front())].position.z, 0.0f);
    for (const BoltNode& n : a.nodes) EXPECT_GE(n.position.z, 0.0f);

    uint32_t r3 = 54321;
    Bolt c;
    BuildBolt(&r3, start, true, 0.0f, {300.0f, 0.0f, 0.0f}, 0.6f, 2.0f, &c, nullptr, {});
    EXPECT_FALSE(SameBolt(a, c));
}

// A cloud-to-cloud strike's main channel must end exactly on the requested end point, not merely
// near it.
TEST(BuildBolt, CloudStrikeEndsOnItsTarget) {
    const wh::Vec3 start{0.0f, 0.0f, 2000.0f}, end{3000.0f, 500.0f, 2100.0f};
    Bolt bolt;
    uint32_t rng = 9;
    BuildBolt(&rng, start, false, 0.0f, end, 0.3f, 2.0f, &bolt, nullptr, {});
    ExpectWellFormed(bolt);
    EXPECT_EQ(bolt.nodes[static_cast<size_t>(bolt.mainChannel.front())].position, end);
}

// Each case starts with three stale nodes, and all of them must be cleared. The rejected cases are
// a ground strike from 19 m, a cloud strike 19.9 m long, a NaN start and an infinite end, so
// anything up to 19.9 m and any non-finite input count as too short.
TEST(BuildBolt, TooShortGivesNothing) {
    struct Case { wh::Vec3 start; bool toGround; wh::Vec3 end; };
    const Case cases[] = {
        {{0.0f, 0.0f, 19.0f}, true, {}},
        {{0.0f, 0.0f, 500.0f}, false, {0.0f, 19.9f, 500.0f}},
        {{NAN, 0.0f, 500.0f}, true, {}},
        {{0.0f, 0.0f, 500.0f}, false, {INFINITY, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Bolt bolt;
        bolt.nodes.resize(3);
        uint32_t rng = 1;
        BuildBolt(&rng, c.start, c.toGround, 0.0f, c.end, 0.6f, 2.0f, &bolt, nullptr, {});
        EXPECT_TRUE(bolt.nodes.empty());
        EXPECT_TRUE(bolt.mainChannel.empty());
    }
}

// This is a 90 km cloud strike at full branching, with the ground far below and three hit targets
// that spawn streamers. It must stay within kBoltNodeBudget, stay well formed, and rebuild
// identically from the same seed.
TEST(BuildBolt, NodeBudgetHoldsForTheLongestBushiestBolts) {
    // Long cloud strikes with full branching and streamers want far more than the budget.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Bolt bolt;
        uint32_t rng = seed;
        const std::vector<wh::Vec3> hits = {{0.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}, {0.0f, 60.0f, 0.0f}};
        BuildBolt(&rng, {0.0f, 0.0f, 15000.0f}, false, -1e6f, {90000.0f, 0.0f, 15000.0f}, 1.0f, 2.0f, &bolt,
                  nullptr, hits);
        ExpectWellFormed(bolt);
        Bolt again;
        uint32_t rng2 = seed;
        BuildBolt(&rng2, {0.0f, 0.0f, 15000.0f}, false, -1e6f, {90000.0f, 0.0f, 15000.0f}, 1.0f, 2.0f, &again,
                  nullptr, hits);
        EXPECT_TRUE(SameBolt(bolt, again));
    }
}

// More than 1500 nodes shows that branches took a large share of the budget. The exact end point
// shows that the main leader still had enough left to reach its target.
TEST(BuildBolt, BushyBranchesLeaveTheMainChannelEnoughBudget) {
    // The farthest cloud-to-cloud strike with full branching: branches alone would eat
    // the whole budget long before the main leader arrived.
    const wh::Vec3 start{0.0f, 0.0f, 3000.0f}, end{15000.0f, 0.0f, 3000.0f};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Bolt bolt;
        uint32_t rng = seed;
        BuildBolt(&rng, start, false, -1e6f, end, 1.0f, 2.0f, &bolt, nullptr, {});
        ExpectWellFormed(bolt);
        EXPECT_GT(bolt.nodes.size(), 1500u);
        EXPECT_EQ(bolt.nodes[static_cast<size_t>(bolt.mainChannel.front())].position, end);
    }
}

// In the first call branching is on with a budget of 10. Every node added spends one unit, so the
// budget ends at zero with exactly ten nodes behind node 0.
TEST(WalkLeader, StopsAtTheBudgetAndAtTheStepLimit) {
    Bolt bolt;
    bolt.nodes.push_back(BoltNode{});
    int32_t budget = 10;
    uint32_t rng = 3;
    int32_t tip = WalkLeader(&rng, &bolt, 0, {1.0f, 0.0f, 0.0f}, {1e7f, 0.0f, 0.0f}, false, -1e9f, 1.0f, 3e7f, 0,
                             1.0f, 1.0f, 1.0f, true, &budget, nullptr, 0.0f);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(bolt.nodes.size(), 11u);
    EXPECT_GE(tip, 1);

    // Without branching and with budget to spare, the main leader gives up after its step limit.
    bolt.nodes.resize(1);
    budget = 1000000;
    tip = WalkLeader(&rng, &bolt, 0, {1.0f, 0.0f, 0.0f}, {1e7f, 0.0f, 0.0f}, false, -1e9f, 1.0f, 3e7f, 0, 1.0f, 1.0f,
                     0.0f, true, &budget, nullptr, 0.0f);
    // With branching off, each step adds one node in order right after node 0. The tip index
    // therefore equals kMainLeaderSteps and the size is one more.
    EXPECT_EQ(bolt.nodes.size(), static_cast<size_t>(kMainLeaderSteps) + 1);
    EXPECT_EQ(tip, kMainLeaderSteps);

    // A bad parent adds nothing.
    budget = 5;
    // A parent of -1 returns -1 straight away and spends none of the budget.
    EXPECT_EQ(WalkLeader(&rng, &bolt, -1, {1.0f, 0.0f, 0.0f}, {}, false, 0.0f, 1.0f, 10.0f, 0, 1.0f, 1.0f, 1.0f,
                         true, &budget, nullptr, 0.0f),
              -1);
    EXPECT_EQ(budget, 5);
}

// The earlier channel is 40 points at x = 30, spaced 45 m apart going down from the start height.
TEST(BuildBolt, MainLeaderSnapsOntoAnEarlierChannel) {
    // A vertical channel just beside the start: the leader joins it within 2.5 steps.
    const wh::Vec3 start{0.0f, 0.0f, 1800.0f};
    std::vector<wh::Vec3> channel;
    for (int i = 0; i < 40; ++i) channel.push_back({30.0f, 0.0f, 1800.0f - 45.0f * static_cast<float>(i)});
    Bolt bolt;
    uint32_t rng = 5;
    BuildBolt(&rng, start, true, 0.0f, {0.0f, 0.0f, 0.0f}, 0.6f, 2.0f, &bolt, &channel, {});
    ExpectWellFormed(bolt);
    const wh::Vec3 tip = bolt.nodes[static_cast<size_t>(bolt.mainChannel.front())].position;
    bool onChannel = false;
    // Exact equality means the leader's tip copies a channel point verbatim. A tip above the
    // ground shows it stopped there rather than continuing down.
    for (const wh::Vec3& p : channel) onChannel = onChannel || p == tip;
    EXPECT_TRUE(onChannel);
    EXPECT_GT(tip.z, 0.0f);
}

// Passing the target as a hit gives exactly one streamer root, sitting on the target at zero
// brightness. Every other streamer node climbs above the target's height and is no brighter than
// 0.35.
TEST(BuildBolt, StreamersRiseFromHitTargets) {
    const wh::Vec3 target{200.0f, 100.0f, 80.0f};
    Bolt bolt;
    uint32_t rng = 11;
    BuildBolt(&rng, {0.0f, 0.0f, 1500.0f}, false, 0.0f, target, 0.6f, 2.0f, &bolt, nullptr, {target});
    ExpectWellFormed(bolt);
    size_t roots = 0, climbing = 0;
    for (const BoltNode& n : bolt.nodes) {
        if (n.kind != kStreamerNode) continue;
        if (n.parent < 0) {
            ++roots;
            EXPECT_EQ(n.position, target);
            EXPECT_EQ(n.brightness, 0.0f);
        } else {
            ++climbing;
            EXPECT_GT(n.position.z, target.z);
            EXPECT_LE(n.brightness, 0.35f);
        }
    }
    EXPECT_EQ(roots, 1u);
    EXPECT_GT(climbing, 0u);
}

}  // namespace
}  // namespace owgpu
