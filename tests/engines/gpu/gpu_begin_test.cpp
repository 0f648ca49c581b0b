/*
 * Tests for `GpuRenderer::Begin` against a simulated device whose test controls (`tc::`,
 * `owgpu::testcontrol`) fake the device count and memory, count and fail chosen API calls, track
 * live allocations, arrays and textures, and expose the shared grid cache entries. Each test
 * builds a `FrameParams` and `RenderSettings` from the fixture's `SmallFrame`/`QuietSettings`,
 * calls `Begin`, then reads back the context, the view record, the per-layer device records or the
 * `GetStats` figures. The grid cache outlives any one renderer, so several tests run two renderers
 * against it to check which grids are shared, kept or evicted, and call `ResetAll` between cases
 * to start from an empty cache. Later tests fail each device call in turn to check what `Begin`
 * reports, what it drops and what it frees, and one runs `Begin` on two threads while a third
 * reads statistics.
 */
#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/grid_cache.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/light_grids.h"

#include "common/developer_folder_test_control.h"
#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/gpu/sh_irradiance.h"
#include "engines/lightning/lightning.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

// Copies the context's device array of `layerCount` layer records back to the host; with no layers
// nothing is copied, and a failed copy is recorded as a test failure while the default-constructed
// records are still returned.
std::vector<LayerDev> DeviceLayers(GpuRenderContext& c) {
    std::vector<LayerDev> out(static_cast<size_t>(c.layerCount));
    if (!out.empty()) {
        EXPECT_EQ(cudaMemcpy(out.data(), c.layers, out.size() * sizeof(LayerDev), cudaMemcpyDeviceToHost), cudaSuccess);
    }
    return out;
}

// `rfind` starting at position 0 can only match at the very start, so this is true exactly when
// `s` begins with `prefix`; an empty prefix always matches.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

using BeginTest = GpuTest;

TEST_F(BeginTest, ImageSizeIsCheckedBeforeAnythingIsAllocated) {
    GpuRenderer gpu;
    std::string error;
    FrameParams frame = SmallFrame();
    const std::vector<CloudLayer> layers{TinyLayer()};
    const RenderSettings settings = QuietSettings();
    // Each pair puts one side just outside what is accepted: one past 16384, zero, or negative.
    for (const auto& [w, h] : {std::pair{16385, 8}, std::pair{8, 16385}, std::pair{0, 8}, std::pair{8, -1}}) {
        frame.width = w;
        frame.height = h;
        EXPECT_FALSE(gpu.Begin(layers, frame, settings, &error, nullptr));
        EXPECT_EQ(error, "bad image size");
        // Nothing may be live after a rejected size, so the size check runs before any device
        // allocation.
        EXPECT_EQ(tc::LiveAllocations() + tc::LiveArrays(), 0u);
    }
    // The largest image passes the check; then its 4 GiB accumulation does not fit.
    tc::SetDeviceMemory(size_t(256) << 20);
    frame.width = frame.height = 16384;
    // No layers are passed, so the failure can only come from the image buffers, and the error
    // text starts with that stage's name.
    EXPECT_FALSE(gpu.Begin({}, frame, settings, &error, nullptr));
    EXPECT_TRUE(StartsWith(error, "image buffers: ")) << error;
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    // A failed `Begin` leaves the renderer without a frame to render.
    EXPECT_FALSE(gpu.FrameReady());
    // The same renderer, still limited to 256 MiB, then succeeds with a 16 x 16 frame, so the
    // failed attempt left nothing in the way.
    frame.width = 16;
    frame.height = 16;
    EXPECT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
    EXPECT_TRUE(gpu.FrameReady());
}

TEST_F(BeginTest, DeviceIsProbedOnce) {
    tc::SetDeviceName("A device with a long name");
    char name[8] = "";
    // The name is cut to fit the buffer: seven characters and the terminator in 8 bytes.
    EXPECT_TRUE(QueryGpuDevice(name, sizeof name));
    EXPECT_STREQ(name, "A devic");
    // By the time the probe returns, the device stack size limit reads 8192.
    EXPECT_EQ(tc::Limit(cudaLimitStackSize), 8192u);
    GpuRenderer gpu;
    std::string error;
    ASSERT_TRUE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    ASSERT_TRUE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    // One device count query serves the probe and both `Begin` calls.
    EXPECT_EQ(tc::CallCount(Api::GetDeviceCount), 1u);
    // The statistics keep the full name, unlike the truncated copy from `QueryGpuDevice`.
    EXPECT_STREQ(gpu.GetStats().deviceName, "A device with a long name");
    // `Begin` alone takes no samples.
    EXPECT_EQ(gpu.SampleCount(), 0);
}

TEST_F(BeginTest, NoDeviceIsReported) {
    tc::SetDeviceCount(0);
    GpuRenderer gpu;
    std::string error;
    EXPECT_FALSE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr));
    // With zero devices, `Begin` fails before anything else with this exact text.
    EXPECT_EQ(error, "no CUDA device");
    char name[8] = "x";
    EXPECT_FALSE(QueryGpuDevice(name, sizeof name));
    // A failed query also empties the caller's buffer, which held "x" before.
    EXPECT_STREQ(name, "");
}

