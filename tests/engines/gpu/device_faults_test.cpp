// The GPU renderer over a device that fails: releases that fail are told by the frame
// that made them, as are the cloud light's launches and the lightning's allocations
// and copies; a failed probe is tried again, and a kernel fault that sticks is cleared
// by a device reset once no frame is live.
#include "tests/engines/gpu/gpu_fixture.h"
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include "engines/gpu/gpu_device.h"
#include "engines/records/lightning_records.h"

#include <memory>
#include <string>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;
using DeviceFaultTest = GpuTest;

// A ground quad with a 2 x 2 texture, at geometry version `version`.
std::shared_ptr<MeshScene> TexturedGround(int64_t version) {
    MeshScene s = SceneFromSoup({-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, -10, 0, 10, 10, 0, -10, 10, 0});
    s.textures = {Texture(2, 2, {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(9, 9, 9)})};
    s.materials[0].baseTexture = 0;
    s.materials[0].baseColor[0] = static_cast<float>(version);  // new contents each version
    s.geometryVersion = version;
    Restamp(s);
    return std::make_shared<MeshScene>(std::move(s));
}

// A deck whose cloud-light grid has 4 x 4 x 256 cells: quick to build.
CloudLayer SlimLayer() {
    CloudLayer layer = TinyLayer(10.0f);
    layer.boxMax[2] = 100000.0f;
    layer.params.thickness = 100000.0f;
    layer.params.noiseScale = 50.0f;
    return layer;
}

// Two frames whose second Begin releases something of every kind: a larger image, a
// new mesh with its texture, and the cloud-light grid of a new sun.
struct FrameCycle {
    std::vector<CloudLayer> layers{SlimLayer()};
    RenderSettings settings = QuietSettings();
    std::shared_ptr<MeshScene> meshes[2] = {TexturedGround(1), TexturedGround(2)};
    FrameParams frames[2] = {SmallFrame(), SmallFrame()};

    FrameCycle() {
        frames[0].meshScene = meshes[0].get();
        frames[1].meshScene = meshes[1].get();
        frames[1].width = 16;
        frames[1].height = 8;
        frames[1].sunDir = {0.0f, 0.6f, 0.8f};
    }
    bool Begin(GpuRenderer& gpu, int i, std::string* error) {
        return gpu.Begin(layers, frames[i], settings, error, nullptr);
    }
};

size_t LiveObjects() { return tc::LiveAllocations() + tc::LiveArrays() + tc::LiveTextures(); }

TEST_F(DeviceFaultTest, EachFailedReleaseFailsTheFrameThatMadeIt) {
    const struct {
        Api api;
        const char* call;
    } releases[] = {{Api::Free, "cudaFree"},
                    {Api::FreeArray, "cudaFreeArray"},
                    {Api::DestroyTextureObject, "cudaDestroyTextureObject"}};
    uint64_t counts[std::size(releases)] = {};
    {
        FrameCycle cycle;
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(cycle.Begin(gpu, 0, &error)) << error;
        ASSERT_TRUE(cycle.Begin(gpu, 1, &error)) << error;
        for (size_t r = 0; r < std::size(releases); ++r) counts[r] = tc::CallCount(releases[r].api);
    }
    for (size_t r = 0; r < std::size(releases); ++r) {
        ASSERT_GE(counts[r], 2u) << releases[r].call;
        for (uint64_t n = 1; n <= counts[r]; ++n) {
            SCOPED_TRACE(::testing::Message() << releases[r].call << " " << n);
            ResetAll();
            {
                FrameCycle cycle;
                GpuRenderer gpu;
                tc::FailCall(releases[r].api, n, cudaErrorInvalidValue);
                std::string errors[2];
                const bool ok[2] = {cycle.Begin(gpu, 0, &errors[0]), cycle.Begin(gpu, 1, &errors[1])};
                EXPECT_NE(ok[0], ok[1]) << "one frame made the failed release";
                const int failed = ok[0] ? 1 : 0;
                EXPECT_EQ(errors[failed], std::string(releases[r].call) + ": " + cudaGetErrorString(cudaErrorInvalidValue));
                if (failed == 1) {
                    EXPECT_FALSE(gpu.FrameReady());
                }
                std::string error;
                EXPECT_TRUE(cycle.Begin(gpu, 1, &error)) << error;
            }
            owgpu::testcontrol::Reset();
            EXPECT_EQ(LiveObjects(), 1u) << "only what failed to go is left";
        }
    }
}

