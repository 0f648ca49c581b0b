// Process-wide cache of built bolts, so a strike keeps its shape while it animates
// over many frames. It has its own lock: render threads of several renderers may
// ask for strikes at once.
#pragma once

#include "engines/lightning/bolt.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace owgpu {

// Compared byte for byte, so the six fields must stay 4 bytes each with no padding.
struct StrikeKey {
    uint32_t id = 0;
    int32_t seed = 0;             // ltSeed
    float branchFactor = 0.0f;    // (1 - ltBranches) * 2.6 + 1.2
    float groundRatio = 0.0f;     // ltGroundRatio
    float groundZ = 0.0f;         // ltGroundZ
    float sceneSignature = 0.0f;  // changes when the storm cells change
};
static_assert(sizeof(StrikeKey) == 24, "the strike key is compared as 24 raw bytes");

inline constexpr size_t kStrikeCacheLimit = 64;

class StrikeCache {
public:
    // The bolt stored under `key`, or, on a miss, the one `build` makes, stored first.
    // The lock is held from the lookup to the store, so a key is built once. A store
    // that would take the cache past kStrikeCacheLimit entries empties it first.
    std::shared_ptr<const Bolt> FindOrBuild(const StrikeKey& key, const std::function<void(Bolt*)>& build);

    size_t Size() const;
    void Clear();

private:
    using RawKey = std::array<unsigned char, sizeof(StrikeKey)>;
    mutable std::mutex mutex_;
    std::map<RawKey, std::shared_ptr<const Bolt>> bolts_;
};

// The one cache of the process, used by GenerateStrike.
StrikeCache& ProcessStrikeCache();

}  // namespace owgpu
