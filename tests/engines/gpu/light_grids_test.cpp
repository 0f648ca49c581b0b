/*
 * Tests for sizing, building and caching the GPU light grids: the per-cell sky and ground
 * visibility (GI) grid, the sun light grid, and the density-map and shape-field texture caches.
 * The kernel tests fill a small 4 x 4 x 4 density blob and compare each output cell with host
 * integrals that sample the same texture at the same points. The cache tests take GpuMutex and
 * call NextRenderCounter before uploading, so each upload counts as a new render and entries from
 * earlier renders can be replaced or evicted. Live-texture and API call counts from the
 * test-control layer show whether a texture was reused, replaced or freed.
 */
#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/grid_cache.h"
#include "engines/gpu/light_grids.h"
#include "engines/gpu/texture_caches.h"

#include <cmath>
#include <string>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

using LightGridTest = GpuTest;

// A cache entry over a box, without device objects: what the sizing reads.
CachedGrid BoxEntry(float x, float y, float z) {
    // Ten voxels per axis of size/10 make the box extent exactly (x, y, z); the odd origin lets
    // the sizing test check that the layout keeps the entry's origin.
    CachedGrid g;
    g.dims[0] = g.dims[1] = g.dims[2] = 10;
    g.voxel = make_float3(x / 10.0f, y / 10.0f, z / 10.0f);
    g.origin = make_float3(-1.0f, 2.0f, 3.0f);
    return g;
}

// For the first case, 10000 m / 118.6 m = 84.3 and 2000 m / 118.6 m = 16.9, so the cell counts
// round up to 85 and 17; quality -3 gives the same counts as 0.
TEST_F(LightGridTest, CellsFollowTheBudgetWithinTheAxisLimits) {
    struct Case {
        float x, y, z;
        LightGridKind kind;
        int32_t quality;
        int32_t nx, ny, nz;
    };
    const Case cases[] = {
        {10000, 10000, 2000, LightGridKind::Gi, 0, 85, 85, 17},  // cells of cbrt(2e11 / 120,000) = 118.6 m
        {10000, 10000, 2000, LightGridKind::Gi, -3, 85, 85, 17},
        {10000, 10000, 2000, LightGridKind::Gi, 1, 126, 126, 26},
        {10000, 10000, 2000, LightGridKind::Gi, 5, 182, 182, 37},
        {10000, 10000, 2000, LightGridKind::CloudLight, 0, 108, 108, 22},
        {10000, 10000, 20, LightGridKind::Gi, 0, 256, 256, 4},  // flat: at least 4 cells high
        {10000, 10000, 20, LightGridKind::CloudLight, 2, 256, 256, 4},
        {1, 1, 1000000, LightGridKind::Gi, 0, 2, 2, 256},  // a needle: the floors in x and y
        {1, 1, 1000000, LightGridKind::CloudLight, 0, 4, 4, 256},
    };
    // Expected counts show a cap of 256 cells per axis, at least 4 cells high, and x/y floors of 2
    // for Gi and 4 for CloudLight.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.z << " q" << c.quality);
        const LightGridLayout l = SizeLightGrid(BoxEntry(c.x, c.y, c.z), c.kind, c.quality);
        EXPECT_EQ(l.nx, c.nx);
        EXPECT_EQ(l.ny, c.ny);
        EXPECT_EQ(l.nz, c.nz);
        // The cells exactly span the box: cell size is the extent divided by the count, not the
        // ideal 118.6 m.
        EXPECT_FLOAT_EQ(l.cell.x, c.x / static_cast<float>(c.nx));
        EXPECT_FLOAT_EQ(l.cell.z, c.z / static_cast<float>(c.nz));
        EXPECT_EQ(l.origin.y, 2.0f);
    }
}

