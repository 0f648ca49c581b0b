/*
 * Builds the GI grid and the per-sun cloud-light grids of a cached density grid on the device.
 * Each build follows the same path: the key decides whether an existing grid is reused,
 * SizeLightGrid picks the cells, EvictGrids makes room, and scratch buffers are held in a Build
 * that releases them on every early return. The kernels then fill a packed float2 buffer,
 * MakeTexture copies it into a clamped array texture, and Commit moves the objects into the entry
 * and adds their bytes. DropGrid undoes a Commit.
 */
#include "engines/gpu/light_grids.h"

#include "common/hash.h"
#include "engines/cloud/cloud_math.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace owgpu {
namespace {

// Upper bound on cells along each axis, whatever the budget gives.
constexpr int32_t kMaxCells = 256;
// Weight each diffusion step keeps from a cell's own value; the other 0.75 comes from its
// neighbours.
constexpr float kDiffuseKeep = 0.25f;
constexpr int kDiffuseSteps = 16;
// The blur after 4 steps is kept alongside the one after all 16, so each cell gets both.
constexpr int kSnapshotStep = 4;

// Cloud light gets about twice the GI budget at every quality; quality 2 and above share the top
// tier.
int64_t CellBudget(LightGridKind kind, int32_t giQuality) {
    const bool gi = kind == LightGridKind::Gi;
    if (giQuality <= 0) return gi ? 120000 : 250000;
    if (giQuality == 1) return gi ? 400000 : 900000;
    return gi ? 1200000 : 2400000;
}

// The device objects of one lighting grid while it is built; whatever is still held
// when the build ends is released.
struct Build {
    cudaArray_t array = nullptr;
    uint64_t texture = 0;
    void* work = nullptr;
    void* packed = nullptr;
    // Commit zeroes texture and array, so a finished grid survives; anything else still held is
    // freed here.
    ~Build() {
        FreeDevice(work);
        FreeDevice(packed);
        ReleaseArrayTexture(&texture, &array);
    }
};

// Drops the entry's old grid of one kind: released, not valid, its bytes gone.
void DropGrid(CachedGrid& g, uint64_t& key, uint64_t& texture, cudaArray_t& array, GridRef& ref, int64_t& bytes) {
    ReleaseArrayTexture(&texture, &array);
    ref = GridRef{};
    // The entry's total must drop before `bytes` is cleared, or the GI or light grid would stay
    // counted.
    g.bytes -= bytes;
    bytes = 0;
    key = 0;
}

// Hands the finished grid to the entry.
void Commit(CachedGrid& g, Build& b, const LightGridLayout& l, uint64_t newKey, uint64_t& key, uint64_t& texture,
            cudaArray_t& array, GridRef& ref, int64_t& bytes) {
    // Exchanging leaves the Build empty, so its destructor does not release what the entry now
    // owns.
    texture = std::exchange(b.texture, 0);
    array = std::exchange(b.array, nullptr);
    ref.texture = texture;
    ref.origin = l.origin;
    ref.invCell = make_float3(1.0f / l.cell.x, 1.0f / l.cell.y, 1.0f / l.cell.z);
    ref.valid = 1;
    // Each cell is one float2, 8 bytes.
    bytes = l.Cells() * 8;
    g.bytes += bytes;
    key = newKey;
}

// The finished float2 cells of `b.packed` into an array and a clamped texture.
bool MakeTexture(Build& b, const LightGridLayout& l, const char* gridStage, const char* uploadStage,
                 const char* textureStage, std::string* error) {
    cudaError_t e = MallocArray3D(&b.array, 2, l.nx, l.ny, l.nz);
    if (e != cudaSuccess) return CudaFailure(error, gridStage, e);
    e = CopyToArray3D(b.array, b.packed, l.nx, l.ny, l.nz, 8, cudaMemcpyDeviceToDevice);
    if (e != cudaSuccess) return CudaFailure(error, uploadStage, e);
    // Once copied into the array, the staging buffer is freed before the texture is made, which
    // lowers peak device memory.
    FreeDevice(b.packed);
    e = CreateArrayTexture(b.array, kClampTexture, &b.texture);
    if (e != cudaSuccess) return CudaFailure(error, textureStage, e);
    return true;
}

}  // namespace

