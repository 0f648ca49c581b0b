// Baking a procedural density grid and uploading an external one into cache entries.
#include "engines/gpu/grid_cache.h"

#include "engines/gpu/bake_kernel.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace owgpu {
namespace {

// The voxel budget of one bake launch; BakeSlabPlanes turns it into a count of z planes.
constexpr int64_t kSlabVoxels = 1500000;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// Fills the device view of an entry whose array, texture, dims, origin and voxel are set.
void FillGridDev(CachedGrid& entry, float densityScale) {
    GridDev& g = entry.grid;
    g.texture = entry.texture;
    g.origin = entry.origin;
    // Divides by each voxel size. An external grid's size is checked positive before this is
    // called.
    g.invVoxel = make_float3(1.0f / entry.voxel.x, 1.0f / entry.voxel.y, 1.0f / entry.voxel.z);
    g.boundsMin = entry.origin;
    // Origin plus dims times voxel: 100 voxels of 2 from 0 end at 200.
    g.boundsMax = make_float3(entry.origin.x + static_cast<float>(entry.dims[0]) * entry.voxel.x,
                              entry.origin.y + static_cast<float>(entry.dims[1]) * entry.voxel.y,
                              entry.origin.z + static_cast<float>(entry.dims[2]) * entry.voxel.z);
    g.minVoxel = std::min({entry.voxel.x, entry.voxel.y, entry.voxel.z});
    g.densityScale = densityScale;
    g.fadeWidth = 0.0f;
    g.valid = 1;
}

// Releases what a failed build made, on every exit that did not hand the entry out.
struct EntryGuard {
    // Destructors run on every return, so an early exit releases the partial entry and the staging
    // buffer. Moving the entry out empties the referenced pointer, so a success releases nothing.
    std::unique_ptr<CachedGrid>& entry;
    void* staging = nullptr;
    ~EntryGuard() {
        FreeDevice(staging);
        if (entry) ReleaseCachedGrid(*entry);
    }
};

}  // namespace

// E.g. 256x256 planes give 1,500,000/65,536 = 22 planes per launch. A plane over 1.5 million
// voxels still gets 1.
int64_t BakeSlabPlanes(int64_t nx, int64_t ny) { return std::max<int64_t>(1, kSlabVoxels / (nx * ny)); }

bool BakeGridLayout(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                    uint64_t budget, olcloud::DensityGrid* layout, std::string* error) {
    // The caller's budget is capped at kMaxBakeVoxels.
    return olcloud::SizeDensityGrid(bakeParams, box, factor, std::min(budget, kMaxBakeVoxels), layout, nullptr,
                                    error);
}

bool BakeDensityGrid(const olcloud::CloudParams& bakeParams, const olcloud::GridBox& box, float factor,
                     uint64_t budget, uint64_t key, std::unique_ptr<CachedGrid>* out, std::string* error,
                     const std::atomic<bool>* cancel) {
    out->reset();
    olcloud::DensityGrid layout;
    if (!BakeGridLayout(bakeParams, box, factor, budget, &layout, error)) return false;
    const int64_t nx = layout.nx, ny = layout.ny, nz = layout.nz;
    // Two bytes per voxel: the staging buffer holds uint16_t texels.
    const int64_t bytes = nx * ny * nz * 2;
    // Room is made before allocating. Eviction may stop short if every entry is in use by a frame.
    EvictGrids(static_cast<uint64_t>(bytes));

    std::unique_ptr<CachedGrid> entry = std::make_unique<CachedGrid>();
    EntryGuard guard{entry};
    entry->key = key;
    entry->dims[0] = layout.nx;
    entry->dims[1] = layout.ny;
    entry->dims[2] = layout.nz;
    entry->origin = make_float3(layout.origin.x, layout.origin.y, layout.origin.z);
    entry->voxel = make_float3(layout.voxel.x, layout.voxel.y, layout.voxel.z);

    cudaError_t e = MallocArray3D(&entry->array, 0, nx, ny, nz);
    if (e != cudaSuccess) return CudaFailure(error, "grid allocation", e);
    // The staging buffer holds the whole grid; each launch writes its own slab of z planes.
    e = cudaMalloc(&guard.staging, static_cast<size_t>(bytes));
    if (e != cudaSuccess) return CudaFailure(error, "bake buffer", e);

    BakeLaunch launch{};
    launch.nx = layout.nx;
    launch.ny = layout.ny;
    launch.nz = layout.nz;
    launch.originX = layout.origin.x;
    launch.originY = layout.origin.y;
    launch.originZ = layout.origin.z;
    launch.voxelX = layout.voxel.x;
    launch.voxelY = layout.voxel.y;
    launch.voxelZ = layout.voxel.z;
    // A density scale at or below 1e-6 falls back to an inverse of 1 rather than dividing by
    // almost nothing.
    launch.invScale = layout.densityScale > 1e-6f ? 1.0f / layout.densityScale : 1.0f;
    launch.footprint = layout.minVoxel;
    const int64_t planes = BakeSlabPlanes(nx, ny);
    (void)cudaGetLastError();  // an error left by an earlier call is not this bake's
    // The last slab is cut at nz: nz = 50 with 22 planes gives 0-22, 22-44 and 44-50. Cancel is
    // checked before each slab.
    for (int64_t z0 = 0; z0 < nz; z0 += planes) {
        if (Cancelled(cancel)) {
            if (error != nullptr) *error = "cancelled";
            return false;
        }
        LaunchBakeKernel(bakeParams, launch, static_cast<uint16_t*>(guard.staging), static_cast<int32_t>(z0),
                         static_cast<int32_t>(std::min(z0 + planes, nz)));
        e = cudaGetLastError();
        // Syncing after each slab reports a kernel error at its slab and bounds the device work
        // between cancel checks.
        if (e == cudaSuccess) e = cudaDeviceSynchronize();
        if (e != cudaSuccess) return CudaFailure(error, "bake kernel", e);
    }

    e = CopyToArray3D(entry->array, guard.staging, nx, ny, nz, 2, cudaMemcpyDeviceToDevice);
    if (e != cudaSuccess) return CudaFailure(error, "grid upload", e);
    // Staging is freed before the texture is made, so its memory returns early.
    FreeDevice(guard.staging);
    e = CreateArrayTexture(entry->array, kDensityTexture, &entry->texture);
    if (e != cudaSuccess) return CudaFailure(error, "grid texture", e);

    FillGridDev(*entry, layout.densityScale);
    entry->bytes = bytes;
    *out = std::move(entry);
    return true;
}

