/*
 * Keeps built bolts in an ordered map keyed by the raw bytes of a StrikeKey, copied out with
 * memcpy; lookup, build and store all run under one mutex, and ProcessStrikeCache hands out a
 * single function-local static instance.
 */
#include "engines/lightning/strike_cache.h"

#include <cstring>

namespace owgpu {

std::shared_ptr<const Bolt> StrikeCache::FindOrBuild(const StrikeKey& key,
                                                     const std::function<void(Bolt*)>& build) {
    RawKey raw;
    std::memcpy(raw.data(), &key, sizeof key);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = bolts_.find(raw);
    if (found != bolts_.end()) return found->second;
    auto bolt = std::make_shared<Bolt>();
    build(bolt.get());
    // Emptying drops only the map's references; callers still holding a returned pointer keep that
    // bolt alive.
    if (bolts_.size() >= kStrikeCacheLimit) bolts_.clear();
    std::shared_ptr<const Bolt> stored = std::move(bolt);
    bolts_.emplace(raw, stored);
    return stored;
}

size_t StrikeCache::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bolts_.size();
}

void StrikeCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    bolts_.clear();
}

StrikeCache& ProcessStrikeCache() {
    static StrikeCache cache;
    return cache;
}

}  // namespace owgpu
