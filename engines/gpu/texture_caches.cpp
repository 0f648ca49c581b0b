#include "engines/gpu/texture_caches.h"

#include "common/hash.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/gpu_test_control.h"

#include <memory>
#include <vector>

namespace owgpu {
namespace {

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

uint64_t& UploadSerial() {
    static uint64_t serial = 0;
    return serial;
}

// The entry for these contents, marked used, or null.
TextureEntry* Find(TextureCache& cache, const float* data, const int32_t dims[3], uint64_t hash) {
    for (TextureEntry& e : cache.entries) {
        if (e.data == data && e.dims[0] == dims[0] && e.dims[1] == dims[1] && e.dims[2] == dims[2] &&
            e.contentHash == hash) {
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
    while (cache.entries.size() >= limit) {
        auto victim = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (InUseByFrame(it->renderUse)) continue;
            if (victim == cache.entries.end() || it->lastUse < victim->lastUse) victim = it;
        }
        if (victim == cache.entries.end()) return;
        ReleaseArrayTexture(&victim->texture, &victim->array);
        cache.entries.erase(victim);
    }
}

LayerTexture Append(TextureCache& cache, TextureEntry entry) {
    entry.serial = ++UploadSerial();
    entry.lastUse = cache.useCounter;
    entry.renderUse = RenderCounter();
    cache.entries.push_back(entry);
    return LayerTexture{entry.texture, entry.serial};
}

uint64_t HashValues(const float* data, int64_t count) {
    return wh::Fnv1a64(data, static_cast<size_t>(count) * sizeof(float));
}

}  // namespace

LayerTexture UploadDensityMap(const CloudLayer& layer, std::string* error) {
    const olcloud::CloudParams& p = layer.params;
    const int32_t w = p.mapDims[0], h = p.mapDims[1];
    if (p.useDensityMap == 0 || p.mapData == nullptr || w <= 1 || h <= 1) return {};
    TextureCache& cache = DensityMaps();
    ++cache.useCounter;
    const int32_t dims[3] = {w, h, 1};
    const uint64_t hash = HashValues(p.mapData, int64_t{w} * h);
    if (const TextureEntry* hit = Find(cache, p.mapData, dims, hash)) return LayerTexture{hit->texture, hit->serial};
    MakeRoom(cache, kDensityMapCacheSize);

    TextureEntry entry;
    entry.data = p.mapData;
    entry.dims[0] = w;
    entry.dims[1] = h;
    entry.dims[2] = 1;
    entry.contentHash = hash;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    cudaError_t e = cudaMallocArray(&entry.array, &desc, static_cast<size_t>(w), static_cast<size_t>(h));
    if (e != cudaSuccess) {
        FormatCudaError(error, "density map allocation", e);
        return {};
    }
    const size_t row = static_cast<size_t>(w) * sizeof(float);
    e = cudaMemcpy2DToArray(entry.array, 0, 0, p.mapData, row, row, static_cast<size_t>(h), cudaMemcpyHostToDevice);
    if (e != cudaSuccess) {
        FormatCudaError(error, "density map upload", e);
        ReleaseArrayTexture(&entry.texture, &entry.array);
        return {};
    }
    if (CreateArrayTexture(entry.array, kClampNormalisedTexture, &entry.texture) != cudaSuccess) {
        ReleaseArrayTexture(&entry.texture, &entry.array);
        return {};
    }
    return Append(cache, entry);
}

LayerTexture UploadShapeField(const CloudLayer& layer, std::string* error) {
    const olcloud::CloudParams& p = layer.params;
    const int32_t nx = p.shapeDims[0], ny = p.shapeDims[1], nz = p.shapeDims[2];
    // Without positive sizes there are no values to read (the model needs 2 per axis).
    if (p.useShape == 0 || p.shapeData == nullptr || nx <= 0 || ny <= 0 || nz <= 0) return {};
    TextureCache& cache = ShapeFields();
    ++cache.useCounter;
    const int32_t dims[3] = {nx, ny, nz};
    const uint64_t hash = HashValues(p.shapeData, int64_t{nx} * ny * nz);
    if (const TextureEntry* hit = Find(cache, p.shapeData, dims, hash)) return LayerTexture{hit->texture, hit->serial};
    MakeRoom(cache, kShapeFieldCacheSize);

    TextureEntry entry;
    entry.data = p.shapeData;
    entry.dims[0] = nx;
    entry.dims[1] = ny;
    entry.dims[2] = nz;
    entry.contentHash = hash;
    cudaError_t e = MallocArray3D(&entry.array, 1, nx, ny, nz);
    if (e != cudaSuccess) {
        FormatCudaError(error, "shape field allocation", e);
        return {};
    }
    e = CopyToArray3D(entry.array, p.shapeData, nx, ny, nz, sizeof(float), cudaMemcpyHostToDevice);
    if (e != cudaSuccess) {
        FormatCudaError(error, "shape field upload", e);
        ReleaseArrayTexture(&entry.texture, &entry.array);
        return {};
    }
    e = CreateArrayTexture(entry.array, kClampTexture, &entry.texture);
    if (e != cudaSuccess) {
        FormatCudaError(error, "shape field texture", e);
        ReleaseArrayTexture(&entry.texture, &entry.array);
        return {};
    }
    return Append(cache, entry);
}

}  // namespace owgpu

namespace owgpu::testcontrol {
namespace {

std::vector<TextureEntry> Entries(const owgpu::TextureCache& cache) {
    std::vector<TextureEntry> out;
    for (const owgpu::TextureEntry& e : cache.entries) out.push_back(TextureEntry{e.data, e.texture, e.serial, e.lastUse});
    return out;
}

}  // namespace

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