// An uploaded external grid: values z fastest.
std::unique_ptr<CachedGrid> External(int n, double voxel, const std::vector<float>& values) {
    // The values are copied into the grid record, z fastest, so index (i * n + j) * n + k holds
    // voxel (i, j, k).
    olcloud::VdbGrid g;
    g.dims[0] = g.dims[1] = g.dims[2] = n;
    g.voxelSize = voxel;
    g.data = values;
    std::unique_ptr<CachedGrid> grid;
    std::string error;
    // On failure the test is marked failed and a null pointer is returned, which callers catch
    // with ASSERT_NE.
    EXPECT_TRUE(UploadExternalGrid(g, 1.0f, 99, &grid, &error)) << error;
    return grid;
}

float2 Cell(const GridRef& ref, int i, int j, int k) {
    // Unnormalised coordinates with +0.5 land on texel centres, so a cell's stored float2 is read
    // without blending from its neighbours.
    return tex3D<float2>(static_cast<cudaTextureObject_t>(ref.texture), static_cast<float>(i) + 0.5f,
                         static_cast<float>(j) + 0.5f, static_cast<float>(k) + 0.5f);
}

TEST_F(LightGridTest, EmptyCloudSeesEverythingAndPassesAllSunlight) {
    {
        std::lock_guard<std::mutex> lock(GpuMutex());
        // The lock is released before the builds below; the counter bump only has to happen before
        // them.
        NextRenderCounter();  // as Begin does: grids of earlier renders may be replaced
    }
    // A 2 x 2 x 2 grid of 100 m voxels, all zero density, so nothing should shade any cell.
    std::unique_ptr<CachedGrid> grid = External(2, 100.0, std::vector<float>(8, 0.0f));
    ASSERT_NE(grid, nullptr);
    olcloud::CloudParams p;
    olcloud::InitCloudParams(&p);
    std::string error;
    ASSERT_TRUE(BuildGiGridGpu(grid.get(), p, 0, &error)) << error;
    ASSERT_TRUE(BuildCloudLightGrid(grid.get(), p, make_float3(0.3f, 0.2f, 0.9f), 1.0f, 0, &error)) << error;
    const LightGridLayout gi = SizeLightGrid(*grid, LightGridKind::Gi, 0);
    const LightGridLayout light = SizeLightGrid(*grid, LightGridKind::CloudLight, 0);
    // The x component is sky visibility and the y component is ground visibility; with no density
    // both should equal 1.
    for (int k : {0, gi.nz / 2, gi.nz - 1}) {
        const float2 v = Cell(grid->gi, gi.nx - 1, 0, k);
        EXPECT_NEAR(v.x, 1.0f, 1e-6f);
        // Ground visibility is compared exactly, while sky only has to be within 1e-6.
        EXPECT_EQ(v.y, 1.0f);
    }
    for (int k : {0, light.nz - 1}) {
        const float2 v = Cell(grid->lights.at(0).ref, 1, light.ny - 1, k);
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 1.0f);
    }
    // Each GI and light cell adds eight bytes (one float2) to the entry's byte count, on top of 16
    // bytes for the density.
    EXPECT_EQ(grid->bytes, 16 + gi.Cells() * 8 + light.Cells() * 8);
    EXPECT_EQ(grid->gi.valid, 1);
    EXPECT_FLOAT_EQ(grid->gi.invCell.x, 1.0f / gi.cell.x);

    // Another quality replaces the GI grid and its bytes.
    const uint64_t old = grid->giTexture;
    // The cell counts at quality 1 differ from quality 0, so the build allocates a new texture,
    // and the byte count is recomputed from the quality-1 layout.
    ASSERT_TRUE(BuildGiGridGpu(grid.get(), p, 1, &error)) << error;
    EXPECT_NE(grid->giTexture, old);
    EXPECT_EQ(grid->bytes, 16 + SizeLightGrid(*grid, LightGridKind::Gi, 1).Cells() * 8 + light.Cells() * 8);
    // Three live textures (density, GI and light) show that the quality-0 GI texture was freed,
    // not kept.
    EXPECT_EQ(tc::LiveTextures(), 3u);
    ReleaseCachedGrid(*grid);
}

