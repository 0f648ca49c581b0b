/*
 * A process-wide cache of baked and uploaded density grids, keyed by hashes of what produced them,
 * plus test controls over it. A key hashes the bake inputs and serials, or an external grid's
 * stamp, density, layer id and shape, and is never 0. Lookup is a linear scan. EvictGrids frees
 * the least recently used entries no live frame uses until the total fits under 45% of device
 * memory, or a fixed size when no size was probed. The test functions take GpuMutex themselves;
 * the others take no lock.
 */
#include "engines/gpu/grid_cache.h"

#include "common/hash.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/gpu_test_control.h"

namespace owgpu {
namespace {

// When the probe recorded no memory size.
constexpr int64_t kFallbackGridLimit = 6442450944;  // 6 GiB

// A hash of 0 becomes 1, so 0 never appears as a key.
uint64_t NonZero(uint64_t h) { return h == 0 ? 1 : h; }

}  // namespace

GridCache& ProcessGridCache() {
    static GridCache cache;
    return cache;
}

uint64_t GridCacheKey(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                      uint64_t budget, uint64_t shapeSerial, uint64_t mapSerial) {
    uint64_t h = wh::Fnv1a64Value(bakeParams);
    h = wh::Fnv1a64Value(box, h);
    h = wh::Fnv1a64Value(factor, h);
    h = wh::Fnv1a64Value(budget, h);
    h = wh::Fnv1a64Value(shapeSerial, h);
    h = wh::Fnv1a64Value(mapSerial, h);
    return NonZero(h);
}

uint64_t ExternalGridKey(const CloudLayer& layer) {
    uint64_t h = wh::Fnv1a64Value(layer.gridStamp);
    h = wh::Fnv1a64Value(layer.params.density, h);
    // Only the bits of the id above its low 8 enter the key.
    h = wh::Fnv1a64Value(static_cast<int64_t>(layer.id >> 8), h);
    if (layer.grid != nullptr) {
        // The grid's shape enters the key only when the layer has a grid.
        h = wh::Fnv1a64Value(layer.grid->dims, h);
        h = wh::Fnv1a64Value(layer.grid->minIndex, h);
        h = wh::Fnv1a64Value(layer.grid->voxelSize, h);
    }
    return NonZero(h);
}

// Returns the first entry whose key matches, or null.
CachedGrid* FindCachedGrid(uint64_t key) {
    for (const auto& entry : ProcessGridCache())
        if (entry->key == key) return entry.get();
    return nullptr;
}

int64_t CachedGridBytes() {
    int64_t total = 0;
    for (const auto& entry : ProcessGridCache()) total += entry->bytes;
    return total;
}

void ReleaseCachedGrid(CachedGrid& entry) {
    // Releases the light grids, GI and density textures, and marks both device views invalid.
    for (CloudLightGrid& light : entry.lights) ReleaseArrayTexture(&light.texture, &light.array);
    entry.lights.clear();
    ReleaseArrayTexture(&entry.giTexture, &entry.giArray);
    ReleaseArrayTexture(&entry.texture, &entry.array);
    entry.gi.valid = 0;
    entry.grid.valid = 0;
}

void ForgetGridCache() { ProcessGridCache().clear(); }

void EvictGrids(uint64_t bytesNeeded) {
    const int64_t total = ProbeResult().totalMemory;
    // E.g. 8 GiB of device memory gives a limit of about 3.6 GiB.
    const int64_t limit = total > 0 ? static_cast<int64_t>(static_cast<double>(total) * 0.45) : kFallbackGridLimit;
    GridCache& cache = ProcessGridCache();
    while (!cache.empty()) {
        const int64_t used = CachedGridBytes();
        // limit >= used is tested before subtracting, so the unsigned comparison never sees a
        // negative difference.
        if (limit >= used && static_cast<uint64_t>(limit - used) >= bytesNeeded) return;
        // The least recently used entry that no frame needs; the first on a tie.
        auto victim = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (InUseByFrame((*it)->lastUse)) continue;
            if (victim == cache.end() || (*it)->lastUse < (*victim)->lastUse) victim = it;
        }
        // Returns with the cache still over the limit when every entry is in use.
        if (victim == cache.end()) return;  // all in use: stay above the limit
        ReleaseCachedGrid(**victim);
        cache.erase(victim);
    }
}

}  // namespace owgpu

namespace owgpu::testcontrol {

void ResetGridCache() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    // Unlike ForgetGridCache, this releases each entry's device objects before dropping it.
    for (auto& entry : ProcessGridCache()) ReleaseCachedGrid(*entry);
    ProcessGridCache().clear();
}

void Reset() {
    // Order: the grid cache, then the texture caches, then the device state.
    ResetGridCache();
    ResetTextureCaches();
    ResetDeviceState();
}

std::vector<GridEntry> GridEntries() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    std::vector<GridEntry> out;
    for (const auto& e : ProcessGridCache()) {
        GridEntry g{e->key, e->lastUse, e->bytes, e->texture, e->giTexture, {}, {e->dims[0], e->dims[1], e->dims[2]}};
        for (const CloudLightGrid& light : e->lights) g.lightTextures.push_back(light.texture);
        out.push_back(g);
    }
    return out;
}

}  // namespace owgpu::testcontrol