// The second of two frames with the sun moved builds a cloud-light grid on the cached
// density grid and nothing else: its launches are the cloud light's, the sun march,
// 16 diffusion steps and the pack. Each one that fails fails that frame.
TEST_F(DeviceFaultTest, EachCloudLightLaunchThatFailsFailsItsFrame) {
    FrameCycle cycle;
    cycle.frames[0].meshScene = nullptr;
    cycle.frames[1].meshScene = nullptr;
    uint64_t launches = 0;
    {
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(cycle.Begin(gpu, 0, &error)) << error;
        const uint64_t before = tc::CallCount(Api::Launch);
        ASSERT_TRUE(cycle.Begin(gpu, 1, &error)) << error;
        launches = tc::CallCount(Api::Launch) - before;
    }
    ASSERT_EQ(launches, 18u);
    for (uint64_t n = 1; n <= launches; ++n) {
        SCOPED_TRACE(n);
        ResetAll();
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(cycle.Begin(gpu, 0, &error)) << error;
        tc::FailCall(Api::Launch, n, cudaErrorLaunchFailure);
        EXPECT_FALSE(cycle.Begin(gpu, 1, &error));
        EXPECT_EQ(error, std::string("cloud light kernel: ") + cudaGetErrorString(cudaErrorLaunchFailure));
        EXPECT_FALSE(gpu.FrameReady());
        ASSERT_TRUE(cycle.Begin(gpu, 1, &error)) << error;
        EXPECT_EQ(DeviceLayersOf(gpu)[0].lightGrid.valid, 1);
    }
}

// A frame with bolts and flashes of its own: the lightning's two buffers are the last
// allocations of its first Begin, and its two copies the only ones. Each that fails
// fails the frame rather than leave it without its bolt and flashes.
TEST_F(DeviceFaultTest, EachLightningAllocationOrCopyThatFailsFailsItsFrame) {
    const BoltSegment bolts[2] = {{{0, 0, 0}, {1, 1, 1}, 1.0f, 1.0f}, {{1, 1, 1}, {2, 2, 0}, 1.0f, 1.0f}};
    const FlashLight flash{{0, 0, 100}, 5.0f};
    FrameParams plain = SmallFrame();
    FrameParams lit = plain;
    lit.boltSegments = bolts;
    lit.boltSegmentCount = 2;
    lit.flashLights = &flash;
    lit.flashLightCount = 1;
    lit.flashColour = {1.0f, 1.0f, 1.0f};
    const RenderSettings settings = QuietSettings();
    const struct {
        Api api;
        cudaError_t error;
        const char* stage;
    } calls[] = {{Api::Malloc, cudaErrorMemoryAllocation, "lightning buffers"},
                 {Api::Memcpy, cudaErrorInvalidValue, "lightning upload"}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.stage);
        uint64_t counts[2] = {};
        for (int withBolts = 0; withBolts < 2; ++withBolts) {
            ResetAll();
            GpuRenderer gpu;
            std::string error;
            ASSERT_TRUE(gpu.Begin({}, withBolts ? lit : plain, settings, &error, nullptr)) << error;
            counts[withBolts] = tc::CallCount(call.api);
        }
        ASSERT_EQ(counts[1] - counts[0], 2u);
        for (uint64_t n = counts[0] + 1; n <= counts[1]; ++n) {
            SCOPED_TRACE(n);
            ResetAll();
            GpuRenderer gpu;
            std::string error;
            tc::FailCall(call.api, n, call.error);
            EXPECT_FALSE(gpu.Begin({}, lit, settings, &error, nullptr));
            EXPECT_EQ(error, std::string(call.stage) + ": " + cudaGetErrorString(call.error));
            EXPECT_FALSE(gpu.FrameReady());
            ASSERT_TRUE(gpu.Begin({}, lit, settings, &error, nullptr)) << error;
            EXPECT_EQ(gpu.GetStats().boltSegments, 2);
            EXPECT_EQ(gpu.Context()->view.flashCount, 1);
        }
    }
}

