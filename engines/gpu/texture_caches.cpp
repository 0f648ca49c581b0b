/*
 * Keeps two process-wide lists of uploaded CUDA arrays and their texture objects, one for 2D
 * density maps and one for 3D shape fields, so that values already uploaded reuse the same
 * texture. Upload hashes the host values and looks for an entry with the same address, sizes and
 * hash. On a miss it evicts by least recent use, then allocates an array, copies the values in and
 * creates a texture object. Each successful upload in either cache takes the next value of one
 * shared serial counter. Only the testcontrol functions take GpuMutex themselves; the others take
 * no lock.
 */
#include "engines/gpu/texture_caches.h"

#include "common/hash.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/gpu_test_control.h"

#include <memory>
#include <vector>

namespace owgpu {
namespace {

// One cached upload: the address, sizes and hash that identify its contents, the array and texture
// object it owns, its serial, and two ages, lastUse ordering eviction within its cache and
// renderUse telling InUseByFrame whether a frame still holds it.
struct TextureEntry {
    const float* data = nullptr;
    int32_t dims[3] = {0, 0, 0};
    uint64_t contentHash = 0;
    uint64_t serial = 0;
    cudaArray_t array = nullptr;
    uint64_t texture = 0;
    uint64_t lastUse = 0;    // the cache's own use counter
    int64_t renderUse = 0;   // RenderCounter of the last Begin that used it
};

struct TextureCache {
    std::vector<TextureEntry> entries;
    // Advanced once per Upload call, so larger lastUse values mean more recent use.
    uint64_t useCounter = 0;
};

TextureCache& DensityMaps() {
    static TextureCache cache;
    return cache;
}

TextureCache& ShapeFields() {
    static TextureCache cache;
    return cache;
}

// Shared by both caches, so a density map serial never equals a shape field serial; only
// ResetTextureCaches sets it back to 0.
uint64_t& UploadSerial() {
    static uint64_t serial = 0;
    return serial;
}

// The entry for these contents, marked used, or null.
TextureEntry* Find(TextureCache& cache, const float* data, const int32_t dims[3], uint64_t hash) {
    // All three must match: new values at a reused address differ in hash, and equal values at
    // another address make a separate entry.
    for (TextureEntry& e : cache.entries) {
        if (e.data == data && e.dims[0] == dims[0] && e.dims[1] == dims[1] && e.dims[2] == dims[2] &&
            e.contentHash == hash) {
            // A hit refreshes both ages, keeping the entry from eviction and marking it held by
            // the current render.
            e.lastUse = cache.useCounter;
            e.renderUse = RenderCounter();
            return &e;
        }
    }
    return nullptr;
}

// Releases least recently used entries until fewer than `limit` remain; an entry a
// frame still reads stays, even above the limit.
void MakeRoom(TextureCache& cache, size_t limit) {
    // Loops while the count is at or above the limit, so after Upload's push_back it is at most
    // the limit: a limit of 4 with 4 entries evicts one.
    while (cache.entries.size() >= limit) {
        auto victim = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (InUseByFrame(it->renderUse)) continue;
            if (victim == cache.entries.end() || it->lastUse < victim->lastUse) victim = it;
        }
        // Every remaining entry is held by a frame, so the cache is left to grow past its limit.
        if (victim == cache.entries.end()) return;
        ReleaseArrayTexture(&victim->texture, &victim->array);
        cache.entries.erase(victim);
    }
}

// What sets the two caches apart.
struct TextureKind {
    size_t limit;
    bool planar;  // a 2D array copied row by row, else a 3D array
    TextureMode mode;
    const char* allocationStage;
    const char* uploadStage;
    const char* textureStage;  // null: a failed texture object leaves no text
};

constexpr TextureKind kDensityMapKind{kDensityMapCacheSize, true, kClampNormalisedTexture, "density map allocation",
                                      "density map upload", nullptr};
constexpr TextureKind kShapeFieldKind{kShapeFieldCacheSize, false, kClampTexture, "shape field allocation",
                                      "shape field upload", "shape field texture"};

// The cached texture of these values, or a new upload; none when it fails.
LayerTexture Upload(TextureCache& cache, const TextureKind& kind, const float* data, const int32_t dims[3],
                    std::string* error) {
    // Incremented before the lookup, so a hit and a new entry both get this call's value.
    ++cache.useCounter;
    // The product is taken in 64 bits: 2048 x 2048 x 1024 would overflow int32.
    const int64_t count = int64_t{dims[0]} * dims[1] * dims[2];
    // The whole host array is hashed on every call, hit or not.
    const uint64_t hash = wh::Fnv1a64(data, static_cast<size_t>(count) * sizeof(float));
    if (const TextureEntry* hit = Find(cache, data, dims, hash)) return LayerTexture{hit->texture, hit->serial};
    MakeRoom(cache, kind.limit);

    TextureEntry entry;
    entry.data = data;
    for (int a = 0; a < 3; ++a) entry.dims[a] = dims[a];
    entry.contentHash = hash;
    // Host rows are packed, so this is both the source pitch and the width in bytes of each 2D row
    // copied.
    const size_t row = static_cast<size_t>(dims[0]) * sizeof(float);
    cudaError_t e = cudaSuccess;
    if (kind.planar) {
        const cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
        e = cudaMallocArray(&entry.array, &desc, static_cast<size_t>(dims[0]), static_cast<size_t>(dims[1]));
    } else {
        e = MallocArray3D(&entry.array, 1, dims[0], dims[1], dims[2]);
    }
    if (e != cudaSuccess) {
        FormatCudaError(error, kind.allocationStage, e);
        return {};
    }
    e = kind.planar ? cudaMemcpy2DToArray(entry.array, 0, 0, data, row, row, static_cast<size_t>(dims[1]),
                                          cudaMemcpyHostToDevice)
                    : CopyToArray3D(entry.array, data, dims[0], dims[1], dims[2], sizeof(float), cudaMemcpyHostToDevice);
    if (e == cudaSuccess) {
        e = CreateArrayTexture(entry.array, kind.mode, &entry.texture);
        // The density map kind has no texture stage, so its texture failure returns none with
        // `error` left untouched.
        if (e != cudaSuccess && kind.textureStage != nullptr) FormatCudaError(error, kind.textureStage, e);
    } else {
        FormatCudaError(error, kind.uploadStage, e);
    }
    // Whatever was created is released; a failed upload stores no entry and takes no serial.
    if (e != cudaSuccess) {
        ReleaseArrayTexture(&entry.texture, &entry.array);
        return {};
    }
    // Pre-incremented, so the first serial is 1 and 0 stays free for a layer without a texture.
    entry.serial = ++UploadSerial();
    entry.lastUse = cache.useCounter;
    entry.renderUse = RenderCounter();
    cache.entries.push_back(entry);
    return LayerTexture{entry.texture, entry.serial};
}

}  // namespace