TEST_F(BeginTest, OnlyTheFirstSixteenLayersRender) {
    GpuRenderer gpu;
    std::string error;
    // Twenty identical layers, four more than the renderer takes.
    std::vector<CloudLayer> layers(20, TinyLayer());
    ASSERT_TRUE(gpu.Begin(layers, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    GpuRenderContext& c = *gpu.Context();
    // The cap of 16 applies both to the context's layer array and to the count in the view record
    // the kernels read.
    EXPECT_EQ(c.layerCount, 16);
    EXPECT_EQ(c.view.layerCount, 16);
    const GpuStats stats = gpu.GetStats();
    // Equal layers share one grid.
    EXPECT_EQ(stats.gridsBaked, 1);
    EXPECT_EQ(stats.gridsReused, 15);
    // A single cache entry backs all sixteen layers, and the cached byte total is exactly that
    // entry's size.
    EXPECT_EQ(owgpu::testcontrol::GridEntries().size(), 1u);
    EXPECT_EQ(stats.cachedGridBytes, owgpu::testcontrol::GridEntries()[0].bytes);
    EXPECT_STREQ(stats.deviceName, "Wildhold CPU device");
    // A tiny deck is too narrow for a near grid, so every layer has only its main grid and its
    // cloud light grid.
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
        // Each case starts from an empty cache, so `gridsBaked` counts only this case's grids.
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
        // The main grid always spans the whole box, whether or not a near grid exists.
        EXPECT_FLOAT_EQ(l.mainGrid.boundsMin.x, -c.width / 2);
        EXPECT_FLOAT_EQ(l.mainGrid.boundsMax.y, c.width / 2);
        EXPECT_FLOAT_EQ(l.boundsMax.x, c.width / 2);
        if (!c.two) continue;
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.x, c.nearX0);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.x, c.nearX1);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.y, c.nearY0);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.y, c.nearY1);
        // The near box keeps the deck's full height rather than being cut vertically.
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMin.z, 0.0f);
        EXPECT_FLOAT_EQ(l.nearGrid.boundsMax.z, 1000.0f);
        // Only the near grid fades at its edge; the far grid does not.
        EXPECT_FLOAT_EQ(l.nearGrid.fadeWidth, 75.0f);
        EXPECT_FLOAT_EQ(l.mainGrid.fadeWidth, 0.0f);
        const auto entries = owgpu::testcontrol::GridEntries();
        ASSERT_EQ(entries.size(), 2u);
        int64_t voxels = 0;
        // The voxel statistic is the sum over both cache entries of the product of their
        // dimensions, summed in 64 bits.
        for (const auto& e : entries) voxels += int64_t{e.dims[0]} * e.dims[1] * e.dims[2];
        EXPECT_EQ(gpu.GetStats().voxels, voxels);

        // A move within the snapping cell keeps both grids.
        frame.camera[0] = c.movedX;
        // The same renderer begins again with the camera moved within the snapping cell, so the
        // near box is unchanged and both grids come from the cache.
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
    // Frames 0 to 5 at 24 per second; with `bakeEvery` 4, grids are baked at frames 0 and 4 and
    // reused in between.
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        frame.timeSeconds = static_cast<float>(n) / 24.0f;
        layer.params.time = frame.timeSeconds;
        ASSERT_TRUE(gpu.Begin({layer}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(gpu.GetStats().gridsBaked, n == 0 || n == 4 ? 1 : 0);
        // `rest` is the time since the last bake: n / 4 * 4 is the frame of that bake. For n = 5
        // that is 5/24 - 4/24 = 1/24 s, so the offset is (0.5, -0.25, 0).
        const float rest = layer.params.time - static_cast<float>(n / 4 * 4) / 24.0f;
        const LayerDev l = DeviceLayers(*gpu.Context())[0];
        EXPECT_NEAR(l.windOffset.x, rest * 12.0f, 1e-5f);
        EXPECT_NEAR(l.windOffset.y, rest * -6.0f, 1e-5f);
        EXPECT_EQ(l.windOffset.z, 0.0f);
        EXPECT_EQ(l.params.time, layer.params.time);  // the passes see the layer's own time
    }
    // A final render bakes the time it shows.
    frame.preview = 0;
    // A final frame at frame 6 would fall inside the preview cadence, yet it bakes its own time,
    // so no wind offset is left.
    frame.timeSeconds = layer.params.time = 6.0f / 24.0f;
    ASSERT_TRUE(gpu.Begin({layer}, frame, settings, &error, nullptr)) << error;
    EXPECT_EQ(gpu.GetStats().gridsBaked, 1);
    EXPECT_EQ(DeviceLayers(*gpu.Context())[0].windOffset.x, 0.0f);
}

// Reads the 12-float camera array as four rows: origin, right, up and forward, in that order, plus
// the field of view.
Camera CameraFromRowsForTest(const FrameParams& f) {
    Camera c;
    c.origin = {f.camera[0], f.camera[1], f.camera[2]};
    c.right = {f.camera[3], f.camera[4], f.camera[5]};
    c.up = {f.camera[6], f.camera[7], f.camera[8]};
    c.forward = {f.camera[9], f.camera[10], f.camera[11]};
    c.fov = f.fov;
    return c;
}

// Sums the bytes of every cache entry, whichever renderer's frame uses them.
int64_t CachedGridBytesForTest() {
    int64_t total = 0;
    for (const auto& e : owgpu::testcontrol::GridEntries()) total += e.bytes;
    return total;
}

// The view record of a Begin without layers.
ViewDev ViewOf(const FrameParams& frame, const RenderSettings& settings) {
    // A fresh renderer each call; a failed `Begin` is recorded, and the view is returned
    // regardless.
    GpuRenderer gpu;
    std::string error;
    EXPECT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
    return gpu.Context()->view;
}