LightGridLayout SizeLightGrid(const CachedGrid& grid, LightGridKind kind, int32_t giQuality) {
    const float extent[3] = {static_cast<float>(grid.dims[0]) * grid.voxel.x,
                             static_cast<float>(grid.dims[1]) * grid.voxel.y,
                             static_cast<float>(grid.dims[2]) * grid.voxel.z};
    const double volume = static_cast<double>(extent[0]) * extent[1] * extent[2];
    // Cube edge that splits the box volume into the budget. For example, 10000 x 10000 x 2000 at
    // GI quality 0 gives cbrt(2e11 / 120000) ≈ 118.6, so 85 x 85 x 17 cells. The 0.001 floor keeps
    // a flat box from dividing by zero.
    const double cell = std::max(std::cbrt(volume / static_cast<double>(CellBudget(kind, giQuality))), 0.001);
    const int32_t lowXY = kind == LightGridKind::Gi ? 2 : 4;
    int32_t n[3];
    for (int a = 0; a < 3; ++a) {
        const double cells = std::ceil(static_cast<double>(extent[a]) / cell);
        n[a] = static_cast<int32_t>(std::clamp(cells, static_cast<double>(a < 2 ? lowXY : 4), double{kMaxCells}));
    }
    LightGridLayout l;
    l.nx = n[0];
    l.ny = n[1];
    l.nz = n[2];
    l.origin = grid.origin;
    // Cell size comes from extent / count, so the grid covers the box exactly even after clamping.
    l.cell = make_float3(extent[0] / static_cast<float>(n[0]), extent[1] / static_cast<float>(n[1]),
                         extent[2] / static_cast<float>(n[2]));
    return l;
}

uint64_t GiGridKey(uint64_t densityKey, int32_t giQuality) { return wh::Fnv1a64Value(giQuality, densityKey); }

uint64_t CloudLightKey(uint64_t densityKey, float3 sunDirLayer, int32_t giQuality, float extinctionScale) {
    // Rounding to 1/512 lets nearly equal sun directions share a key and a grid.
    const int32_t rounded[3] = {static_cast<int32_t>(std::lround(sunDirLayer.x * 512.0f)),
                                static_cast<int32_t>(std::lround(sunDirLayer.y * 512.0f)),
                                static_cast<int32_t>(std::lround(sunDirLayer.z * 512.0f))};
    uint64_t h = wh::Fnv1a64Value(rounded, densityKey);
    h = wh::Fnv1a64Value(giQuality, h);
    return wh::Fnv1a64Value(extinctionScale, h);
}

bool BuildGiGridGpu(CachedGrid* grid, const olcloud::CloudParams& params, int32_t giQuality, std::string* error) {
    CachedGrid& g = *grid;
    const uint64_t key = GiGridKey(g.key, giQuality);
    // An existing grid is reused when its key matches. One a live frame still reads is kept even
    // under another key, so the layer then goes without GI.
    if (g.giTexture != 0 && (g.giKey == key || InUseByFrame(g.giUse))) return true;
    // The old grid is released first, so its bytes are no longer counted when room is made below.
    DropGrid(g, g.giKey, g.giTexture, g.giArray, g.gi, g.giBytes);
    // The density grid belongs to the render in progress: room is made around it.
    g.lastUse = RenderCounter();

    const LightGridLayout l = SizeLightGrid(g, LightGridKind::Gi, giQuality);
    const int64_t cells = l.Cells();
    // Room is made only for the final texture (8 bytes per cell). Stamping lastUse above keeps
    // this entry itself from being evicted.
    EvictGrids(static_cast<uint64_t>(cells * 8));
    Build b;
    cudaError_t e = cudaMalloc(&b.packed, static_cast<size_t>(cells) * sizeof(float2));
    if (e != cudaSuccess) return CudaFailure(error, "GI buffer", e);
    (void)cudaGetLastError();  // an error left by an earlier call is not this launch's
    LaunchGiKernel(g.grid, l, olcloud::MaxF(params.extinction, 1e-6f), olcloud::MaxF(params.thickness, 1.0f),
                   static_cast<float2*>(b.packed));
    e = cudaGetLastError();
    // Synchronising brings asynchronous kernel failures to light before the buffer is copied into
    // an array.
    if (e == cudaSuccess) e = cudaDeviceSynchronize();
    if (e != cudaSuccess) return CudaFailure(error, "GI kernel", e);
    if (!MakeTexture(b, l, "GI grid", "GI upload", "GI texture", error)) return false;
    Commit(g, b, l, key, g.giKey, g.giTexture, g.giArray, g.gi, g.giBytes);
    return true;
}

const CloudLightGrid* FindCloudLight(const CachedGrid& grid, uint64_t key) {
    for (const CloudLightGrid& light : grid.lights)
        if (light.key == key) return &light;
    return nullptr;
}