// Device buffers of n floats, filled with `value`.
float* DeviceFloats(size_t n, float value) {
    // The caller owns the returned buffer and must cudaFree it.
    std::vector<float> host(n, value);
    float* p = nullptr;
    EXPECT_EQ(cudaMalloc(&p, n * sizeof(float)), cudaSuccess);
    EXPECT_EQ(cudaMemcpy(p, host.data(), n * sizeof(float), cudaMemcpyHostToDevice), cudaSuccess);
    return p;
}

std::vector<float> HostFloats(const float* p, size_t n) {
    std::vector<float> host(n);
    EXPECT_EQ(cudaMemcpy(host.data(), p, n * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    return host;
}

// The layout is 5 x 3 x 4 = 60 cells, so every cell is either a boundary or a corner cell; a
// constant result checks that the edges are handled too.
TEST_F(LightGridTest, DiffusionKeepsAConstantFieldWhereNothingAbsorbs) {
    LightGridLayout l;
    l.nx = 5;
    l.ny = 3;
    l.nz = 4;
    const size_t n = static_cast<size_t>(l.Cells());
    float* src = DeviceFloats(n, 0.7f);
    // The -1 sentinel makes any cell the kernel leaves unwritten fail the check.
    float* dst = DeviceFloats(n, -1.0f);
    float* clear = DeviceFloats(n, 0.0f);
    float* dense = DeviceFloats(n, 2.0f);
    LaunchDiffuseKernel(src, dst, clear, l, 0.3f, 0.25f);
    for (float v : HostFloats(dst, n)) EXPECT_FLOAT_EQ(v, 0.7f);
    LaunchDiffuseKernel(src, dst, dense, l, 0.3f, 0.25f);
    // With density 2 the expected value is 0.25 * 0.7 + 0.75 * 0.7 * exp(-0.3 * 2) = 0.175 + 0.525
    // * 0.549 ≈ 0.463; the 0.25 share keeps the cell's own value.
    for (float v : HostFloats(dst, n)) EXPECT_FLOAT_EQ(v, 0.25f * 0.7f + 0.75f * 0.7f * std::exp(-0.6f));
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    for (float* p : {src, dst, clear, dense}) cudaFree(p);
}

// A 4 x 4 x 4 grid of 100 m voxels holding one dense corner, and its density as the
// kernels read it.
struct Blob {
    std::unique_ptr<CachedGrid> grid;

    // Voxels with i and j in {0, 1} and k in {2, 3} hold 1 + i + k, which ranges from 3 at (0, *,
    // 2) to 5 at (1, *, 3); every other voxel is empty.
    Blob() {
        std::vector<float> values(64, 0.0f);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 2; k < 4; ++k) values[(i * 4 + j) * 4 + k] = 1.0f + static_cast<float>(i + k);
        grid = External(4, 100.0, values);
    }
    ~Blob() { ReleaseCachedGrid(*grid); }

    float Density(float x, float y, float z) const {
        const GridDev& g = grid->grid;
        // Points outside the grid bounds count as empty, so rays leaving the blob add no depth.
        if (!(x >= g.boundsMin.x && x <= g.boundsMax.x && y >= g.boundsMin.y && y <= g.boundsMax.y &&
              z >= g.boundsMin.z && z <= g.boundsMax.z))
            return 0.0f;
        // The coordinates are (p - origin) / voxel with no +0.5 offset, and the result is scaled
        // by densityScale, matching the way the kernels look up density.
        return tex3D<float>(static_cast<cudaTextureObject_t>(g.texture), (x - g.origin.x) * g.invVoxel.x,
                            (y - g.origin.y) * g.invVoxel.y, (z - g.origin.z) * g.invVoxel.z) *
               g.densityScale;
    }

    // exp(-0.35 x optical depth) over six samples spaced by (k / 6)^1.5.
    double GiT(double px, double py, double pz, double dx, double dy, double dz, double length, double sigma) const {
        // Midpoint rule over segments that grow with distance; with length L the first sample ends
        // at L * (1/6)^1.5 ≈ 0.068 L and the last at L.
        double depth = 0.0, previous = 0.0;
        for (int k = 1; k <= 6; ++k) {
            const double t = length * std::pow(k / 6.0, 1.5);
            const double m = (previous + t) / 2.0;
            depth += (t - previous) * Density(static_cast<float>(px + dx * m), static_cast<float>(py + dy * m),
                                              static_cast<float>(pz + dz * m)) *
                     sigma;
            previous = t;
        }
        return std::exp(-0.35 * depth);
    }
};

// Cells of 80 x 100 x 66.7 m on a 5 x 4 x 6 layout span 400 m on each axis, the blob's full
// extent, but do not line up with its 100 m voxels.
LightGridLayout SmallLayout(const CachedGrid& g) {
    LightGridLayout l;
    l.nx = 5;
    l.ny = 4;
    l.nz = 6;
    l.origin = g.origin;
    l.cell = make_float3(80.0f, 100.0f, 400.0f / 6.0f);
    return l;
}

TEST_F(LightGridTest, GiKernelMatchesAHostReference) {
    Blob blob;
    const LightGridLayout l = SmallLayout(*blob.grid);
    float2* out = nullptr;
    ASSERT_EQ(cudaMalloc(&out, static_cast<size_t>(l.Cells()) * sizeof(float2)), cudaSuccess);
    // A reach of 300 m gives a 480 m ray straight up and 360 m for the slanted rays and the ground
    // ray.
    const float sigma = 0.004f, reach = 300.0f;
    LaunchGiKernel(blob.grid->grid, l, sigma, reach, out);
    std::vector<float2> cells(static_cast<size_t>(l.Cells()));
    ASSERT_EQ(cudaMemcpy(cells.data(), out, cells.size() * sizeof(float2), cudaMemcpyDeviceToHost), cudaSuccess);
    const double rad = 3.14159265358979 / 180.0;
    double lowestSky = 1.0;
    for (int k = 0; k < l.nz; ++k)
        for (int j = 0; j < l.ny; ++j)
            for (int i = 0; i < l.nx; ++i) {
                const double px = l.origin.x + (i + 0.5) * l.cell.x, py = l.origin.y + (j + 0.5) * l.cell.y;
                const double pz = l.origin.z + (k + 0.5) * l.cell.z;
                // The sky weights add up to 1 (0.3 + 4 x 0.1 + 4 x 0.075), so an unshaded cell
                // sees a sky of exactly 1.
                double sky = 0.3 * blob.GiT(px, py, pz, 0, 0, 1, 1.6 * reach, sigma);
                // Four rays at 50 degrees elevation on the axes, and four at 15 degrees turned 45
                // degrees between them.
                for (int a = 0; a < 4; ++a) {
                    const double az = 90.0 * a * rad, e = 50.0 * rad;
                    sky += 0.1 * blob.GiT(px, py, pz, std::cos(e) * std::cos(az), std::cos(e) * std::sin(az),
                                          std::sin(e), 1.2 * reach, sigma);
                    const double az2 = (45.0 + 90.0 * a) * rad, e2 = 15.0 * rad;
                    sky += 0.075 * blob.GiT(px, py, pz, std::cos(e2) * std::cos(az2), std::cos(e2) * std::sin(az2),
                                            std::sin(e2), 1.2 * reach, sigma);
                }
                // The ground ray runs from the cell centre down to the grid's lower bound, at
                // least one cell height (66.7 m) and at most 360 m; a centre 400 m up is capped at
                // 360 m.
                const double down = std::min(std::max(pz - blob.grid->grid.boundsMin.z, double{l.cell.z}), 1.2 * reach);
                const double ground = blob.GiT(px, py, pz, 0, 0, -1, down, sigma);
                // Output cells are stored x fastest: index (k * ny + j) * nx + i.
                const float2 got = cells[static_cast<size_t>((k * l.ny + j) * l.nx + i)];
                EXPECT_NEAR(got.x, sky, 2e-5) << i << " " << j << " " << k;
                EXPECT_NEAR(got.y, ground, 2e-5) << i << " " << j << " " << k;
                lowestSky = std::min(lowestSky, sky);
            }
    // Without this check, a kernel that returned 1 everywhere could pass if the reference also
    // missed the blob.
    EXPECT_LT(lowestSky, 0.9);  // the blob shades some cells
    cudaFree(out);
}

TEST_F(LightGridTest, SunKernelMatchesAHostReference) {
    Blob blob;
    const LightGridLayout l = SmallLayout(*blob.grid);
    const size_t n = static_cast<size_t>(l.Cells());
    // Both outputs are prefilled with -1 so that any cell the kernel skips shows up as a mismatch.
    float* t = DeviceFloats(n, -1.0f);
    float* d = DeviceFloats(n, -1.0f);
    // A unit vector: 0.36^2 + 0.48^2 + 0.8^2 = 1, so distances along the ray are in metres.
    const float3 sun = make_float3(0.36f, 0.48f, 0.8f);
    const float sigma = 0.005f, maxDist = 600.0f;
    LaunchSunTKernel(blob.grid->grid, l, sun, sigma, maxDist, t, d);
    const std::vector<float> ts = HostFloats(t, n), ds = HostFloats(d, n);
    double darkest = 1.0;
    for (int k = 0; k < l.nz; ++k)
        for (int j = 0; j < l.ny; ++j)
            for (int i = 0; i < l.nx; ++i) {
                const double px = l.origin.x + (i + 0.5) * l.cell.x, py = l.origin.y + (j + 0.5) * l.cell.y;
                const double pz = l.origin.z + (k + 0.5) * l.cell.z;
                double depth = 0.0, previous = 0.0;
                for (int s = 1; s <= 24; ++s) {
                    // Sample ends grow quadratically: step s ends at 600 * (s/24)^2, so the first
                    // ends about 1 m out and the last at 600 m.
                    const double ti = maxDist * (s / 24.0) * (s / 24.0), m = (previous + ti) / 2.0;
                    depth += blob.Density(static_cast<float>(px + sun.x * m), static_cast<float>(py + sun.y * m),
                                          static_cast<float>(pz + sun.z * m)) *
                             sigma * (ti - previous);
                    previous = ti;
                }
                const size_t c = static_cast<size_t>((k * l.ny + j) * l.nx + i);
                // Unlike the GI reference, sun transmittance is exp(-depth) with no 0.35 factor.
                EXPECT_NEAR(ts[c], std::exp(-depth), 2e-5) << i << " " << j << " " << k;
                // The second output holds the density at each cell centre, read with the same
                // lookup as the blob.
                EXPECT_FLOAT_EQ(ds[c], blob.Density(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)));
                darkest = std::min(darkest, std::exp(-depth));
            }
    // At least one cell must lie in deep shadow, which shows the blob is actually crossed by the
    // sun rays.
    EXPECT_LT(darkest, 0.5);
    cudaFree(t);
    cudaFree(d);
}