bool UploadExternalGrid(const olcloud::VdbGrid& grid, float scale, uint64_t key, std::unique_ptr<CachedGrid>* out,
                        std::string* error) {
    out->reset();
    // Negative dims become 0, so the count is 0 and the grid is refused as empty.
    const int64_t nx = std::max(grid.dims[0], 0), ny = std::max(grid.dims[1], 0), nz = std::max(grid.dims[2], 0);
    // Compared in double first: three int32 counts can overflow 64 bits.
    const double count = static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz);
    // Requiring the count to be no larger than data.size() keeps every read below inside the data,
    // and bounds n.
    if (count == 0.0 || count > static_cast<double>(grid.data.size())) {
        if (error != nullptr) *error = "empty grid";
        return false;
    }
    const float voxel = static_cast<float>(grid.voxelSize);
    if (!(voxel > 0.0f) || !std::isfinite(voxel)) {
        if (error != nullptr) *error = "bad grid voxel size";
        return false;
    }
    const int64_t n = nx * ny * nz;

    // Non-finite values are no density and never set the scale.
    float largest = 0.0f;
    // Only finite positive values raise `largest`. With none it stays 0, and top falls to 1e-6.
    for (int64_t i = 0; i < n; ++i) {
        const float v = grid.data[static_cast<size_t>(i)];
        if (std::isfinite(v) && v > largest) largest = v;
    }
    const float s = scale > 0.0f ? scale : 1.0f;
    // Values are normalised by top, which FillGridDev also receives as the density scale. E.g.
    // scale 2 and largest 5 give top 10, and raw 3 becomes 0.6, stored as 39321.
    const float top = std::max(1e-6f, s * largest);
    std::vector<uint16_t> texels;
    try {
        // Running out of host memory is reported as a CUDA allocation error.
        texels.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return CudaFailure(error, "grid upload", cudaErrorMemoryAllocation);
    }
    // The bridges hand the values over z fastest; the array holds them x fastest.
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const float raw = grid.data[olcloud::ExternalGridIndex(grid, i, j, k)];
                const float v = std::isfinite(raw) ? raw * s / top : 0.0f;
                const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
                // Index (k*ny + j)*nx + i puts x fastest.
                texels[(static_cast<size_t>(k) * static_cast<size_t>(ny) + static_cast<size_t>(j)) *
                           static_cast<size_t>(nx) +
                       static_cast<size_t>(i)] = static_cast<uint16_t>(c * 65535.0f + 0.5f);
            }

    // Two bytes per texel, as in the bake.
    EvictGrids(static_cast<uint64_t>(2 * n));
    std::unique_ptr<CachedGrid> entry = std::make_unique<CachedGrid>();
    EntryGuard guard{entry};
    entry->key = key;
    entry->dims[0] = grid.dims[0];
    entry->dims[1] = grid.dims[1];
    entry->dims[2] = grid.dims[2];
    entry->voxel = make_float3(voxel, voxel, voxel);
    // The grid's integer index origin sits on voxel centres.
    entry->origin = make_float3((static_cast<float>(grid.minIndex[0]) - 0.5f) * voxel,
                                (static_cast<float>(grid.minIndex[1]) - 0.5f) * voxel,
                                (static_cast<float>(grid.minIndex[2]) - 0.5f) * voxel);

    cudaError_t e = MallocArray3D(&entry->array, 0, nx, ny, nz);
    if (e != cudaSuccess) return CudaFailure(error, "grid allocation", e);
    e = CopyToArray3D(entry->array, texels.data(), nx, ny, nz, 2, cudaMemcpyHostToDevice);
    if (e != cudaSuccess) return CudaFailure(error, "grid upload", e);
    e = CreateArrayTexture(entry->array, kDensityTexture, &entry->texture);
    if (e != cudaSuccess) return CudaFailure(error, "grid texture", e);

    FillGridDev(*entry, top);
    entry->bytes = 2 * n;
    *out = std::move(entry);
    return true;
}

}  // namespace owgpu
