#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/cloud/cloud_density.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/grid_cache.h"
#include "engines/gpu/texture_caches.h"
#include "engines/lightning/lightning.h"

#include <cmath>
#include <limits>
#include <string>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

using GridCacheTest = GpuTest;

// Texel (i, j, k) of a 16-bit grid as stored, read through its texture at the centre.
int Texel(uint64_t texture, int i, int j, int k) {
    const float v = tex3D<float>(static_cast<cudaTextureObject_t>(texture), static_cast<float>(i) + 0.5f,
                                 static_cast<float>(j) + 0.5f, static_cast<float>(k) + 0.5f);
    return static_cast<int>(std::lround(v * 65535.0f));
}

std::vector<int> Texels(const CachedGrid& g) {
    std::vector<int> out;
    for (int k = 0; k < g.dims[2]; ++k)
        for (int j = 0; j < g.dims[1]; ++j)
            for (int i = 0; i < g.dims[0]; ++i) out.push_back(Texel(g.texture, i, j, k));
    return out;
}

olcloud::GridBox BoxOf(const CloudLayer& l) {
    return {{l.boxMin[0], l.boxMin[1], l.boxMin[2]}, {l.boxMax[0], l.boxMax[1], l.boxMax[2]}};
}

TEST_F(GridCacheTest, SlabsHoldAtMostOnePointFiveMillionVoxels) {
    EXPECT_EQ(BakeSlabPlanes(2000, 2000), 1);
    EXPECT_EQ(BakeSlabPlanes(100, 100), 150);
    EXPECT_EQ(BakeSlabPlanes(1224, 1224), 1);
    EXPECT_EQ(BakeSlabPlanes(1, 2), 750000);

    // 100 x 100 x 1000 voxels above the clouds (cheap to bake) in 7 launches.
    CloudLayer layer = TinyLayer();
    layer.params.noiseScale = 10.0f;
    const olcloud::GridBox box{{0, 0, 5000}, {1000, 1000, 15000}};
    std::unique_ptr<CachedGrid> grid;
    std::string error;
    const uint64_t launches = tc::CallCount(Api::Launch);
    ASSERT_TRUE(BakeDensityGrid(layer.params, box, 1.0f, 20000000, 42, &grid, &error, nullptr)) << error;
    EXPECT_EQ(tc::CallCount(Api::Launch) - launches, 7u);
    EXPECT_EQ(grid->dims[2], 1000);
    EXPECT_EQ(grid->bytes, 100 * 100 * 1000 * 2);
    EXPECT_EQ(grid->key, 42u);
    EXPECT_FLOAT_EQ(grid->grid.boundsMax.z, 15000.0f);
    EXPECT_FLOAT_EQ(grid->grid.invVoxel.x, 0.1f);
    EXPECT_EQ(Texel(grid->texture, 50, 50, 500), 0);
    ReleaseCachedGrid(*grid);
}

TEST_F(GridCacheTest, BudgetIsCappedAtFourHundredMillion) {
    CloudLayer layer = TinyLayer();
    layer.params.noiseScale = 1.0f;  // 0.25 m voxels would fill any budget
    const olcloud::GridBox box{{0, 0, 0}, {10000, 10000, 1000}};
    olcloud::DensityGrid capped, over, uncapped;
    std::string error;
    ASSERT_TRUE(BakeGridLayout(layer.params, box, 1.0f, 400000000, &capped, &error));
    ASSERT_TRUE(BakeGridLayout(layer.params, box, 1.0f, 1000000000, &over, &error));
    ASSERT_TRUE(olcloud::SizeDensityGrid(layer.params, box, 1.0f, 1000000000, &uncapped, nullptr, &error));
    EXPECT_EQ(over.nx, capped.nx);
    EXPECT_EQ(over.ny, capped.ny);
    EXPECT_EQ(over.nz, capped.nz);
    EXPECT_GT(int64_t{uncapped.nx} * uncapped.ny * uncapped.nz, int64_t{capped.nx} * capped.ny * capped.nz);
}