TEST_F(LightGridTest, LightGridFollowsItsKey) {
    const uint64_t key = 1234;
    const float3 sun = make_float3(0.6f, 0.0f, 0.8f);
    const float tiny = 0.001f * 0.017453292f;  // a thousandth of a degree of azimuth
    const float3 turned = make_float3(0.6f * std::cos(tiny), 0.6f * std::sin(tiny), 0.8f);
    const float3 degree = make_float3(0.6f * std::cos(0.017453292f), 0.6f * std::sin(0.017453292f), 0.8f);
    // The sun direction is quantised in the key: a thousandth of a degree maps to the same key,
    // while a full degree does not.
    EXPECT_EQ(CloudLightKey(key, sun, 1, 1.0f), CloudLightKey(key, turned, 1, 1.0f));
    EXPECT_NE(CloudLightKey(key, sun, 1, 1.0f), CloudLightKey(key, degree, 1, 1.0f));
    EXPECT_NE(CloudLightKey(key, sun, 1, 1.0f), CloudLightKey(key, sun, 2, 1.0f));
    EXPECT_NE(CloudLightKey(key, sun, 1, 1.0f), CloudLightKey(key, sun, 1, 1.5f));
    EXPECT_NE(CloudLightKey(key, sun, 1, 1.0f), CloudLightKey(key + 1, sun, 1, 1.0f));
    EXPECT_NE(GiGridKey(key, 0), GiGridKey(key, 1));

    // Through Begin: the tiny turn keeps the grid, the degree replaces it.
    GpuRenderer gpu;
    std::string error;
    FrameParams f = SmallFrame();
    f.sunDir = {sun.x, sun.y, sun.z};
    CloudLayer layer = TinyLayer(10.0f);
    layer.boxMax[2] = 100000.0f;
    ASSERT_TRUE(gpu.Begin({layer}, f, QuietSettings(), &error, nullptr)) << error;
    const uint64_t light = DeviceLayersOf(gpu)[0].lightGrid.texture;
    const int64_t bytes = owgpu::testcontrol::GridEntries()[0].bytes;
    // Counting launches shows whether the second Begin rebuilt anything.
    const uint64_t launches = tc::CallCount(Api::Launch);
    f.sunDir = {turned.x, turned.y, turned.z};
    ASSERT_TRUE(gpu.Begin({layer}, f, QuietSettings(), &error, nullptr)) << error;
    EXPECT_EQ(DeviceLayersOf(gpu)[0].lightGrid.texture, light);
    // An unchanged key reuses the cached light grid without any kernel launch.
    EXPECT_EQ(tc::CallCount(Api::Launch), launches);
    f.sunDir = {degree.x, degree.y, degree.z};
    ASSERT_TRUE(gpu.Begin({layer}, f, QuietSettings(), &error, nullptr)) << error;
    EXPECT_NE(DeviceLayersOf(gpu)[0].lightGrid.texture, light);
    EXPECT_EQ(DeviceLayersOf(gpu)[0].lightGrid.valid, 1);
    EXPECT_EQ(owgpu::testcontrol::GridEntries().size(), 1u);
    // The replacement grid has the same layout, so the entry's byte count is unchanged; it would
    // grow if the old grid were kept alongside.
    EXPECT_EQ(owgpu::testcontrol::GridEntries()[0].bytes, bytes);  // replaced, not added
    EXPECT_EQ(tc::LiveTextures(), 2u);  // density and light
}