TEST_F(DeviceFaultTest, AFailedProbeIsTriedAgainAndNamesTheCallOnADevice) {
    const struct {
        Api api;
        const char* error;  // of Begin
        const char* query;  // what QueryGpuDevice says failed
    } cases[] = {
        {Api::GetDeviceCount, "no CUDA device", ""},
        {Api::SetDevice, "cudaSetDevice: unknown error", "cudaSetDevice: unknown error"},
        {Api::GetDeviceProperties, "cudaGetDeviceProperties: unknown error", "cudaGetDeviceProperties: unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ResetAll();
        tc::FailCall(c.api, 1, cudaErrorUnknown);
        char name[32] = "x";
        std::string failure = "stale";
        EXPECT_FALSE(QueryGpuDevice(name, sizeof name, &failure));
        EXPECT_STREQ(name, "");
        EXPECT_EQ(failure, c.query);
        EXPECT_TRUE(QueryGpuDevice(name, sizeof name, &failure));
        EXPECT_EQ(failure, "");

        ResetAll();
        tc::FailCall(c.api, 1, cudaErrorUnknown);
        GpuRenderer gpu;
        std::string error;
        EXPECT_FALSE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(gpu.Begin({}, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
        EXPECT_EQ(tc::Limit(cudaLimitStackSize), 8192u);
    }
}

TEST_F(DeviceFaultTest, AFaultThatSticksIsResetOnceNoFrameIsLive) {
    const std::vector<CloudLayer> layers{SlimLayer()};
    const RenderSettings settings = QuietSettings();
    FrameParams frame = SmallFrame();
    const std::shared_ptr<MeshScene> mesh = TexturedGround(1);
    frame.meshScene = mesh.get();
    std::string error;
    {
        GpuRenderer a, b;
        ASSERT_TRUE(a.Begin(layers, frame, settings, &error, nullptr)) << error;
        ASSERT_TRUE(b.Begin(layers, frame, settings, &error, nullptr)) << error;
        tc::FaultNextLaunch();
        EXPECT_FALSE(a.RenderPasses(1, &error, nullptr));
        const std::string fault = cudaGetErrorString(cudaErrorLaunchFailure);
        EXPECT_EQ(error, "render kernel: " + fault);

        // b's frame is still live: the device keeps its fault and a waits.
        EXPECT_FALSE(a.Begin(layers, frame, settings, &error, nullptr));
        EXPECT_EQ(error, "device fault: " + fault);
        EXPECT_EQ(tc::CallCount(Api::DeviceReset), 0u);

        // b's next frame leaves none live: the device is reset and b renders on it.
        ASSERT_TRUE(b.Begin(layers, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(tc::CallCount(Api::DeviceReset), 1u);
        EXPECT_EQ(tc::CallCount(Api::GetDeviceCount), 2u) << "probed again after the reset";
        EXPECT_EQ(b.GetStats().gridsBaked, 1) << "the cache was emptied with the device";
        EXPECT_TRUE(b.RenderPasses(1, &error, nullptr)) << error;
        RenderResult result;
        EXPECT_TRUE(b.Resolve(&result, &error)) << error;

        // a forgets what the reset destroyed, rather than free someone else's memory.
        ASSERT_TRUE(a.Begin(layers, frame, settings, &error, nullptr)) << error;
        EXPECT_TRUE(a.RenderPasses(1, &error, nullptr)) << error;
        EXPECT_EQ(a.GetStats().gridsReused, 1);
    }
    owgpu::testcontrol::Reset();
    EXPECT_EQ(LiveObjects(), 0u);
}

// A frame ended once nothing more is drawn into it is no longer live: a fault that
// sticks is reset at the other renderer's next Begin, and the ended one renders again
// after its own.
TEST_F(DeviceFaultTest, AnEndedFrameNoLongerHoldsBackTheReset) {
    const std::vector<CloudLayer> layers{SlimLayer()};
    const RenderSettings settings = QuietSettings();
    FrameParams frame = SmallFrame();
    const std::shared_ptr<MeshScene> mesh = TexturedGround(1);
    frame.meshScene = mesh.get();
    std::string error;
    GpuRenderer finished, playing;
    ASSERT_TRUE(finished.Begin(layers, frame, settings, &error, nullptr)) << error;
    ASSERT_TRUE(playing.Begin(layers, frame, settings, &error, nullptr)) << error;
    finished.EndFrame();
    EXPECT_FALSE(finished.FrameReady());
    EXPECT_FALSE(finished.RenderPasses(1, &error, nullptr));
    EXPECT_EQ(error, "Begin() was not called");

    tc::FaultNextLaunch();
    EXPECT_FALSE(playing.RenderPasses(1, &error, nullptr));
    ASSERT_TRUE(playing.Begin(layers, frame, settings, &error, nullptr)) << error;
    EXPECT_EQ(tc::CallCount(Api::DeviceReset), 1u);
    EXPECT_TRUE(playing.RenderPasses(1, &error, nullptr)) << error;
    ASSERT_TRUE(finished.Begin(layers, frame, settings, &error, nullptr)) << error;
    EXPECT_TRUE(finished.RenderPasses(1, &error, nullptr)) << error;
}

}  // namespace
}  // namespace owgpu::test