// A small cloud with a shape field and a density map: every texel is the host model
// at the voxel centre, and the bake is the same on one launch thread and on many.
TEST_F(GridCacheTest, TexelsAreTheHostModelAtVoxelCentres) {
    CloudLayer layer = TinyLayer(1000.0f);
    olcloud::CloudParams& p = layer.params;
    p.noiseScale = 300.0f;
    p.octaves = 3;
    p.coverage = 0.7f;
    p.density = 2.5f;
    std::vector<float> shape(8 * 8 * 8);
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                shape[(k * 8 + j) * 8 + i] =
                    std::sqrt(static_cast<float>((i - 4) * (i - 4) + (j - 4) * (j - 4) + (k - 3) * (k - 3))) * 150.0f -
                    450.0f;
    p.useShape = 1;
    p.shapeDims[0] = p.shapeDims[1] = p.shapeDims[2] = 8;
    p.shapeOrigin[0] = p.shapeOrigin[1] = -600.0f;
    p.shapeVoxel = 150.0f;
    p.shapeBand = 200.0f;
    p.shapeNoise = 0.5f;
    p.shapeNoiseScale = 300.0f;
    p.shapeData = shape.data();
    std::vector<float> map(8 * 8);
    for (int i = 0; i < 64; ++i) map[i] = static_cast<float>(i % 8) / 7.0f;
    p.useDensityMap = 1;
    p.mapDims[0] = p.mapDims[1] = 8;
    p.mapOrigin[0] = p.mapOrigin[1] = -500.0f;
    p.mapInvSize[0] = p.mapInvSize[1] = 1.0f / 1000.0f;
    p.mapData = map.data();
    std::string error;
    p.shapeTexture = UploadShapeField(layer, &error).texture;
    p.mapTexture = UploadDensityMap(layer, &error).texture;
    ASSERT_NE(p.shapeTexture, 0u) << error;
    ASSERT_NE(p.mapTexture, 0u) << error;

    // The kernel reads the textures, never the host arrays.
    olcloud::CloudParams textured = p;
    textured.shapeData = nullptr;
    textured.mapData = nullptr;
    std::vector<int> texels[2];
    for (unsigned threads : {1u, 0u}) {
        tc::SetLaunchThreads(threads);
        std::unique_ptr<CachedGrid> grid;
        ASSERT_TRUE(BakeDensityGrid(textured, BoxOf(layer), 1.0f, 1000000, 7, &grid, &error, nullptr)) << error;
        texels[threads == 1 ? 0 : 1] = Texels(*grid);
        ReleaseCachedGrid(*grid);
    }
    EXPECT_EQ(texels[0], texels[1]);

    olcloud::DensityGrid layout;
    ASSERT_TRUE(BakeGridLayout(p, BoxOf(layer), 1.0f, 1000000, &layout, &error));
    int inside = 0, differ = 0;
    size_t n = 0;
    for (int k = 0; k < layout.nz; ++k)
        for (int j = 0; j < layout.ny; ++j)
            for (int i = 0; i < layout.nx; ++i, ++n) {
                const float d = olcloud::SampleCloudDensity(layout.origin.x + (static_cast<float>(i) + 0.5f) * layout.voxel.x,
                                                            layout.origin.y + (static_cast<float>(j) + 0.5f) * layout.voxel.y,
                                                            layout.origin.z + (static_cast<float>(k) + 0.5f) * layout.voxel.z,
                                                            p, layout.minVoxel);
                const int expected = static_cast<int>(std::clamp(d / 2.5f, 0.0f, 1.0f) * 65535.0f + 0.5f);
                EXPECT_LE(std::abs(texels[0][n] - expected), 1) << i << " " << j << " " << k;
                inside += expected > 0;
                differ += texels[0][n] != expected;
            }
    EXPECT_GT(inside, static_cast<int>(n / 10));  // the fixture holds cloud
    EXPECT_LT(differ, static_cast<int>(n / 20));  // and the two agree almost everywhere exactly

    // A texture that is gone is an illegal access on the device, not a silent 0.
    ASSERT_EQ(cudaDestroyTextureObject(static_cast<cudaTextureObject_t>(p.mapTexture)), cudaSuccess);
    std::unique_ptr<CachedGrid> grid;
    EXPECT_FALSE(BakeDensityGrid(textured, BoxOf(layer), 1.0f, 1000000, 7, &grid, &error, nullptr));
    EXPECT_EQ(error, "bake kernel: an illegal memory access was encountered");
}

TEST_F(GridCacheTest, CancelLeavesNothingBehind) {
    std::atomic<bool> cancel{true};
    std::unique_ptr<CachedGrid> grid;
    std::string error;
    const CloudLayer layer = TinyLayer();
    EXPECT_FALSE(BakeDensityGrid(layer.params, BoxOf(layer), 1.0f, 1000, 1, &grid, &error, &cancel));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(grid, nullptr);
    EXPECT_EQ(tc::LiveAllocations() + tc::LiveArrays() + tc::LiveTextures(), 0u);

    // Through Begin: nothing baked, the frame not ready.
    GpuRenderer gpu;
    EXPECT_FALSE(gpu.Begin({layer}, SmallFrame(), QuietSettings(), &error, &cancel));
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(owgpu::testcontrol::GridEntries().empty());
    EXPECT_FALSE(gpu.FrameReady());
}

