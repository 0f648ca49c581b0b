/*
 * Caches the coverage value at cumulus cell centres in a per-thread, direct-mapped table of 2048
 * slots. CoverageCacheKey folds the parameter fields that feed the coverage map into a nonzero
 * FNV-1a key. CoverageMapCached hashes the cell into a slot and returns the stored value when both
 * the cell tag and the key match. Otherwise it evaluates CoverageMap at the cell centre and
 * overwrites the slot.
 */
#include "engines/cloud/coverage_cache.h"

#include <cstring>

#include "engines/cloud/cloud_density.h"

namespace olcloud {
namespace {

constexpr size_t kCacheSlots = 2048;

struct CoverageEntry {
    uint64_t tag = 0;
    uint32_t key = 0;
    float value = 1.0f;
};

struct CoverageCache {
    CoverageEntry entries[kCacheSlots];
};

uint32_t WordOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint32_t Fnv1a32Word(uint32_t h, uint32_t word) { return (h ^ word) * 16777619u; }

}  // namespace

uint32_t CoverageCacheKey(const CloudParams& p) {
    uint32_t h = 0x811C9DC5u;
    h = Fnv1a32Word(h, WordOf(p.coverageStrength));
    h = Fnv1a32Word(h, WordOf(p.coverageScale));
    h = Fnv1a32Word(h, WordOf(p.windX));
    h = Fnv1a32Word(h, WordOf(p.windY));
    h = Fnv1a32Word(h, WordOf(p.time));
    h = Fnv1a32Word(h, WordOf(p.cellSize));
    h = Fnv1a32Word(h, static_cast<uint32_t>(p.seed));
    return h == 0 ? 1u : h;
}

float CoverageMapCached(int32_t cx, int32_t cy, const CloudParams& p, uint32_t key) {
    // Keys are never 0, so the initial entries never match.
    thread_local CoverageCache cache;
    const uint64_t tag = (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
    const uint64_t t = tag * 0x9E3779B97F4A7C15ull;
    // The multiply-and-fold spreads neighbouring cells over the table. Masking with kCacheSlots -
    // 1 picks a slot only because 2048 is a power of two.
    CoverageEntry& e = cache.entries[(t ^ (t >> 31)) & (kCacheSlots - 1)];
    if (e.tag == tag && e.key == key) return e.value;
    const float g = MaxF(p.cellSize, 1.0f);
    const float value =
        CoverageMap((static_cast<float>(cx) + 0.5f) * g, (static_cast<float>(cy) + 0.5f) * g, p).coverage;
    e.tag = tag;
    e.key = key;
    e.value = value;
    return value;
}

}  // namespace olcloud