// Direct uploads, each as its own render (so earlier renders' entries may go).
LayerTexture UploadMap(CloudLayer& layer, const std::vector<float>& map, int32_t width) {
    // mapData points at the caller's vector, so the vector must outlive the upload, and the cache
    // entries record that address.
    layer.params.useDensityMap = 1;
    layer.params.mapDims[0] = width;
    // The height is the integer quotient; 6 values at width 3 give a 3 x 2 map.
    layer.params.mapDims[1] = static_cast<int32_t>(map.size()) / width;
    layer.params.mapData = map.data();
    std::string error;
    // The lock stays held through the upload, and the render counter is bumped under it first.
    std::lock_guard<std::mutex> lock(GpuMutex());
    NextRenderCounter();
    const LayerTexture t = UploadDensityMap(layer, &error);
    EXPECT_EQ(error, "");
    return t;
}

TEST_F(LightGridTest, DensityMapCacheKeepsEightAndEvictsTheLeastRecentlyUsed) {
    // All ten maps hold the same values but sit at different addresses, so each of the first eight
    // becomes its own entry.
    std::vector<std::vector<float>> maps(10, std::vector<float>(6, 0.5f));
    CloudLayer layer = TinyLayer();
    std::vector<LayerTexture> first;
    for (int m = 0; m < 8; ++m) first.push_back(UploadMap(layer, maps[m], 3));
    EXPECT_EQ(tc::LiveTextures(), 8u);
    // Map 0 again: a hit, no upload, and now the most recent.
    const uint64_t arrays = tc::CallCount(Api::MallocArray);
    const LayerTexture again = UploadMap(layer, maps[0], 3);
    EXPECT_EQ(again.texture, first[0].texture);
    EXPECT_EQ(again.serial, first[0].serial);
    EXPECT_EQ(tc::CallCount(Api::MallocArray), arrays);
    // A ninth map evicts map 1, the least recently used.
    UploadMap(layer, maps[8], 3);
    const auto entries = owgpu::testcontrol::DensityMapEntries();
    ASSERT_EQ(entries.size(), 8u);
    // Map 1 is the least recently used because reusing map 0 made it the most recent.
    for (const auto& e : entries) EXPECT_NE(e.data, maps[1].data());
    EXPECT_EQ(tc::LiveTextures(), 8u);
    // New values at a known address upload again, under a new serial.
    maps[0][2] = 0.75f;
    const LayerTexture changed = UploadMap(layer, maps[0], 3);
    EXPECT_NE(changed.serial, first[0].serial);
    EXPECT_GT(tc::CallCount(Api::MallocArray), arrays);
    // A map one texel wide, or switched off, has no texture and no error.
    EXPECT_EQ(UploadMap(layer, maps[9], 1).texture, 0u);
    layer.params.useDensityMap = 0;
    std::string error;
    EXPECT_EQ(UploadDensityMap(layer, &error).texture, 0u);
    EXPECT_EQ(error, "");
}