TEST_F(BeginTest, ViewRecordClampsTheSettings) {
    struct Case {
        const char* name;
        std::function<void(RenderSettings&, FrameParams&)> change;
        std::function<void(const ViewDev&)> check;
    };
    // Each case changes the quiet defaults, checks the clamped view, and then the loop checks that
    // the finish constants match for that case too.
    const Case cases[] = {
        {"defaults",
         [](RenderSettings&, FrameParams&) {},
         [](const ViewDev& v) {
             EXPECT_EQ(v.regionX0, 0);
             // The region defaults to the whole 8 x 4 image.
             EXPECT_EQ(v.regionX1, 8);
             EXPECT_EQ(v.regionY1, 4);
             EXPECT_FLOAT_EQ(v.tanHalfFov, std::tan(0.45f));
             // The aspect is height over width: 4 / 8 = 0.5.
             EXPECT_FLOAT_EQ(v.aspect, 0.5f);
             // The tangent width 2 tan(0.45) spread over 8 columns gives the angle of one pixel.
             EXPECT_FLOAT_EQ(v.pixelAngle, 2.0f * std::tan(0.45f) / 8.0f);
             EXPECT_FLOAT_EQ(v.halfOrthoWidth, 500.0f);
             // The haze distance is stored as its reciprocal.
             EXPECT_FLOAT_EQ(v.hazeInvDist, 1.0f / 60000.0f);
             EXPECT_FLOAT_EQ(v.hazeAmount, 0.6f);
             EXPECT_EQ(v.maxSteps, 700);
             // A final frame with no override variables gets all three mask bits.
             EXPECT_EQ(v.exactMask, 7);
             EXPECT_EQ(v.seed, 0x9E3779B9u);
             EXPECT_FLOAT_EQ(v.glowRadius, 1500.0f);
             EXPECT_EQ(v.snowLineInvFade, 0.0f);  // snow line off
             EXPECT_FLOAT_EQ(v.camera.forward.y, -1.0f);
             EXPECT_FLOAT_EQ(v.camera.origin.z, 500.0f);
         }},
        {"floors",
         [](RenderSettings& s, FrameParams&) {
             s.stepQuality = 0.05f;
             s.pixelStep = -1.0f;
             s.lightReach = 0.0f;
             s.maxSteps = 10;
             s.densityMul = -2.0f;
             s.ltGlow = 0.01f;
             s.ltHalo = -1.0f;
             s.snowSize = 0.0f;
             s.puddleSize = -5.0f;
             s.snowShelterDist = 0.0f;
         },
         [](const ViewDev& v) {
             // Settings below their floors are raised to them: quality, pixel step and light reach
             // to 0.1, steps to 32, and density and halo to 0.
             EXPECT_FLOAT_EQ(v.stepQuality, 0.1f);
             EXPECT_FLOAT_EQ(v.pixelStep, 0.1f);
             EXPECT_FLOAT_EQ(v.lightReach, 0.1f);
             EXPECT_EQ(v.maxSteps, 32);
             EXPECT_EQ(v.densityMul, 0.0f);
             // A near-zero glow gives a glow radius floored at 50, against 1500 by default.
             EXPECT_FLOAT_EQ(v.glowRadius, 50.0f);
             EXPECT_EQ(v.halo, 0.0f);
             // Sizes of zero or less are floored at 0.01, so their reciprocals are 100; the
             // shelter distance is floored at the same 0.01.
             EXPECT_FLOAT_EQ(v.snowInvSize, 100.0f);
             EXPECT_FLOAT_EQ(v.puddleInvSize, 100.0f);
             EXPECT_FLOAT_EQ(v.snowShelterDist, 0.01f);
         }},
        {"haze off and clamped",
         [](RenderSettings& s, FrameParams&) {
             s.hazeDistance = 1.0f;
             s.hazeAmount = 3.0f;
         },
         [](const ViewDev& v) {
             // A haze distance this short turns haze off, and then the amount is zeroed rather
             // than clamped to 1, as it is in the next case.
             EXPECT_EQ(v.hazeInvDist, 0.0f);
             EXPECT_EQ(v.hazeAmount, 0.0f);
         }},
        {"haze amount clamped",
         [](RenderSettings& s, FrameParams&) { s.hazeAmount = 3.0f; },
         [](const ViewDev& v) { EXPECT_EQ(v.hazeAmount, 1.0f); }},
        {"negative haze amount",
         [](RenderSettings& s, FrameParams&) { s.hazeAmount = -0.5f; },
         [](const ViewDev& v) { EXPECT_EQ(v.hazeAmount, 0.0f); }},
        {"empty region is the whole image",
         [](RenderSettings&, FrameParams& f) { f.region = {3, 1, 3, 4}; },
         [](const ViewDev& v) {
             // A region with no width, x from 3 to 3, falls back to the whole image.
             EXPECT_EQ(v.regionX0, 0);
             EXPECT_EQ(v.regionX1, 8);
         }},
        {"region clipped to the image",
         [](RenderSettings&, FrameParams& f) { f.region = {-2, 1, 20, 3}; },
         [](const ViewDev& v) {
             // A region is clipped to the 8 x 4 image: -2 to 0 and 20 to 8, while rows 1 to 3 fit
             // and stay.
             EXPECT_EQ(v.regionX0, 0);
             EXPECT_EQ(v.regionY0, 1);
             EXPECT_EQ(v.regionX1, 8);
             EXPECT_EQ(v.regionY1, 3);
         }},
        {"preview",
         [](RenderSettings&, FrameParams& f) { f.preview = 1; },
         [](const ViewDev& v) { EXPECT_EQ(v.exactMask, 0); }},
        {"sun without length",
         [](RenderSettings&, FrameParams& f) { f.sunDir = {0.0f, 0.0f, 0.0f}; },
         [](const ViewDev& v) {
             // A zero-length sun direction is replaced by a fixed fallback direction.
             EXPECT_FLOAT_EQ(v.sunDir.x, 0.3f);
             EXPECT_FLOAT_EQ(v.sunDir.z, 0.9f);
         }},
        {"snow slopes",
         [](RenderSettings& s, FrameParams&) {
             s.snowMaxSlope = 80.0f;
             s.snowSoft = 40.0f;  // steep end past 90 degrees
             s.snowLine = 12.0f;
             s.snowLineFade = 0.0f;
         },
         [](const ViewDev& v) {
             // With a maximum slope of 80 and softness of 40, the flat end is 80 - 20 = 60 degrees
             // and the steep end 100, which is capped at 90 degrees, cosine 0.
             EXPECT_NEAR(v.snowCosFlat, std::cos(60.0f * 0.017453292f), 1e-6f);
             EXPECT_NEAR(v.snowCosSteep, 0.0f, 1e-6f);
             // A zero snow-line fade is floored at 0.01, so its reciprocal is 100.
             EXPECT_FLOAT_EQ(v.snowLineInvFade, 100.0f);
         }},
        {"snow slopes that meet",
         [](RenderSettings& s, FrameParams&) {
             s.snowMaxSlope = 30.0f;
             s.snowSoft = 0.0f;
         },
         [](const ViewDev& v) { EXPECT_FLOAT_EQ(v.snowCosSteep, v.snowCosFlat - 0.001f); }},
        {"material editor has no weather",
         [](RenderSettings& s, FrameParams& f) {
             s.snowOn = 1;
             s.wetOn = 1;
             f.materialEditor = 1;
         },
         [](const ViewDev& v) {
             // The material editor switches snow and wetness off, whatever the settings ask for.
             EXPECT_EQ(v.snowOn, 0);
             EXPECT_EQ(v.wetOn, 0);
             EXPECT_EQ(v.noWeather, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = QuietSettings();
        FrameParams f = SmallFrame();
        c.change(s, f);
        const ViewDev v = ViewOf(f, s);
        c.check(v);
        // The view carries the finish constants Begin built.
        owfinish::FinishConst expected;
        // The expected constants are built from the view's own sun, after any fallback, so the
        // fallback case compares like with like; `memcmp` compares the whole struct byte for byte.
        owfinish::BuildFinishParams(&expected, s, {v.sunDir.x, v.sunDir.y, v.sunDir.z},
                                    {f.background[0], f.background[1], f.background[2]});
        EXPECT_EQ(std::memcmp(&v.finish, &expected, sizeof expected), 0);
    }
}

TEST_F(BeginTest, SunAndSkyLightFollowTheSettings) {
    RenderSettings s = QuietSettings();
    s.sunIntensity = 2.0f;
    s.sunWarmth = 0.5f;
    s.giStrength = 0.5f;
    s.groundBounce = 0.25f;
    FrameParams f = SmallFrame();
    f.sunDir = {0.0f, 0.6f, 0.8f};
    const ViewDev v = ViewOf(f, s);
    owfinish::Float3 zenith, horizon, ground, factor;
    // The expected values use the same elevation and tint helpers that `Begin` uses.
    owfinish::SunSkyByElevation(s, {0.0f, 0.6f, 0.8f}, &zenith, &horizon, &ground, &factor);
    const owfinish::Float3 tint = owfinish::SunWarmthTint(0.5f, owfinish::MakeFloat3(s.sunTint), 2.0f);
    EXPECT_FLOAT_EQ(v.sunColour.y, tint.y * factor.y);
    // Sky ambient is the mean of horizon and zenith, times 0.3, times `giStrength` 0.5.
    EXPECT_FLOAT_EQ(v.skyAmbient.z, (horizon.z * 0.5f + zenith.z * 0.5f) * 0.3f * 0.5f);
    // Ground ambient: sun height 0.8 gives 0.8 x 0.85 + 0.15 = 0.83, times intensity 2 and bounce
    // 0.25, which is 0.415 of the ground colour.
    EXPECT_FLOAT_EQ(v.groundAmbient.x, (0.8f * 0.85f + 0.15f) * 2.0f * 0.25f * s.ground[0]);
    EXPECT_FLOAT_EQ(v.hazeColour.y, horizon.y);
    // Mesh ambient weights horizon 0.45 and zenith 0.55, then scales by `giStrength` and 0.4.
    EXPECT_FLOAT_EQ(v.meshAmbient.z, (horizon.z * 0.45f + zenith.z * 0.55f) * 0.5f * 0.4f);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value leaves the variable as it was; the destructor unsets it either way, so a value
    // set before the scope is lost. Only the pointer is kept, so the name must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value != nullptr) ::setenv(name, value, 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }

private:
    const char* name_;
};

TEST_F(BeginTest, ExactMaskVariables) {
    struct Case {
        bool preview;
        const char* off;
        const char* mask;
        int32_t expected;
    };
    const Case cases[] = {
        {false, nullptr, nullptr, 7}, {true, nullptr, nullptr, 0}, {false, "1", nullptr, 0},
        {false, nullptr, "3", 3},     {true, nullptr, "3", 0},     {false, "", "3", 0},
        {false, nullptr, "x", 0},
    };
    for (const Case& c : cases) {
        // Both variables are unset again at the end of each pass, so no case sees an earlier
        // case's settings.
        ScopedEnv off("OLK_EXACT_OFF", c.off);
        ScopedEnv mask("OLK_EXACT_MASK", c.mask);
        FrameParams f = SmallFrame();
        f.preview = c.preview ? 1 : 0;
        EXPECT_EQ(ViewOf(f, QuietSettings()).exactMask, c.expected)
            << c.preview << " " << (c.off ? c.off : "-") << " " << (c.mask ? c.mask : "-");
    }
}

TEST_F(BeginTest, SkyDebugLineOnlyWithTheDeveloperFolder) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "wh_gpu_sky_debug";
    // Starts with no folder on disk, so the first `Begin` finds nothing to write into.
    std::filesystem::remove_all(dir);
    ScopedEnv debug("OLK_DEBUG_SKY", "1");
    wh::testcontrol::SetDeveloperFolder(dir.string());
    FrameParams f = SmallFrame();
    f.sunDir = {0.0f, 0.0f, 2.0f};
    (void)ViewOf(f, QuietSettings());  // no folder: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir / "sky_debug.txt"));
    // The folder is created and then set again before the second `Begin`.
    std::filesystem::create_directories(dir);
    wh::testcontrol::SetDeveloperFolder(dir.string());
    const ViewDev v = ViewOf(f, QuietSettings());
    std::ifstream in(dir / "sky_debug.txt");
    std::stringstream text;
    text << in.rdbuf();
    char expected[256];
    // The sun (0, 0, 2) is written normalised to (0, 0, 1), and the 0.600 is the default haze
    // amount; the colours come from the view that wrote the line.
    std::snprintf(expected, sizeof expected,
                  "sunW 0.000 0.000 1.000 skyAuto 1 haze %.4f %.4f %.4f skyAmb %.4f sunCol %.4f amt 0.600\n",
                  static_cast<double>(v.hazeColour.x), static_cast<double>(v.hazeColour.y),
                  static_cast<double>(v.hazeColour.z), static_cast<double>(v.skyAmbient.z),
                  static_cast<double>(v.sunColour.x));
    EXPECT_EQ(text.str(), expected);
    // Clears the developer folder and removes the directory so later tests write no debug file.
    wh::testcontrol::SetDeveloperFolder("");
    std::filesystem::remove_all(dir);
}

// A 4 x 2 environment with a 2 x 1 second level and no third, distinct harmonics.
std::shared_ptr<EnvImage> TestEnv(int32_t sunFound, uint64_t generation) {
    auto env = MakeEnvImage();
    env->width0 = 4;
    env->height0 = 2;
    env->width1 = 2;
    env->height1 = 1;
    // Level 0 holds 4 x 2 texels of three channels, 24 floats; level 1 holds 2 x 1 x 3, 6 floats.
    for (int i = 0; i < 24; ++i) env->level0.push_back(0.1f * static_cast<float>(i));
    env->level1 = {1, 2, 3, 4, 5, 6};
    // 27 coefficients, nine per channel; one set rises and the other falls, so a comparison shows
    // which set was taken.
    for (int i = 0; i < 27; ++i) {
        env->shFull[i] = 0.5f + 0.01f * static_cast<float>(i);
        env->shNoSun[i] = 0.25f - 0.005f * static_cast<float>(i);
    }
    env->sunColour[0] = 3.0f;
    env->sunColour[1] = 2.0f;
    env->sunColour[2] = 1.0f;
    env->sunFound = sunFound;
    env->generation = generation;
    return env;
}

TEST_F(BeginTest, EnvironmentLightsTheSkyAndMaySetTheSun) {
    const RenderSettings settings = QuietSettings();
    const ViewDev plain = ViewOf(SmallFrame(), settings);
    struct Case {
        int32_t envSun;
        int32_t sunFound;
        float sunRed;       // expected red of the sun colour
        bool harmonicsNoSun;
    };
    const Case cases[] = {
        {0, 1, plain.sunColour.x, false}, {1, 1, 3.0f * 2.0f, true}, {1, 0, 0.0f, false}, {2, 1, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.envSun * 10 + c.sunFound);
        const auto env = TestEnv(c.sunFound, 7);
        FrameParams f = SmallFrame();
        f.envImage = env.get();
        f.envSun = c.envSun;
        f.envMul = 2.0f;
        f.envRotation = 0.5f;
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(gpu.Begin({}, f, settings, &error, nullptr)) << error;
        const GpuRenderContext& ctx = *gpu.Context();
        const owfinish::FinishEnv& e = ctx.view.finish.env;
        EXPECT_EQ(e.present, 1);
        EXPECT_EQ(e.width[0], 4);
        EXPECT_EQ(e.height[1], 1);
        // The finish constants point at the context's device copy of level 0.
        EXPECT_EQ(e.level[0], ctx.envLevels[0]);
        EXPECT_EQ(e.level[2], nullptr);  // absent level
        EXPECT_FLOAT_EQ(e.rotSin, std::sin(0.5f));
        EXPECT_EQ(e.mul, 2.0f);
        EXPECT_EQ(std::memcmp(e.sh, c.harmonicsNoSun ? env->shNoSun : env->shFull, sizeof e.sh), 0);
        EXPECT_FLOAT_EQ(ctx.view.sunColour.x, c.sunRed);
        const float3 up = EvalShIrradiance(e, make_float3(0, 0, 1));
        const float3 down = EvalShIrradiance(e, make_float3(0, 0, -1));
        // Sky ambient comes from the harmonics looking straight up, and ground ambient from
        // looking straight down, each scaled by 0.75 and its own setting.
        EXPECT_FLOAT_EQ(ctx.view.skyAmbient.y, up.y * 0.75f * settings.giStrength);
        EXPECT_FLOAT_EQ(ctx.view.groundAmbient.z, down.z * 0.75f * settings.groundBounce);
        std::vector<float> level(24);
        // Reads the uploaded level back to check that the texels arrived unchanged.
        ASSERT_EQ(cudaMemcpy(level.data(), e.level[0], 24 * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
        EXPECT_EQ(level, env->level0);
    }
}

TEST_F(BeginTest, EnvironmentUploadsOnlyForANewImage) {
    GpuRenderer gpu;
    std::string error;
    FrameParams f = SmallFrame();
    // Counts the device copies that one `Begin` makes for the given image.
    const auto memcpys = [&](const EnvImage& env) {
        f.envImage = &env;
        const uint64_t before = tc::CallCount(Api::Memcpy);
        EXPECT_TRUE(gpu.Begin({}, f, QuietSettings(), &error, nullptr)) << error;
        return tc::CallCount(Api::Memcpy) - before;
    };
    const auto published = TestEnv(1, 7);
    EXPECT_EQ(memcpys(*published), 2u);  // two levels hold texels
    // The same image with the same nonzero generation is not sent again.
    EXPECT_EQ(memcpys(*published), 0u);
    // An image that was never published has generation 0: sent every time, never
    // taken for the empty context's "none".
    const auto unpublished = TestEnv(1, 0);
    EXPECT_EQ(memcpys(*unpublished), 2u);
    // After a re-send, the finish constants point at the context's new level 0.
    EXPECT_EQ(gpu.Context()->finish.env.level[0], gpu.Context()->envLevels[0]);
    EXPECT_NE(gpu.Context()->envLevels[0], nullptr);
    EXPECT_EQ(memcpys(*unpublished), 2u);

    // A failed upload lights the frame with the procedural sky, without an error,
    // and the next frame sends the image again.
    const ViewDev plain = ViewOf(SmallFrame(), QuietSettings());
    tc::FailCall(Api::Memcpy, 2, cudaErrorMemoryAllocation);
    f.envImage = published.get();
    // A failed copy is not a failed frame, and no error text is left behind.
    ASSERT_TRUE(gpu.Begin({}, f, QuietSettings(), &error, nullptr));
    EXPECT_EQ(error, "");
    EXPECT_EQ(gpu.Context()->finish.env.present, 0);
    // The generation is cleared, so the same published image counts as new on the next `Begin`.
    EXPECT_EQ(gpu.Context()->envGeneration, 0u);
    EXPECT_EQ(gpu.Context()->view.sunColour.x, plain.sunColour.x);
    EXPECT_EQ(gpu.Context()->view.skyAmbient.z, plain.skyAmbient.z);
    // The next `Begin` sends both levels again, and the image is present once more.
    EXPECT_EQ(memcpys(*published), 2u);
    EXPECT_EQ(gpu.Context()->finish.env.present, 1);
}

TEST_F(BeginTest, ShIrradianceTurnsWithTheEnvironment) {
    owfinish::FinishEnv env{};
    env.mul = 2.0f;
    env.rotCos = 0.0f;  // a quarter turn
    env.rotSin = 1.0f;
    env.sh[0] = 1.0f;       // constant red
    // Coefficients are laid out as coefficient index x 3 + channel.
    env.sh[3 * 3 + 1] = 1.0f;  // green along x'
    env.sh[1 * 3 + 2] = 1.0f;  // blue along y'
    // x' = y and y' = -x: looking along +y sees x' = 1, along +x sees y' = -1.
    const float3 alongY = EvalShIrradiance(env, make_float3(0, 1, 0));
    // 0.282095 is the constant band's factor and 0.488603 the linear bands'; both are scaled by
    // `mul` 2.
    EXPECT_FLOAT_EQ(alongY.x, 0.282095f * 2.0f);
    EXPECT_FLOAT_EQ(alongY.y, 0.488603f * 2.0f);
    EXPECT_FLOAT_EQ(alongY.z, 0.0f);
    const float3 alongX = EvalShIrradiance(env, make_float3(1, 0, 0));
    // Along +x, x' = 0, so green has nothing; blue sees y' = -1, a negative sum.
    EXPECT_FLOAT_EQ(alongX.y, 0.0f);
    EXPECT_FLOAT_EQ(alongX.z, 0.0f);  // negative sums clamp at 0
    env.sh[6 * 3] = 1.0f;           // red gains 0.315392 (3 z^2 - 1)
    // At +z, 3 z^2 - 1 = 2, so red is (0.282095 + 0.315392 x 2) x 2.
    EXPECT_FLOAT_EQ(EvalShIrradiance(env, make_float3(0, 0, 1)).x, (0.282095f + 0.315392f * 2.0f) * 2.0f);
}

// Copies `count` device float4s back to the host.
std::vector<float4> DeviceFloat4s(const float4* p, int32_t count) {
    std::vector<float4> out(static_cast<size_t>(count));
    if (count > 0) {
        EXPECT_EQ(cudaMemcpy(out.data(), p, out.size() * sizeof(float4), cudaMemcpyDeviceToHost), cudaSuccess);
    }
    return out;
}

TEST_F(BeginTest, FrameBoltsTravelAsTwoFloat4sAndAreCapped) {
    GpuRenderer gpu;
    std::string error;
    std::vector<BoltSegment> bolts(5000);
    // Segment i has a.x = i, b.y = i and radius i + 0.5, so each float4 read back shows which
    // segment it came from.
    for (size_t i = 0; i < bolts.size(); ++i) {
        const float k = static_cast<float>(i);
        bolts[i].a = {k, 1.0f, 2.0f};
        bolts[i].b = {3.0f, k, 4.0f};
        bolts[i].radius = 0.5f + k;
        bolts[i].brightness = 7.0f;
    }
    std::vector<FlashLight> flashes(200);
    for (size_t i = 0; i < flashes.size(); ++i) flashes[i] = {{1.0f, 2.0f, static_cast<float>(i)}, 9.0f};
    FrameParams f = SmallFrame();
    f.boltSegments = bolts.data();
    f.boltSegmentCount = 2;
    f.flashLights = flashes.data();
    f.flashLightCount = 1;
    f.flashColour = {0.1f, 0.2f, 0.3f};
    ASSERT_TRUE(gpu.Begin({}, f, QuietSettings(), &error, nullptr)) << error;
    const ViewDev& v = gpu.Context()->view;
    ASSERT_EQ(v.boltCount, 2);
    ASSERT_EQ(v.flashCount, 1);
    EXPECT_EQ(gpu.GetStats().boltSegments, 2);
    EXPECT_FLOAT_EQ(v.flashColour.z, 0.3f);
    // Each segment takes two float4s, (a, radius) then (b, brightness), so segment 1 sits at
    // indices 2 and 3.
    const std::vector<float4> segs = DeviceFloat4s(v.bolts, 4);
    EXPECT_EQ(segs[2].x, 1.0f);  // a of segment 1
    EXPECT_EQ(segs[2].w, 1.5f);  // its radius
    EXPECT_EQ(segs[3].y, 1.0f);  // b
    EXPECT_EQ(segs[3].w, 7.0f);  // its brightness
    // A flash light travels as one float4 whose w is its intensity.
    EXPECT_EQ(DeviceFloat4s(v.flashes, 1)[0].w, 9.0f);

    f.boltSegmentCount = 5000;
    f.flashLightCount = 200;
    ASSERT_TRUE(gpu.Begin({}, f, QuietSettings(), &error, nullptr)) << error;
    // 5000 segments are capped at 4096 and 200 flashes at 128.
    EXPECT_EQ(gpu.Context()->view.boltCount, 4096);
    EXPECT_EQ(gpu.Context()->view.flashCount, 128);
}

// A dense block in a z-fastest external grid, as the storm tests use: the scan finds
// storm cells in it, so scheduled strikes exist.
struct StormLayer {
    olcloud::VdbGrid grid;
    CloudLayer layer;

    StormLayer() {
        // The 26 x 26 x 12 cells of 200 m span 5200 m across, matching the box; z starts at index
        // 5, that is 1000 m, and ends at 1000 + 12 x 200 = 3400, the box's top.
        grid.dims[0] = grid.dims[1] = 26;
        grid.dims[2] = 12;
        grid.minIndex[2] = 5;
        grid.voxelSize = 200.0;
        grid.data.assign(26 * 26 * 12, 0.0f);
        // A 7 x 7 x 8 block of full density, which the storm scan finds.
        for (int i = 8; i <= 14; ++i)
            for (int j = 8; j <= 14; ++j)
                for (int k = 2; k <= 9; ++k) grid.data[olcloud::ExternalGridIndex(grid, i, j, k)] = 1.0f;
        layer.boxMin = {0.0f, 0.0f, 1000.0f};
        layer.boxMax = {5200.0f, 5200.0f, 3400.0f};
        layer.toWorldRows = kIdentityRows;
        layer.toLocalRows = kIdentityRows;
        layer.grid = &grid;
        layer.gridStamp = 3;
        layer.id = 5 << 8;
    }
};

TEST_F(BeginTest, ScheduledStrikesComeFirstAndTheFrameBoltsFollow) {
    StormLayer storm;
    RenderSettings s = QuietSettings();
    s.ltOn = 1;
    s.ltMode = 1;  // a strike in every frame
    s.ltPerFrame = 2;
    FrameParams f = SmallFrame();
    f.camera = {2600, -20000, 500, 1, 0, 0, 0, 0, 1, 0, -1, 0};
    const std::vector<CloudLayer> layers{storm.layer};
    StrikeOutput expected;
    // Computes the expected strikes directly, with the same settings, layers, camera and time that
    // `Begin` will use.
    ScheduleStrikes(s, layers, CameraFromRowsForTest(f), f.timeSeconds, &expected, nullptr, 0);
    ASSERT_FALSE(expected.segments.empty());
    ASSERT_GT(expected.brightness, 0.0f);

    GpuRenderer gpu;
    std::string error;
    ASSERT_TRUE(gpu.Begin(layers, f, s, &error, nullptr)) << error;
    const ViewDev& v = gpu.Context()->view;
    const size_t n = std::min<size_t>(expected.segments.size(), 4096);
    ASSERT_EQ(v.boltCount, static_cast<int32_t>(n));
    EXPECT_EQ(v.flashCount, static_cast<int32_t>(std::min<size_t>(expected.flashes.size(), 128)));
    EXPECT_FLOAT_EQ(v.flashColour.y, expected.brightness * s.ltColor[1]);
    // With no frame bolts, the first scheduled segment's brightness is passed through unchanged.
    EXPECT_EQ(DeviceFloat4s(v.bolts, 2)[1].w, expected.segments[0].brightness);

    // With the tornado's bolts: the scheduled ones dimmed by their brightness, then
    // the frame's own, under the frame's flash colour.
    const BoltSegment own{{1, 2, 3}, {4, 5, 6}, 2.0f, 0.75f};
    f.boltSegments = &own;
    f.boltSegmentCount = 1;
    // `v` still refers to the renderer's context, so after this call it shows the second `Begin`'s
    // view.
    ASSERT_TRUE(gpu.Begin(layers, f, s, &error, nullptr)) << error;
    ASSERT_EQ(v.boltCount, static_cast<int32_t>(std::min<size_t>(n + 1, 4096)));
    const std::vector<float4> segs = DeviceFloat4s(v.bolts, v.boltCount * 2);
    // Scheduled segments are now scaled by the strike brightness, and the frame's own segment
    // comes last with its radius 2 and brightness 0.75 as given.
    EXPECT_FLOAT_EQ(segs[1].w, expected.segments[0].brightness * expected.brightness);
    EXPECT_EQ(segs[segs.size() - 1].w, 0.75f);
    EXPECT_EQ(segs[segs.size() - 2].w, 2.0f);
    EXPECT_FLOAT_EQ(v.flashColour.x, 0.85f);
}

// Every device call of a Begin that uses every feature fails in turn: Begin fails with
// its stage's text or goes on without the feature, leaks nothing, and the next Begin
// succeeds.
TEST_F(BeginTest, EachDeviceCallFailingInTurn) {
    // A deck 10 m wide and 100 km tall keeps its lighting grids to a few thousand cells.
    CloudLayer layer = TinyLayer(10.0f);
    // The tall, thin box spreads a small cell count over a large height.
    layer.boxMax[2] = 100000.0f;
    layer.params.thickness = 100000.0f;
    // A 4 x 4 x 4 shape field and a 4 x 4 density map make the shape and map upload paths run.
    std::vector<float> shape(4 * 4 * 4, -5.0f);
    layer.params.useShape = 1;
    layer.params.shapeDims[0] = layer.params.shapeDims[1] = layer.params.shapeDims[2] = 4;
    layer.params.shapeData = shape.data();
    std::vector<float> map(16, 0.5f);
    layer.params.useDensityMap = 1;
    layer.params.mapDims[0] = layer.params.mapDims[1] = 4;
    layer.params.mapData = map.data();
    const std::vector<CloudLayer> layers{layer};
    RenderSettings settings = QuietSettings();
    settings.gi = 1;
    const auto env = TestEnv(1, 9);
    MeshScene mesh;
    mesh.positions = std::make_shared<const std::vector<float>>(9, 1.0f);
    const BoltSegment bolt{{0, 0, 0}, {1, 1, 1}, 1.0f, 1.0f};
    FrameParams frame = SmallFrame();
    frame.envImage = env.get();
    frame.hasElements = 1;
    frame.meshScene = &mesh;
    frame.boltSegments = &bolt;
    frame.boltSegmentCount = 1;

    const Api apis[] = {Api::Malloc, Api::Memcpy, Api::Memset, Api::Launch, Api::DeviceSynchronize,
                        Api::Malloc3DArray, Api::MallocArray, Api::Memcpy3D, Api::Memcpy2DToArray,
                        Api::CreateTextureObject};
    // How many calls of each kind a clean `Begin` makes; each one is then failed in turn.
    uint64_t clean[std::size(apis)];
    {
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(gpu.Begin(layers, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(error, "");
        // Taken before `DeviceLayers`, whose own device copy would otherwise count as one more
        // `Memcpy`.
        for (size_t a = 0; a < std::size(apis); ++a) clean[a] = tc::CallCount(apis[a]);
        const LayerDev l = DeviceLayers(*gpu.Context())[0];
        ASSERT_EQ(l.giGrid.valid, 1);
        ASSERT_EQ(l.lightGrid.valid, 1);
        ASSERT_NE(l.params.shapeTexture, 0u);
        ASSERT_NE(l.params.mapTexture, 0u);
        ASSERT_EQ(gpu.Context()->denoiseOn, 1);
    }
    // Stages whose failure makes `Begin` return false, named by the error text before its colon.
    const std::set<std::string> fatal = {"grid allocation",     "bake buffer",         "bake kernel",
                                         "grid upload",         "grid texture",        "GI buffer",
                                         "GI kernel",           "GI grid",             "GI upload",
                                         "GI texture",          "cloud light buffers", "cloud light kernel",
                                         "cloud light pack",    "cloud light grid",    "cloud light upload",
                                         "cloud light texture", "layer upload",        "image buffers",
                                         "element buffers",     "lightning buffers",   "lightning upload"};
    // Stages whose failure leaves error text while `Begin` still succeeds, without the shape field
    // or the density map.
    const std::set<std::string> leftInError = {"shape field allocation", "shape field upload", "shape field texture",
                                               "density map allocation", "density map upload"};
    // Begin's own buffers, sized by the frame: the device's memory running out there is
    // marked, so that a front end can say what to lower.
    const std::set<std::string> frameBuffers = {"layer upload", "image buffers", "element buffers"};
    std::set<std::string> failedStages, textsLeft;
    int withoutDenoise = 0, withoutEnv = 0, withoutShape = 0, withoutMap = 0;
    for (size_t a = 0; a < std::size(apis); ++a) {
        for (uint64_t n = 1; n <= clean[a]; ++n) {
            SCOPED_TRACE(::testing::Message() << "api " << static_cast<int>(apis[a]) << " call " << n);
            ResetAll();
            {
                GpuRenderer gpu;
                // Launches fail with a launch error and every other call with an allocation error,
                // so the out-of-memory flag can be checked against the code.
                const cudaError_t code = apis[a] == Api::Launch ? cudaErrorLaunchFailure : cudaErrorMemoryAllocation;
                tc::FailCall(apis[a], n, code);
                StageError failure;
                const bool ok = gpu.Begin(layers, frame, settings, &failure, nullptr);
                std::string error = failure.text;
                EXPECT_EQ(gpu.FrameReady(), ok);
                // `find` gives npos when there is no colon, so `stage` is the whole text; for an
                // empty text it is empty.
                const std::string stage = error.substr(0, error.find(':'));
                if (!ok) {
                    EXPECT_TRUE(fatal.count(stage)) << error;
                    failedStages.insert(stage);
                    EXPECT_EQ(failure.stage, RenderStage::GpuEngine) << error;
                    if (frameBuffers.count(stage)) {
                        // Only for frame-sized buffers is the out-of-memory flag required to match
                        // the error code.
                        EXPECT_EQ(failure.outOfMemory, code == cudaErrorMemoryAllocation) << error;
                    }
                } else {
                    if (!error.empty()) {
                        EXPECT_TRUE(leftInError.count(stage)) << error;
                        textsLeft.insert(stage);
                    }
                    const GpuRenderContext& c = *gpu.Context();
                    const LayerDev l = DeviceLayers(const_cast<GpuRenderContext&>(c))[0];
                    // Cloud light and the bolt are never dropped quietly; losing either must fail
                    // the frame.
                    EXPECT_EQ(l.lightGrid.valid, 1) << "a frame that lost its cloud light fails";
                    EXPECT_EQ(c.view.boltCount, 1) << "a frame that lost its bolt fails";
                    // Denoise, environment, shape and map may each be dropped; these counts show
                    // that each drop happened at least once.
                    withoutDenoise += c.denoiseOn == 0;
                    withoutEnv += c.finish.env.present == 0;
                    withoutShape += l.params.useShape == 0;
                    withoutMap += l.params.useDensityMap == 0;
                }
                tc::ClearFailures();
                (void)cudaGetLastError();
                // The same renderer must recover on the next `Begin` once failures are cleared.
                EXPECT_TRUE(gpu.Begin(layers, frame, settings, &error, nullptr)) << error;
                EXPECT_TRUE(gpu.FrameReady());
            }
            // Whatever the renderer and the caches do not hold is gone.
            owgpu::testcontrol::Reset();
            EXPECT_EQ(tc::LiveAllocations(), 0u);
            EXPECT_EQ(tc::LiveArrays(), 0u);
            EXPECT_EQ(tc::LiveTextures(), 0u);
        }
    }
    // Every fatal stage and every non-fatal stage was reached by at least one failure.
    EXPECT_EQ(failedStages, fatal);
    EXPECT_EQ(textsLeft, leftInError);
    EXPECT_GT(withoutDenoise, 0);
    EXPECT_GT(withoutEnv, 0);
    EXPECT_GT(withoutShape, 0);
    EXPECT_GT(withoutMap, 0);
}

// A deck whose light grid is 4 x 4 x 256 cells (32 KiB) over a 16 KB density grid.
CloudLayer SlimLayer(float seed) {
    CloudLayer layer = TinyLayer(10.0f);
    layer.boxMax[2] = 100000.0f;
    layer.params.thickness = 100000.0f;
    layer.params.noiseScale = 50.0f;
    // The float seed is truncated to an int, so 1, 2 and 3 give three decks with distinct grids.
    layer.params.seed = static_cast<int32_t>(seed);
    return layer;
}

// A failed Begin leaves no frame to render; a ready frame keeps its grids while
// another renderer's Begin needs room.
TEST_F(BeginTest, ReadyFramesKeepTheirGrids) {
    tc::SetDeviceMemory(200000);  // the grid limit (90,000 bytes) holds one slim deck
    const RenderSettings settings = QuietSettings();
    std::string error;
    auto a = std::make_unique<GpuRenderer>();
    ASSERT_TRUE(a->Begin({SlimLayer(1)}, SmallFrame(), settings, &error, nullptr)) << error;
    ASSERT_EQ(owgpu::testcontrol::GridEntries().size(), 1u);
    const uint64_t aTexture = owgpu::testcontrol::GridEntries()[0].texture;

    GpuRenderer b;
    ASSERT_TRUE(b.Begin({SlimLayer(2)}, SmallFrame(), settings, &error, nullptr)) << error;
    // `b`'s grid takes the cache over its limit, yet `a`'s grid stays because `a`'s frame is still
    // ready.
    ASSERT_EQ(owgpu::testcontrol::GridEntries().size(), 2u);  // above the limit, both kept
    EXPECT_EQ(owgpu::testcontrol::GridEntries()[0].texture, aTexture);
    EXPECT_GT(CachedGridBytesForTest(), 90000);

    // Once a's frame is gone its grid is the first to go.
    a.reset();
    ASSERT_TRUE(b.Begin({SlimLayer(3)}, SmallFrame(), settings, &error, nullptr)) << error;
    const auto entries = owgpu::testcontrol::GridEntries();
    // Only the seed 3 grid is left: `a`'s grid and `b`'s previous one were both evicted.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].texture, aTexture);

    // A Begin that fails leaves the frame not ready.
    FrameParams bad = SmallFrame();
    bad.width = 0;
    EXPECT_TRUE(b.FrameReady());
    EXPECT_FALSE(b.Begin({SlimLayer(3)}, bad, settings, &error, nullptr));
    EXPECT_FALSE(b.FrameReady());
}

// Two renderers share a deck's grid but see the sun from different sides: each gets
// a light grid of its own, and the one the first renderer's frame reads stays as it
// is. Once no frame reads it, the next new light grid of the deck replaces it.
TEST_F(BeginTest, LightGridOfAReadyFrameIsNotRebuiltUnderIt) {
    const RenderSettings settings = QuietSettings();
    std::string error;
    FrameParams f = SmallFrame();
    auto a = std::make_unique<GpuRenderer>();
    ASSERT_TRUE(a->Begin({SlimLayer(1)}, f, settings, &error, nullptr)) << error;
    // `DeviceLayersOf` reads the layer records of the renderer's context.
    const LayerDev first = DeviceLayersOf(*a)[0];
    ASSERT_EQ(first.lightGrid.valid, 1);

    GpuRenderer b;
    f.sunDir = {-0.3f, 0.2f, 0.9f};
    ASSERT_TRUE(b.Begin({SlimLayer(1)}, f, settings, &error, nullptr)) << error;
    EXPECT_EQ(error, "");
    // `b` reuses the density grid and builds a light grid of its own for the other sun.
    EXPECT_EQ(b.GetStats().gridsReused, 1);
    const LayerDev second = DeviceLayersOf(b)[0];
    EXPECT_EQ(second.lightGrid.valid, 1);
    // The entry lists its light textures in the order they were built.
    EXPECT_EQ(owgpu::testcontrol::GridEntries()[0].lightTextures,
              (std::vector<uint64_t>{first.lightGrid.texture, second.lightGrid.texture}));

    a.reset();
    f.sunDir = {0.0f, -0.4f, 0.9f};
    ASSERT_TRUE(b.Begin({SlimLayer(1)}, f, settings, &error, nullptr)) << error;
    const LayerDev third = DeviceLayersOf(b)[0];
    EXPECT_EQ(third.lightGrid.valid, 1);
    // With `a` gone, the new light grid replaces both earlier ones, since `b`'s new frame no
    // longer reads its old one.
    EXPECT_EQ(owgpu::testcontrol::GridEntries()[0].lightTextures, std::vector<uint64_t>{third.lightGrid.texture});
    EXPECT_EQ(tc::LiveTextures(), 2u);  // the density grid and the one light grid
}

// A deck and a copy of it turned a quarter about z share one density grid but see the
// sun from different sides: each gets the light grid of its own sun, in one Begin and
// again from the cache in the next. A failed build fails the frame; the deck's grid
// stays for the next.
TEST_F(BeginTest, TurnedCopiesOfADeckEachGetTheirLightGrid) {
    const RenderSettings settings = QuietSettings();
    const CloudLayer deck = SlimLayer(1);
    CloudLayer turned = deck;
    // The two row sets rotate in opposite directions, undoing each other.
    turned.toLocalRows = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};  // (x, y) to (-y, x)
    turned.toWorldRows = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    turned.id = 2 << 8;
    FrameParams f = SmallFrame();
    f.sunDir = {0.6f, 0.0f, 0.8f};
    std::string error;

    // What one deck's frame takes: its 3D arrays and its cache bytes.
    uint64_t arraysForOne = 0;
    int64_t bytesForOne = 0;
    {
        GpuRenderer alone;
        ASSERT_TRUE(alone.Begin({deck}, f, settings, &error, nullptr)) << error;
        arraysForOne = tc::CallCount(Api::Malloc3DArray);
        bytesForOne = owgpu::testcontrol::GridEntries()[0].bytes;
    }
    ResetAll();

    {
        GpuRenderer gpu;
        ASSERT_TRUE(gpu.Begin({deck, turned}, f, settings, &error, nullptr)) << error;
        EXPECT_EQ(error, "");
        const std::vector<LayerDev> l = DeviceLayersOf(gpu);
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(gpu.GetStats().gridsBaked, 1);
        EXPECT_EQ(gpu.GetStats().gridsReused, 1);
        // Rotated into the turned copy's frame, the world sun x 0.6 becomes layer y 0.6, so its
        // light differs from the deck's.
        EXPECT_NEAR(l[1].sunDirLayer.y, 0.6f, 1e-6f);  // the world sun along +x lies along +y
        EXPECT_EQ(l[0].lightGrid.valid, 1);
        EXPECT_EQ(l[1].lightGrid.valid, 1);
        EXPECT_NE(l[0].lightGrid.texture, l[1].lightGrid.texture);
        const auto entries = owgpu::testcontrol::GridEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].lightTextures, (std::vector<uint64_t>{l[0].lightGrid.texture, l[1].lightGrid.texture}));
        int64_t lightBytes = 0;
        {
            // The cache is read under `GpuMutex`, the same lock that `Begin` holds while it uses
            // the cache.
            std::lock_guard<std::mutex> lock(GpuMutex());
            // Eight bytes per light grid cell; the entry grows by exactly one such grid for the
            // turned copy.
            lightBytes = SizeLightGrid(*FindCachedGrid(entries[0].key), LightGridKind::CloudLight, 0).Cells() * 8;
        }
        EXPECT_EQ(entries[0].bytes, bytesForOne + lightBytes);

        // The next frame finds both.
        const uint64_t launches = tc::CallCount(Api::Launch);
        ASSERT_TRUE(gpu.Begin({deck, turned}, f, settings, &error, nullptr)) << error;
        const std::vector<LayerDev> again = DeviceLayersOf(gpu);
        EXPECT_EQ(again[0].lightGrid.texture, l[0].lightGrid.texture);
        EXPECT_EQ(again[1].lightGrid.texture, l[1].lightGrid.texture);
        // No kernel launches at all: the density grid and both light grids come straight from the
        // cache.
        EXPECT_EQ(tc::CallCount(Api::Launch), launches);
    }
    ResetAll();

    // The turned copy's grid array cannot be had: the frame fails, the deck keeps its grid.
    GpuRenderer failing;
    // The lone deck's frame took `arraysForOne` 3D arrays, so the next one is the turned copy's
    // light grid array.
    tc::FailCall(Api::Malloc3DArray, arraysForOne + 1, cudaErrorMemoryAllocation);
    EXPECT_FALSE(failing.Begin({deck, turned}, f, settings, &error, nullptr));
    tc::ClearFailures();
    EXPECT_EQ(error, std::string("cloud light grid: ") + cudaGetErrorString(cudaErrorMemoryAllocation));
    EXPECT_FALSE(failing.FrameReady());
    const auto entries = owgpu::testcontrol::GridEntries();
    ASSERT_EQ(entries[0].lightTextures.size(), 1u);
    // The failed light grid is neither listed nor counted in the entry's bytes.
    EXPECT_EQ(entries[0].bytes, bytesForOne);
    ASSERT_TRUE(failing.Begin({deck, turned}, f, settings, &error, nullptr)) << error;
    const std::vector<LayerDev> l = DeviceLayersOf(failing);
    // On retry, the deck's cached light grid is reused and only the turned copy's is built.
    EXPECT_EQ(l[0].lightGrid.texture, entries[0].lightTextures[0]);
    EXPECT_EQ(l[1].lightGrid.valid, 1);
}

// The render thread and the playback worker each Begin on their own renderer while a
// user-interface thread reads the statistics: GpuMutex serialises the GPU work, the
// readers take no part in it, and every copy they take is one whole frame's figures
// (each Begin looks up two grids) or the empty ones from before the first Begin.
TEST_F(BeginTest, ConcurrentBeginsAndStatisticsReads) {
    GpuRenderer render, playback;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    const auto work = [&](GpuRenderer& gpu, float seed) {
        std::string error;
        for (int i = 0; i < 4; ++i) {
            FrameParams f = SmallFrame();
            // Each of the four Begins changes the sun, so light grids are rebuilt while the
            // density grids are reused.
            f.sunDir = {0.1f * static_cast<float>(i), 0.2f, 0.9f};
            if (!gpu.Begin({SlimLayer(seed), SlimLayer(seed + 1.0f)}, f, QuietSettings(), &error, nullptr)) ++failures;
        }
    };
    std::atomic<int64_t> torn{0};
    std::thread reader([&] {
        do {
            for (const GpuRenderer* gpu : {&render, &playback}) {
                const GpuStats s = gpu->GetStats();
                const int32_t grids = s.gridsBaked + s.gridsReused;
                // A copy taken before the first `Begin` has no grids, no device name and no cached
                // bytes.
                const bool empty = grids == 0 && s.deviceName[0] == '\0' && s.cachedGridBytes == 0;
                const bool whole = grids == 2 && std::strcmp(s.deviceName, "Wildhold CPU device") == 0 &&
                                   s.cachedGridBytes > 0 && s.voxels > 0;
                // Any mix of the two states counts as torn; no sampling happens here, so the
                // sample count must also stay 0.
                if (!(empty || whole) || gpu->SampleCount() != 0) ++torn;
                (void)gpu->FrameReady();
            }
        } while (!done.load());
    });
    std::thread a([&] { work(render, 1.0f); });
    std::thread b([&] { work(playback, 2.0f); });
    a.join();
    b.join();
    // Set only after both workers have finished; the do-while means the reader makes at least one
    // pass even so.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    // `render` uses seeds 1 and 2 and `playback` seeds 2 and 3; seed 2 is shared, so there are
    // three entries.
    EXPECT_EQ(owgpu::testcontrol::GridEntries().size(), 3u);  // seeds 1, 2 and 3
}

}  // namespace
}  // namespace owgpu::test
