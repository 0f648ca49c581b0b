#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/grid_cache.h"
#include "engines/gpu/gpu_device.h"

#include <cmath>
#include <string>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

std::vector<LayerDev> DeviceLayers(GpuRenderContext& c) {
    std::vector<LayerDev> out(static_cast<size_t>(c.layerCount));
    if (!out.empty()) {
        EXPECT_EQ(cudaMemcpy(out.data(), c.layers, out.size() * sizeof(LayerDev), cudaMemcpyDeviceToHost), cudaSuccess);
    }
    return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

using BeginTest = GpuTest;

TEST_F(BeginTest, ImageSizeIsCheckedBeforeAnythingIsAllocated) {
    GpuRenderer gpu;
    std::string error;
    FrameParams frame = SmallFrame();
    const std::vector<CloudLayer> layers{TinyLayer()};
    const RenderSettings settings = QuietSettings();
    for (const auto& [w, h] : {std::pair{16385, 8}, std::pair{8, 16385}, std::pair{0, 8}, std::pair{8, -1}}) {
        frame.width = w;
        frame.height = h;
        EXPECT_FALSE(gpu.Begin(layers, frame, settings, &error, nullptr));
        EXPECT_EQ(error, "bad image size");
        EXPECT_EQ(tc::LiveAllocations() + tc::LiveArrays(), 0u);
    }
    // The largest image passes the check; then its 4 GiB accumulation does not fit.
    tc::SetDeviceMemory(size_t(256) << 20);
    frame.width = frame.height = 16384;
    EXPECT_FALSE(gpu.Begin({}, frame, settings, &error, nullptr));
    EXPECT_TRUE(StartsWith(error, "image buffers: ")) << error;
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_FALSE(gpu.FrameReady());
    frame.width = 16;
    frame.height = 16;
    EXPECT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
    EXPECT_TRUE(gpu.FrameReady());
}

TEST_F(BeginTest, NoDeviceIsReported) {
    tc::SetDeviceCount(0);
    GpuRenderer gpu;
    std::string error;
    EXPECT_FALSE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr));
    EXPECT_EQ(error, "no CUDA device");
    char name[8] = "x";
    EXPECT_FALSE(QueryGpuDevice(name, sizeof name));
    EXPECT_STREQ(name, "");
}

