/*
 * Tests StrikeCache, which maps a StrikeKey to a shared, immutable Bolt built by a builder that
 * the caller supplies. On a hit, FindOrBuild returns the stored shared_ptr without running the
 * builder. On a miss with the cache already at kStrikeCacheLimit, it empties the cache and keeps
 * only the new bolt. Keys compare byte for byte, and concurrent callers must all receive the same
 * bolt for each key.
 */
#include "engines/lightning/strike_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace owgpu {
namespace {

// Fixes every field except id, so keys differ only by their id.
StrikeKey KeyFor(uint32_t id) {
    StrikeKey key;
    key.id = id;
    key.seed = 1;
    key.branchFactor = 2.24f;
    key.groundRatio = 0.6f;
    key.sceneSignature = 123.5f;
    return key;
}

void OneNodeBolt(Bolt* bolt, float x) {
    BoltNode node;
    node.position = {x, 0.0f, 0.0f};
    bolt->nodes.push_back(node);
}

// The second builder would store x = 2. Seeing x = 1 and the same pointer proves that the first
// bolt is shared, not rebuilt.
TEST(StrikeCache, BuildsEachKeyOnceAndReturnsTheStoredBolt) {
    StrikeCache cache;
    int builds = 0;
    auto first = cache.FindOrBuild(KeyFor(7), [&](Bolt* b) { ++builds; OneNodeBolt(b, 1.0f); });
    auto again = cache.FindOrBuild(KeyFor(7), [&](Bolt* b) { ++builds; OneNodeBolt(b, 2.0f); });
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(again->nodes[0].position.x, 1.0f);

    // Keys compare byte for byte: +0 and -0 ground heights are different strikes.
    StrikeKey plus = KeyFor(8), minus = KeyFor(8);
    minus.groundZ = -0.0f;
    cache.FindOrBuild(plus, [&](Bolt* b) { ++builds; OneNodeBolt(b, 3.0f); });
    cache.FindOrBuild(minus, [&](Bolt* b) { ++builds; OneNodeBolt(b, 4.0f); });
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(cache.Size(), 3u);
}

TEST(StrikeCache, EmptiesItselfRatherThanHoldMoreThanTheLimit) {
    StrikeCache cache;
    for (uint32_t id = 0; id < kStrikeCacheLimit; ++id)
        cache.FindOrBuild(KeyFor(id), [](Bolt* b) { OneNodeBolt(b, 0.0f); });
    EXPECT_EQ(cache.Size(), kStrikeCacheLimit);
    // A hit never empties it.
    cache.FindOrBuild(KeyFor(3), [](Bolt*) { FAIL(); });
    EXPECT_EQ(cache.Size(), kStrikeCacheLimit);
    // The next new key starts the cache afresh, holding only itself.
    auto kept = cache.FindOrBuild(KeyFor(1000), [](Bolt* b) { OneNodeBolt(b, 5.0f); });
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(kept->nodes[0].position.x, 5.0f);
    int rebuilt = 0;
    // Key 3 was dropped in the reset, so asking for it builds it again.
    cache.FindOrBuild(KeyFor(3), [&](Bolt* b) { ++rebuilt; OneNodeBolt(b, 0.0f); });
    EXPECT_EQ(rebuilt, 1);
}

TEST(StrikeCache, ManyThreadsAgreeOnEachBolt) {
    StrikeCache cache;
    std::atomic<int> builds{0};
    constexpr int kThreads = 6;
    // The forty keys come from (k * 7 + t) mod 40, a full permutation since 7 and 40 share no
    // factor.
    constexpr uint32_t kKeys = 40;  // below the limit: no key is ever built twice
    std::vector<std::vector<const Bolt*>> seen(kThreads, std::vector<const Bolt*>(kKeys));
    std::vector<std::thread> threads;
    // Holding every shared_ptr keeps each bolt alive, so a freed address cannot be reused and make
    // two different bolts look equal.
    std::vector<std::vector<std::shared_ptr<const Bolt>>> held(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t k = 0; k < kKeys; ++k) {
                const uint32_t id = (k * 7u + static_cast<uint32_t>(t)) % kKeys;
                auto bolt = cache.FindOrBuild(KeyFor(id), [&](Bolt* b) {
                    builds.fetch_add(1);
                    OneNodeBolt(b, static_cast<float>(id));
                });
                seen[t][id] = bolt.get();
                held[t].push_back(std::move(bolt));
            }
        });
    }
    for (auto& th : threads) th.join();
    // Exactly one build per key, however the threads raced.
    EXPECT_EQ(builds.load(), static_cast<int>(kKeys));
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace owgpu