// Entries without device objects, so eviction order is all that is tested.
void AddEntry(uint64_t key, int64_t bytes, int64_t lastUse) {
    auto e = std::make_unique<CachedGrid>();
    e->key = key;
    e->bytes = bytes;
    e->lastUse = lastUse;
    ProcessGridCache().push_back(std::move(e));
}

std::vector<uint64_t> Keys() {
    std::vector<uint64_t> keys;
    for (const auto& e : owgpu::testcontrol::GridEntries()) keys.push_back(e.key);
    return keys;
}

TEST_F(GridCacheTest, EvictionTakesTheLeastRecentlyUsedAndSparesFramesInUse) {
    tc::SetDeviceMemory(1000);  // limit 450 bytes
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        ASSERT_TRUE(ProbeCudaDevice());
        for (int i = 0; i < 5; ++i) NextRenderCounter();  // the render in progress is 5
        const int64_t uses[] = {3, 1, 2, 1, 5};
        for (uint64_t k = 1; k <= 5; ++k) AddEntry(k, 100, uses[k - 1]);
        EXPECT_EQ(CachedGridBytes(), 500);
        EvictGrids(200);  // to 250 bytes: the two uses of 1 in cache order, then 2
    }
    EXPECT_EQ(Keys(), (std::vector<uint64_t>{1, 5}));
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        AddLiveFrame(3);
        EvictGrids(1000);  // nothing fits, but both are in use
    }
    EXPECT_EQ(Keys(), (std::vector<uint64_t>{1, 5}));
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        RemoveLiveFrame(3);
        EvictGrids(1000);
    }
    EXPECT_EQ(Keys(), (std::vector<uint64_t>{5}));
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        ProcessGridCache().clear();
        tc::SetDeviceMemory(0);  // no size recorded: the limit is 6 GiB
    }
    owgpu::testcontrol::ResetDeviceState();
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        ASSERT_TRUE(ProbeCudaDevice());
        NextRenderCounter();
        AddEntry(1, int64_t{6} << 30, 0);
        EvictGrids(0);
        EXPECT_EQ(ProcessGridCache().size(), 1u);  // exactly at the limit
        EvictGrids(1);
    }
    EXPECT_TRUE(Keys().empty());
}

olcloud::VdbGrid ExternalGrid(int nx, int ny, int nz, std::vector<float> values) {
    olcloud::VdbGrid g;
    g.dims[0] = nx;
    g.dims[1] = ny;
    g.dims[2] = nz;
    g.voxelSize = 2.0;
    g.minIndex[0] = -3;
    g.minIndex[2] = 10;
    g.data = std::move(values);
    return g;
}

TEST_F(GridCacheTest, ExternalGridsScaleToTheirLargestValue) {
    struct Case {
        std::vector<float> values;  // 2 x 1 x 2, z fastest
        float scale;
        float densityScale;
        std::vector<int> texels;  // x fastest
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{0, 0, 0, 0}, 1.0f, 1e-6f, {0, 0, 0, 0}},
        {{0.5f, 2.0f, 1.0f, 0.0f}, 1.0f, 2.0f, {16384, 32768, 65535, 0}},
        {{0.5f, 2.0f, 1.0f, 0.0f}, -3.0f, 2.0f, {16384, 32768, 65535, 0}},  // scale not above 0 counts as 1
        {{0.5f, 2.0f, 1.0f, 0.0f}, 3.0f, 6.0f, {16384, 32768, 65535, 0}},
        {{nan, 1.0f, inf, -2.0f}, 1.0f, 1.0f, {0, 0, 65535, 0}},  // non-finite: 0, and no scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const olcloud::VdbGrid g = ExternalGrid(2, 1, 2, c.values);
        std::unique_ptr<CachedGrid> grid;
        std::string error;
        ASSERT_TRUE(UploadExternalGrid(g, c.scale, 11, &grid, &error)) << error;
        EXPECT_FLOAT_EQ(grid->grid.densityScale, c.densityScale);
        EXPECT_EQ(Texels(*grid), c.texels);
        EXPECT_EQ(grid->bytes, 8);
        // The index origin sits on voxel centres.
        EXPECT_FLOAT_EQ(grid->grid.origin.x, -7.0f);
        EXPECT_FLOAT_EQ(grid->grid.origin.y, -1.0f);
        EXPECT_FLOAT_EQ(grid->grid.origin.z, 19.0f);
        EXPECT_FLOAT_EQ(grid->grid.boundsMax.z, 23.0f);
        EXPECT_FLOAT_EQ(grid->grid.minVoxel, 2.0f);
        ReleaseCachedGrid(*grid);
    }
    for (const olcloud::VdbGrid& g : {ExternalGrid(0, 1, 1, {}), ExternalGrid(2, 2, 2, {1, 2, 3}),
                                      ExternalGrid(-2, -2, 2, {1, 2, 3, 4, 5, 6, 7, 8})}) {
        std::unique_ptr<CachedGrid> grid;
        std::string error;
        EXPECT_FALSE(UploadExternalGrid(g, 1.0f, 11, &grid, &error));
        EXPECT_EQ(error, "empty grid");
    }
    EXPECT_EQ(tc::LiveArrays() + tc::LiveTextures(), 0u);
}

