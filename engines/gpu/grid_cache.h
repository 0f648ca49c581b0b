// The process-wide cache of baked density grids, shared by every GpuRenderer: grids
// are kept across frames and renders by key, with their GI and cloud-light grids,
// under a limit of 45% of device memory. Everything here runs under GpuMutex.
#pragma once

#include "engines/cloud/density_grid.h"
#include "engines/gpu/grid_dev.h"
#include "engines/records/cloud_layer.h"
#include "engines/records/cloud_params.h"
#include "engines/records/vdb_grid.h"
#include "platform/cuda/runtime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace owgpu {

// Grid layouts never take more voxels than this, whatever the settings say.
inline constexpr uint64_t kMaxBakeVoxels = 400000000;

// A cloud-light grid of an entry, for one sun direction and extinction scale.
struct CloudLightGrid {
    uint64_t key = 0;
    cudaArray_t array = nullptr;
    uint64_t texture = 0;
    GridRef ref{};
    int64_t bytes = 0;
    int64_t use = 0;  // RenderCounter when the grid was last given to a layer
};

// One cache entry: a 16-bit density grid with its texture, and the lighting grids
// built on it: one GI grid, and a cloud-light grid per sun key that a layer asked for
// (copies of a deck turned differently share the density grid but see the sun from
// other sides).
struct CachedGrid {
    uint64_t key = 0;
    cudaArray_t array = nullptr;  // 16-bit unsigned density, x fastest
    uint64_t texture = 0;
    GridDev grid{};
    int32_t dims[3] = {0, 0, 0};
    float3 origin{0.0f, 0.0f, 0.0f};
    float3 voxel{1.0f, 1.0f, 1.0f};
    int64_t bytes = 0;    // the density array plus the GI and cloud-light grids
    int64_t lastUse = 0;  // RenderCounter of the last Begin that used the grid

    uint64_t giKey = 0;
    cudaArray_t giArray = nullptr;
    uint64_t giTexture = 0;
    GridRef gi{};
    int64_t giBytes = 0;
    int64_t giUse = 0;  // RenderCounter when the GI grid was last given to a layer

    std::vector<CloudLightGrid> lights;
};

// Owned entries in insertion order; eviction keeps the order of the rest.
using GridCache = std::vector<std::unique_ptr<CachedGrid>>;
GridCache& ProcessGridCache();

// FNV-1a 64 over the bake parameters (392 bytes), the box (24), the factor (4) and the
// budget (8), continued over the upload serials of the layer's shape field and density
// map (0 for none), so a texture handle or host address that is reused for other
// contents never finds an old grid. Never 0.
uint64_t GridCacheKey(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                      uint64_t budget, uint64_t shapeSerial, uint64_t mapSerial);

// FNV-1a 64 over the layer's grid stamp (8 bytes) and its density (4), continued over
// the volume (id >> 8), the grid's dims, minIndex and voxel size, so two volumes with
// equal stamps never share a grid. Never 0.
uint64_t ExternalGridKey(const CloudLayer& layer);

// The entry with this key, or null.
CachedGrid* FindCachedGrid(uint64_t key);

// Sum of bytes over the cache.
int64_t CachedGridBytes();

// Makes room for `bytesNeeded` more bytes under 45% of device memory (6 GiB when the
// probe found no size): destroys least recently used entries (the first on a tie), but
// never one used by the render in progress or a live frame, even above the limit.
void EvictGrids(uint64_t bytesNeeded);

// Destroys every device object of the entry (density, GI and cloud-light).
void ReleaseCachedGrid(CachedGrid& entry);

// Empties the cache without releasing anything: a device reset destroyed its objects.
void ForgetGridCache();

// Bakes a new entry (not yet in the cache; Begin appends it). The layout comes from
// SizeDensityGrid with the budget capped at kMaxBakeVoxels; slabs of at most 1.5
// million voxels are launched one after another, with the cancel flag polled between
// them. On failure nothing is left on the device and `out` stays empty.
bool BakeDensityGrid(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                     uint64_t budget, uint64_t key, std::unique_ptr<CachedGrid>* out, std::string* error,
                     const std::atomic<bool>* cancel);

// Uploads an external grid (values z fastest) as a new entry, its densities scaled to
// 16 bits by the largest finite value times `scale` (1 when not above 0).
bool UploadExternalGrid(const olcloud::VdbGrid& grid, float scale, uint64_t key, std::unique_ptr<CachedGrid>* out,
                        std::string* error);

// The layout a bake uses: SizeDensityGrid with the budget capped at kMaxBakeVoxels.
bool BakeGridLayout(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                    uint64_t budget, olcloud::DensityGrid* layout, std::string* error);

// z-planes per bake launch for an nx x ny grid: at most 1.5 million voxels, at least
// one plane.
int64_t BakeSlabPlanes(int64_t nx, int64_t ny);

}  // namespace owgpu