TEST_F(BeginTest, OnlyTheFirstSixteenLayersRender) {
    GpuRenderer gpu;
    std::string error;
    std::vector<CloudLayer> layers(20, TinyLayer());
    ASSERT_TRUE(gpu.Begin(layers, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    GpuRenderContext& c = *gpu.Context();
    EXPECT_EQ(c.layerCount, 16);
    EXPECT_EQ(c.view.layerCount, 16);
    const GpuStats stats = gpu.GetStats();
    // Equal layers share one grid.
    EXPECT_EQ(stats.gridsBaked, 1);
    EXPECT_EQ(stats.gridsReused, 15);
    EXPECT_EQ(owgpu::testcontrol::GridEntries().size(), 1u);
    EXPECT_EQ(stats.cachedGridBytes, owgpu::testcontrol::GridEntries()[0].bytes);
    EXPECT_STREQ(stats.deviceName, "Wildhold CPU device");
    for (const LayerDev& l : DeviceLayers(c)) {
        EXPECT_EQ(l.mainGrid.valid, 1);
        EXPECT_EQ(l.nearGrid.valid, 0);
        EXPECT_EQ(l.lightGrid.valid, 1);
        EXPECT_EQ(l.giGrid.valid, 0);  // gi is off
    }
}

// A deck wider than 2.4 near ranges gets a near grid around the snapped camera and a
// far grid over the whole box.
TEST_F(BeginTest, WideDeckGetsSnappedNearGridAndFarGrid) {
    RenderSettings settings = QuietSettings();
    settings.nearRange = 100.0f;  // raised to 500: Q = 500, snap step S = 250
    struct Case {
        float width;            // of the square box
        float camX, camY;       // camera position
        bool two;               // near and far grids
        float nearX0, nearX1;   // near box in x
        float nearY0, nearY1;
        float movedX;           // another camera x in the same snapping cell
    };
    const Case cases[] = {
        {1200.0f, 0.0f, 0.0f, false, 0, 0, 0, 0, 0},                 // exactly 2.4 Q: one grid
        {2000.0f, 130.0f, -70.0f, true, -250, 750, -500, 500, 370},  // snapped to (250, 0)
        {2000.0f, 990.0f, -990.0f, true, 0, 1000, -1000, 0, 880},    // held a near range inside the box
        {1201.0f, 20.0f, 0.0f, true, -500, 500, -500, 500, -120},    // x snaps to 0; y is narrower than 2 Q
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ResetAll();
        GpuRenderer gpu;
        FrameParams frame = SmallFrame();
        frame.camera[0] = c.camX;
        frame.camera[1] = c.camY;
        std::string error;
        ASSERT_TRUE(gpu.Begin({TinyLayer(c.width)}, frame, settings, &error, nullptr)) << error;
        const LayerDev l = DeviceLayers(*gpu.Context())[0];
        EXPECT_EQ(gpu.GetStats().gridsBaked, c.two ? 2 : 1);
        EXPECT_EQ(l.nearGrid.valid, c.two ? 1 : 0);
        EXPECT_FLOAT_EQ(l.mainGrid.boundsMin.x, -c.width / 2);
        EXPECT_FLOAT_EQ(l.mainGrid.boundsMax.y, c.width / 2);
        EXPECT_FLOAT_EQ(l.boundsMax.x, c.width / 2);
        if (!c.two) continue;
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.x, c.nearX0);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.x, c.nearX1);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.y, c.nearY0);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.y, c.nearY1);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.z, 0.0f);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.z, 1000.0f);
        EXPECT_FLOAT_EQ(l.nearGrid.fadeWidth, 75.0f);
        EXPECT_FLOAT_EQ(l.mainGrid.fadeWidth, 0.0f);
        const auto entries = owgpu::testcontrol::GridEntries();
        ASSERT_EQ(entries.size(), 2u);
        int64_t voxels = 0;
        for (const auto& e : entries) voxels += int64_t{e.dims[0]} * e.dims[1] * e.dims[2];
        EXPECT_EQ(gpu.GetStats().voxels, voxels);

        // A move within the snapping cell keeps both grids.
        frame.camera[0] = c.movedX;
        ASSERT_TRUE(gpu.Begin({TinyLayer(c.width)}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(gpu.GetStats().gridsBaked, 0);
        EXPECT_EQ(gpu.GetStats().gridsReused, 2);
    }
}

// Preview frames baked every 4 frames share grids; the passes shift by the wind.
TEST_F(BeginTest, BakeEveryKeepsGridsForThatManyFrames) {
    GpuRenderer gpu;
    RenderSettings settings = QuietSettings();
    settings.bakeEvery = 4;
    FrameParams frame = SmallFrame();
    frame.preview = 1;
    frame.frameTime = 1.0f / 24.0f;
    CloudLayer layer = TinyLayer();
    layer.params.windX = 12.0f;
    layer.params.windY = -6.0f;
    std::string error;
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        frame.timeSeconds = static_cast<float>(n) / 24.0f;
        layer.params.time = frame.timeSeconds;
        ASSERT_TRUE(gpu.Begin({layer}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(gpu.GetStats().gridsBaked, n == 0 || n == 4 ? 1 : 0);
        const float rest = layer.params.time - static_cast<float>(n / 4 * 4) / 24.0f;
        const LayerDev l = DeviceLayers(*gpu.Context())[0];
        EXPECT_NEAR(l.windOffset.x, rest * 12.0f, 1e-5f);
        EXPECT_NEAR(l.windOffset.y, rest * -6.0f, 1e-5f);
        EXPECT_EQ(l.windOffset.z, 0.0f);
        EXPECT_EQ(l.params.time, layer.params.time);  // the passes see the layer's own time
    }
    // A final render bakes the time it shows.
    frame.preview = 0;
    frame.timeSeconds = layer.params.time = 6.0f / 24.0f;
    ASSERT_TRUE(gpu.Begin({layer}, frame, settings, &error, nullptr)) << error;
    EXPECT_EQ(gpu.GetStats().gridsBaked, 1);
    EXPECT_EQ(DeviceLayers(*gpu.Context())[0].windOffset.x, 0.0f);
}

}  // namespace
}  // namespace owgpu::test