// The storm scan and the upload read the z-fastest values the same way: the dense
// block lies where the scan found its storm cells.
TEST_F(GridCacheTest, ExternalDensityLiesWhereTheStormScanFindsIt) {
    olcloud::VdbGrid storm = ExternalGrid(26, 20, 12, std::vector<float>(26 * 20 * 12, 0.0f));
    storm.voxelSize = 200.0;
    storm.minIndex[0] = storm.minIndex[1] = 0;
    storm.minIndex[2] = 5;
    for (int i = 3; i <= 6; ++i)
        for (int j = 12; j <= 15; ++j)
            for (int k = 2; k <= 9; ++k) storm.data[olcloud::ExternalGridIndex(storm, i, j, k)] = 1.0f;
    CloudLayer layer;
    layer.boxMin = {0.0f, 0.0f, 1000.0f};
    layer.boxMax = {5200.0f, 4000.0f, 3400.0f};
    layer.toLocalRows = kIdentityRows;
    layer.toWorldRows = kIdentityRows;
    layer.grid = &storm;
    std::vector<StormCell> cells;
    FindStormCells({layer}, &cells);
    ASSERT_FALSE(cells.empty());

    std::unique_ptr<CachedGrid> grid;
    std::string error;
    ASSERT_TRUE(UploadExternalGrid(storm, 1.0f, 3, &grid, &error)) << error;
    const GridDev& g = grid->grid;
    const auto density = [&](const wh::Vec3& p) {
        return tex3D<float>(static_cast<cudaTextureObject_t>(g.texture), (p.x - g.origin.x) * g.invVoxel.x,
                            (p.y - g.origin.y) * g.invVoxel.y, (p.z - g.origin.z) * g.invVoxel.z) *
               g.densityScale;
    };
    // The scan keeps samples above 0.05; its lowest and highest make a cell.
    for (const StormCell& c : cells) {
        EXPECT_GT(density(c.bottom), 0.05f) << c.bottom.x << " " << c.bottom.y;
        EXPECT_GT(density(c.top), 0.05f) << c.top.x << " " << c.top.y;
    }
    // The mirrored column (x and y swapped) holds nothing.
    EXPECT_EQ(density({cells[0].bottom.y, cells[0].bottom.x, cells[0].bottom.z}), 0.0f);
    ReleaseCachedGrid(*grid);
}