LayerTexture UploadDensityMap(const CloudLayer& layer, std::string* error) {
    const olcloud::CloudParams& p = layer.params;
    // A 2D map is treated as depth 1 so the shared hash and matching see three sizes.
    const int32_t dims[3] = {p.mapDims[0], p.mapDims[1], 1};
    // Needs at least 2 texels on each axis; otherwise the layer gets texture 0 and serial 0.
    if (p.useDensityMap == 0 || p.mapData == nullptr || dims[0] <= 1 || dims[1] <= 1) return {};
    return Upload(DensityMaps(), kDensityMapKind, p.mapData, dims, error);
}

void ForgetTextureCaches() {
    // A fresh TextureCache also restarts useCounter; UploadSerial is left as it is.
    DensityMaps() = TextureCache{};
    ShapeFields() = TextureCache{};
}

LayerTexture UploadShapeField(const CloudLayer& layer, std::string* error) {
    const olcloud::CloudParams& p = layer.params;
    const int32_t dims[3] = {p.shapeDims[0], p.shapeDims[1], p.shapeDims[2]};
    // Without positive sizes there are no values to read (the model needs 2 per axis).
    if (p.useShape == 0 || p.shapeData == nullptr || dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) return {};
    // Unlike the density map, a single texel per axis is accepted here.
    return Upload(ShapeFields(), kShapeFieldKind, p.shapeData, dims, error);
}

}  // namespace owgpu

namespace owgpu::testcontrol {
namespace {

// Copies four fields per entry into the test record; the callers hold GpuMutex while it reads.
std::vector<TextureEntry> Entries(const owgpu::TextureCache& cache) {
    std::vector<TextureEntry> out;
    for (const owgpu::TextureEntry& e : cache.entries) out.push_back(TextureEntry{e.data, e.texture, e.serial, e.lastUse});
    return out;
}

}  // namespace

// Unlike ForgetTextureCaches, this releases every array and texture object and restarts serials at
// 0.
void ResetTextureCaches() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    for (owgpu::TextureCache* cache : {&DensityMaps(), &ShapeFields()}) {
        for (owgpu::TextureEntry& e : cache->entries) ReleaseArrayTexture(&e.texture, &e.array);
        *cache = owgpu::TextureCache{};
    }
    UploadSerial() = 0;
}

std::vector<TextureEntry> DensityMapEntries() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    return Entries(DensityMaps());
}

std::vector<TextureEntry> ShapeFieldEntries() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    return Entries(ShapeFields());
}

}  // namespace owgpu::testcontrol
