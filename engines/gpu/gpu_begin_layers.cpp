// Begin's layer loop: the density grids of each layer (one procedural grid, a near and
// a far grid for a wide deck, or an external grid), their lighting grids and the
// layer's device record.
#include "engines/gpu/gpu_begin_steps.h"

#include "engines/cloud/cloud_math.h"
#include "engines/cloud/density_grid.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/grid_cache.h"
#include "engines/gpu/light_grids.h"
#include "engines/gpu/texture_caches.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace owgpu {
namespace {

constexpr float kMinNearRange = 500.0f;
// A deck wider than this many near ranges gets a near and a far grid.
constexpr float kTwoGridWidth = 2.4f;
constexpr float kMinSnapStep = 250.0f;
constexpr float kNearFadeFraction = 0.15f;

float3 ToFloat3(const wh::Vec3& v) { return make_float3(v.x, v.y, v.z); }

wh::Vec3 ToVec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// The grid under `key`, from the cache or made by `make` and appended; its last use
// becomes the current render. Null when making it fails (the error is set).
CachedGrid* UseGrid(uint64_t key, const std::function<bool(std::unique_ptr<CachedGrid>*)>& make, GpuStats* stats) {
    if (CachedGrid* hit = FindCachedGrid(key)) {
        hit->lastUse = RenderCounter();
        ++stats->gridsReused;
        return hit;
    }
    std::unique_ptr<CachedGrid> fresh;
    if (!make(&fresh)) return nullptr;
    fresh->lastUse = RenderCounter();
    GridCache& cache = ProcessGridCache();
    try {
        cache.push_back(std::move(fresh));
    } catch (...) {
        ReleaseCachedGrid(*fresh);  // not in the cache: nothing else would free it
        throw;
    }
    ++stats->gridsBaked;
    return cache.back().get();
}

// The near box: a 2Q square around the camera's position snapped to steps of S, kept
// inside the deck box, over the deck's full height.
olcloud::GridBox NearBox(const olcloud::GridBox& box, const wh::Vec3& camera, float q) {
    const float step = olcloud::MaxF(q * 0.5f, kMinSnapStep);
    olcloud::GridBox near = box;
    for (int a = 0; a < 2; ++a) {
        const float snapped = std::floor(camera[a] / step + 0.5f) * step;
        const float centre = std::min(std::max(snapped, box.min[a] + q), box.max[a] - q);
        near.min[a] = std::max(centre - q, box.min[a]);
        near.max[a] = std::min(centre + q, box.max[a]);
    }
    return near;
}

int64_t Voxels(const CachedGrid& g) { return static_cast<int64_t>(g.dims[0]) * g.dims[1] * g.dims[2]; }

}  // namespace

Camera CameraFromRows(const std::array<float, 12>& rows, float fov, int32_t ortho, float orthoWidth) {
    Camera c;
    c.origin = {rows[0], rows[1], rows[2]};
    c.right = {rows[3], rows[4], rows[5]};
    c.up = {rows[6], rows[7], rows[8]};
    c.forward = {rows[9], rows[10], rows[11]};
    c.fov = fov;
    c.ortho = ortho;
    c.orthoWidth = orthoWidth;
    return c;
}

float3 FrameSunDirection(const FrameParams& frame) {
    const wh::Vec3 sun = wh::Normalize(ToVec(frame.sunDir), {0.3f, 0.2f, 0.9f}, 1e-8f);
    return ToFloat3(sun);
}