TEST_F(GridCacheTest, ExternalKeysTellVolumesApart) {
    olcloud::VdbGrid g = ExternalGrid(2, 1, 2, {1, 1, 1, 1});
    CloudLayer a;
    a.grid = &g;
    a.gridStamp = 77;
    a.id = (int64_t{12} << 8) | 1;
    CloudLayer sameVolume = a;
    sameVolume.id = (int64_t{12} << 8) | 3;  // another deck of the volume
    EXPECT_EQ(ExternalGridKey(a), ExternalGridKey(sameVolume));
    CloudLayer other = a;
    other.id = int64_t{13} << 8;
    EXPECT_NE(ExternalGridKey(a), ExternalGridKey(other));
    olcloud::VdbGrid moved = g;
    moved.minIndex[1] = 4;
    other = a;
    other.grid = &moved;
    EXPECT_NE(ExternalGridKey(a), ExternalGridKey(other));
    olcloud::VdbGrid finer = g;
    finer.voxelSize = 1.0;
    other.grid = &finer;
    EXPECT_NE(ExternalGridKey(a), ExternalGridKey(other));
    other = a;
    other.params.density = 2.0f;
    EXPECT_NE(ExternalGridKey(a), ExternalGridKey(other));

    // Two volumes with equal stamps get a grid each.
    CloudLayer b = a;
    b.id = int64_t{13} << 8;
    b.boxMin = {-10, -10, 0};
    b.boxMax = {10, 10, 100};
    a.boxMin = b.boxMin;
    a.boxMax = b.boxMax;
    a.toLocalRows = a.toWorldRows = b.toLocalRows = b.toWorldRows = kIdentityRows;
    GpuRenderer gpu;
    std::string error;
    ASSERT_TRUE(gpu.Begin({a, b}, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    EXPECT_EQ(gpu.GetStats().gridsBaked, 2);
    EXPECT_EQ(DeviceLayersOf(gpu)[0].external, 1);
}

// A slim deck (few light cells) modulated by a 4 x 4 density map.
CloudLayer MapLayer(const std::vector<float>& map) {
    CloudLayer layer = TinyLayer(10.0f);
    layer.boxMax[2] = 100000.0f;
    layer.params.thickness = 100000.0f;
    layer.params.coverage = 0.8f;
    layer.params.useDensityMap = 1;
    layer.params.mapDims[0] = layer.params.mapDims[1] = 4;
    layer.params.mapOrigin[0] = layer.params.mapOrigin[1] = -5.0f;
    layer.params.mapInvSize[0] = layer.params.mapInvSize[1] = 0.1f;
    layer.params.mapData = map.data();
    return layer;
}

// New values at an address the cache knows, uploaded into a texture whose handle was
// just recycled, give exactly the same bake parameters as before: only the upload
// serial tells the grids apart.
TEST_F(GridCacheTest, ReusedAddressAndRecycledHandleNeverFindAnOldGrid) {
    tc::SetRecycleTextureIds(true);
    std::vector<std::vector<float>> maps(8, std::vector<float>(16));
    for (size_t m = 0; m < maps.size(); ++m)
        for (size_t i = 0; i < 16; ++i) maps[m][i] = 0.1f + 0.05f * static_cast<float>((m + i) % 9);
    GpuRenderer gpu;
    std::string error;
    const RenderSettings settings = QuietSettings();
    ASSERT_TRUE(gpu.Begin({MapLayer(maps[0])}, SmallFrame(), settings, &error, nullptr)) << error;
    const LayerDev first = DeviceLayersOf(gpu)[0];
    const uint64_t firstGrid = first.mainGrid.texture;
    ASSERT_NE(first.params.mapTexture, 0u);
    const std::vector<int> before = Texels(*[&] {
        for (const auto& e : ProcessGridCache())
            if (e->texture == firstGrid) return e.get();
        return static_cast<CachedGrid*>(nullptr);
    }());

    // Seven more maps fill the cache; then the first map's values change in place and
    // its old entry makes room for the new upload, which takes the freed handle.
    for (float& v : maps[0]) v = 1.0f - v;
    std::vector<CloudLayer> layers;
    for (size_t m = 1; m < maps.size(); ++m) layers.push_back(MapLayer(maps[m]));
    layers.push_back(MapLayer(maps[0]));
    ASSERT_TRUE(gpu.Begin(layers, SmallFrame(), settings, &error, nullptr)) << error;
    const LayerDev again = DeviceLayersOf(gpu).back();
    EXPECT_EQ(again.params.mapTexture, first.params.mapTexture);  // the very same handle
    EXPECT_EQ(again.params.mapData, first.params.mapData);        // at the very same address
    EXPECT_EQ(gpu.GetStats().gridsBaked, 8);
    EXPECT_NE(again.mainGrid.texture, firstGrid);
    const CachedGrid* fresh = nullptr;
    for (const auto& e : ProcessGridCache())
        if (e->texture == again.mainGrid.texture) fresh = e.get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(Texels(*fresh), before);

    // The same values again are a hit: no upload, the same grid.
    const uint64_t uploads = tc::CallCount(Api::MallocArray);
    ASSERT_TRUE(gpu.Begin({MapLayer(maps[0])}, SmallFrame(), settings, &error, nullptr)) << error;
    EXPECT_EQ(tc::CallCount(Api::MallocArray), uploads);
    EXPECT_EQ(gpu.GetStats().gridsReused, 1);
    EXPECT_EQ(DeviceLayersOf(gpu)[0].mainGrid.texture, again.mainGrid.texture);
}

}  // namespace
}  // namespace owgpu::test