bool BuildCloudLightGrid(CachedGrid* grid, const olcloud::CloudParams& params, const float3& sunDirLayer,
                         float extinctionScale, int32_t giQuality, std::string* error) {
    CachedGrid& g = *grid;
    const uint64_t key = CloudLightKey(g.key, sunDirLayer, giQuality, extinctionScale);
    // A grid already under this key is reused and stamped for the render in progress.
    for (CloudLightGrid& light : g.lights) {
        if (light.key != key) continue;
        light.use = RenderCounter();
        return true;
    }
    // Grids of sun keys that nothing reads any more make room; a live frame's stay.
    for (auto it = g.lights.begin(); it != g.lights.end();) {
        if (InUseByFrame(it->use)) {
            ++it;
            continue;
        }
        DropGrid(g, it->key, it->texture, it->array, it->ref, it->bytes);
        it = g.lights.erase(it);
    }
    g.lights.reserve(g.lights.size() + 1);  // the commit below must not throw
    g.lastUse = RenderCounter();

    const LightGridLayout l = SizeLightGrid(g, LightGridKind::CloudLight, giQuality);
    const int64_t n = l.Cells();
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    // As for GI, only the final texture counts toward the cache limit, not the five scratch
    // arrays.
    EvictGrids(static_cast<uint64_t>(n * 8));
    Build b;
    // Five arrays: transmittance, density, ping, pong and the 4-step snapshot.
    cudaError_t e = cudaMalloc(&b.work, 5 * bytes);
    if (e != cudaSuccess) return CudaFailure(error, "cloud light buffers", e);
    float* transmittance = static_cast<float*>(b.work);
    float* density = transmittance + n;
    float* ping = density + n;
    float* pong = ping + n;
    float* snapshot = pong + n;

    // A scale of 0 or below means no scaling. The 1e-6 floor keeps the extinction positive.
    const float sigma = olcloud::MaxF(params.extinction, 1e-6f) * (extinctionScale > 0.0f ? extinctionScale : 1.0f);
    (void)cudaGetLastError();
    // Fills transmittance and density; the copy below seeds the diffusion with the transmittance.
    LaunchSunTKernel(g.grid, l, sunDirLayer, sigma, olcloud::MaxF(params.thickness, 1.0f) * 2.5f, transmittance, density);
    e = cudaMemcpy(ping, transmittance, bytes, cudaMemcpyDeviceToDevice);
    if (e != cudaSuccess) return CudaFailure(error, "cloud light kernel", e);
    // Diffusion attenuation per unit density. For example, cells of 100, 100 and 50 with sigma
    // 0.05 give 83.33 x 0.05 x 0.35 ≈ 1.46.
    const float k = (l.cell.x + l.cell.y + l.cell.z) / 3.0f * sigma * 0.35f;
    // After each swap, ping holds the latest result, so the snapshot at step 4 and the pack read
    // the right buffer.
    for (int step = 1; step <= kDiffuseSteps; ++step) {
        LaunchDiffuseKernel(ping, pong, density, l, k, kDiffuseKeep);
        std::swap(ping, pong);
        if (step == kSnapshotStep) {
            e = cudaMemcpy(snapshot, ping, bytes, cudaMemcpyDeviceToDevice);
            if (e != cudaSuccess) return CudaFailure(error, "cloud light kernel", e);
        }
    }
    e = cudaMalloc(&b.packed, static_cast<size_t>(n) * sizeof(float2));
    if (e != cudaSuccess) return CudaFailure(error, "cloud light pack", e);
    // Each cell becomes (4-step blur, 16-step blur).
    LaunchPackKernel(snapshot, ping, static_cast<float2*>(b.packed), static_cast<uint64_t>(n));
    e = cudaGetLastError();
    if (e == cudaSuccess) e = cudaDeviceSynchronize();
    if (e != cudaSuccess) return CudaFailure(error, "cloud light kernel", e);
    // The scratch arrays are freed before the array is allocated, lowering peak device memory.
    FreeDevice(b.work);
    if (!MakeTexture(b, l, "cloud light grid", "cloud light upload", "cloud light texture", error)) return false;
    // Cannot reallocate because of the reserve above, so the grid moved out of the Build is always
    // recorded.
    CloudLightGrid& light = g.lights.emplace_back();
    Commit(g, b, l, key, light.key, light.texture, light.array, light.ref, light.bytes);
    light.use = RenderCounter();
    return true;
}

}  // namespace owgpu