TEST_F(LightGridTest, TexturesOfTheRenderInProgressAreNeverEvicted) {
    std::vector<std::vector<float>> maps(10, std::vector<float>(4, 1.0f));
    CloudLayer layer = TinyLayer();
    layer.params.useDensityMap = 1;
    layer.params.mapDims[0] = layer.params.mapDims[1] = 2;
    std::string error;
    // The counter is bumped once, so all ten uploads belong to the same render.
    std::lock_guard<std::mutex> lock(GpuMutex());
    NextRenderCounter();
    for (auto& map : maps) {
        layer.params.mapData = map.data();
        EXPECT_NE(UploadDensityMap(layer, &error).texture, 0u) << error;
    }
    EXPECT_EQ(tc::LiveTextures(), 10u);  // one render holds ten: the cache grows past eight
}

TEST_F(LightGridTest, ShapeFieldCacheKeepsFour) {
    // Each 2 x 2 x 2 field is uploaded in its own render, so older entries can be evicted.
    std::vector<std::vector<float>> fields(5, std::vector<float>(8, -1.0f));
    CloudLayer layer = TinyLayer();
    layer.params.useShape = 1;
    layer.params.shapeDims[0] = layer.params.shapeDims[1] = layer.params.shapeDims[2] = 2;
    std::vector<uint64_t> serials;
    for (auto& field : fields) {
        layer.params.shapeData = field.data();
        std::string error;
        std::lock_guard<std::mutex> lock(GpuMutex());
        NextRenderCounter();
        const LayerTexture t = UploadShapeField(layer, &error);
        EXPECT_NE(t.texture, 0u) << error;
        serials.push_back(t.serial);
    }
    EXPECT_EQ(owgpu::testcontrol::ShapeFieldEntries().size(), 4u);
    // Field 0 was evicted; field 1 is now the oldest entry in the cache.
    EXPECT_EQ(owgpu::testcontrol::ShapeFieldEntries()[0].data, fields[1].data());
    // Each new upload takes the next serial, starting from 1.
    EXPECT_EQ(serials, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    // The texture reads the field with clamped, unnormalised coordinates.
    fields[4][7] = 3.0f;  // the host copy changes; the texture keeps what was uploaded
    // Coordinates of 9 are clamped to the last texel, index 7, which still reads the uploaded -1,
    // not the new host value 3.
    EXPECT_FLOAT_EQ(tex3D<float>(static_cast<cudaTextureObject_t>(owgpu::testcontrol::ShapeFieldEntries()[3].texture),
                                 9.0f, 9.0f, 9.0f),
                    -1.0f);
}

}  // namespace
}  // namespace owgpu::test