bool BuildLayerRecords(const std::vector<CloudLayer>& layers, const FrameParams& frame, const RenderSettings& settings,
                       GpuStats* stats, std::vector<LayerDev>* out, std::string* error,
                       const std::atomic<bool>* cancel) {
    const bool preview = frame.preview != 0;
    const uint64_t million = 1000000;
    const uint64_t nearBudget =
        static_cast<uint64_t>(std::max(preview ? settings.previewMillions : settings.gridMillions, 1)) * million;
    const uint64_t farBudget =
        static_cast<uint64_t>(std::max(preview ? std::min(settings.previewMillions, settings.farMillions)
                                               : settings.farMillions,
                                       1)) *
        million;
    const float q = settings.nearRange > kMinNearRange ? settings.nearRange : kMinNearRange;
    const float gridQuality = settings.gridQuality > 0.05f ? settings.gridQuality : 1.0f;
    const wh::Vec3 cameraWorld{frame.camera[0], frame.camera[1], frame.camera[2]};
    const wh::Vec3 sunWorld = ToVec(frame.sunDir);
    const int64_t counter = RenderCounter();

    const size_t count = std::min(layers.size(), static_cast<size_t>(kMaxLayers));
    out->clear();
    out->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const CloudLayer& layer = layers[i];
        LayerDev rec{};

        // 1. Parameters with the layer's textures; a texture that cannot be had turns
        //    its feature off (its text stays in the error).
        rec.params = layer.params;
        rec.params.shapeTexture = 0;
        rec.params.mapTexture = 0;
        LayerTexture shape, map;
        if (rec.params.useShape != 0) {
            shape = UploadShapeField(layer, error);
            rec.params.shapeTexture = shape.texture;
            if (shape.texture == 0) rec.params.useShape = 0;
        }
        if (rec.params.useDensityMap != 0) {
            map = UploadDensityMap(layer, error);
            rec.params.mapTexture = map.texture;
            if (map.texture == 0) rec.params.useDensityMap = 0;
        }
        std::memcpy(rec.toLayer, layer.toLocalRows.data(), sizeof rec.toLayer);
        std::memcpy(rec.toWorld, layer.toWorldRows.data(), sizeof rec.toWorld);

        // 2-3. Resolution and bake parameters; a preview baked every few frames keeps
        //      its grids while the passes shift their lookups by the wind.
        const double bakeStart = NowMs();
        const float factor = olcloud::MaxF(gridQuality * layer.resolutionFactor, 1.0f);
        olcloud::CloudParams bake = rec.params;
        if (preview && settings.bakeEvery > 1 && frame.frameTime > 0.0f) {
            const float every = static_cast<float>(settings.bakeEvery);
            const float n = std::floor(frame.timeSeconds / frame.frameTime / every);
            bake.time = n * every * frame.frameTime;
            const float rest = layer.params.time - bake.time;
            rec.windOffset = make_float3(rest * layer.params.windX, rest * layer.params.windY, 0.0f);
        }

        // 4-8. The grids.
        const wh::Vec3 camera = RowsPoint(layer.toLocalRows, cameraWorld);
        const olcloud::GridBox box{ToVec(layer.boxMin), ToVec(layer.boxMax)};
        const bool external = layer.grid != nullptr;
        const bool wide = !external && (box.max.x - box.min.x > kTwoGridWidth * q ||
                                        box.max.y - box.min.y > kTwoGridWidth * q);
        const auto baked = [&](const olcloud::GridBox& b, float f, uint64_t budget) {
            const uint64_t key = GridCacheKey(bake, b, f, budget, shape.serial, map.serial);
            return UseGrid(
                key,
                [&](std::unique_ptr<CachedGrid>* made) {
                    return BakeDensityGrid(bake, b, f, budget, key, made, error, cancel);
                },
                stats);
        };
        CachedGrid* near = nullptr;
        CachedGrid* main = nullptr;
        if (wide) {
            near = baked(NearBox(box, camera, q), factor, nearBudget);
            if (near == nullptr) return false;
            main = baked(box, factor * 0.5f, farBudget);
        } else if (external) {
            const uint64_t key = ExternalGridKey(layer);
            main = UseGrid(
                key,
                [&](std::unique_ptr<CachedGrid>* made) {
                    return UploadExternalGrid(*layer.grid, layer.params.density, key, made, error);
                },
                stats);
        } else {
            main = baked(box, factor, nearBudget);
        }
        if (main == nullptr) return false;
        stats->bakeMs += NowMs() - bakeStart;

        // 10. GI: a grid that another live frame still reads with another quality
        //     stays, and this layer goes without.
        if (settings.gi != 0) {
            const double giStart = NowMs();
            if (!BuildGiGridGpu(main, rec.params, settings.giQuality, error)) return false;
            if (main->gi.valid != 0 && main->giKey == GiGridKey(main->key, settings.giQuality)) {
                rec.giGrid = main->gi;
                main->giUse = counter;
            }
            stats->giLightMs += NowMs() - giStart;
        }

        // 11. Grids, material and phase.
        rec.mainGrid = main->grid;
        stats->voxels += Voxels(*main);
        if (near != nullptr) {
            rec.nearGrid = near->grid;
            rec.nearGrid.fadeWidth = q * kNearFadeFraction;
            stats->voxels += Voxels(*near);
        }
        rec.external = external ? 1 : 0;
        rec.material = layer.material;
        rec.params.phaseG = std::clamp(rec.params.phaseG + layer.material.phaseBoost, -0.9f, 0.95f);
        rec.boundsMin = main->grid.boundsMin;
        rec.boundsMax = main->grid.boundsMax;

        // 12. Cloud light, one grid per sun key. A layer without it would lose its
        //     scattered sun without a word, so a failed build fails the frame.
        const double lightStart = NowMs();
        rec.sunDirLayer = ToFloat3(wh::Normalize(RowsVector(layer.toLocalRows, sunWorld), {0.3f, 0.2f, 0.9f}, 1e-8f));
        const float extinctionScale = settings.shadowDensity * settings.densityMul;
        if (!BuildCloudLightGrid(main, rec.params, rec.sunDirLayer, extinctionScale, settings.giQuality, error))
            return false;
        const CloudLightGrid* light =
            FindCloudLight(*main, CloudLightKey(main->key, rec.sunDirLayer, settings.giQuality, extinctionScale));
        if (light != nullptr) rec.lightGrid = light->ref;
        stats->giLightMs += NowMs() - lightStart;

        // 13. The rest of the record.
        rec.windWorld = ToFloat3(RowsVector(layer.toWorldRows, {layer.params.windX, layer.params.windY, 0.0f}));
        rec.deckZMin = box.min.z;
        rec.deckZMax = box.max.z;
        rec.lightDistance = olcloud::MaxF(layer.params.thickness, 1.0f);
        rec.extinction = olcloud::MaxF(layer.params.extinction, 1e-6f);
        rec.lightStepCount = std::clamp(settings.lightSteps >= 1 ? settings.lightSteps : layer.params.lightSteps, 3, 12);
        rec.detailSize = olcloud::MaxF(olcloud::GridDetailSize(layer.params), 1.0f);
        out->push_back(rec);
    }
    return true;
}

}  // namespace owgpu
