// Passes of small frames through GpuRenderer::RenderPasses: what a frame needs before
// it runs, what a pixel gets from a miss, a surface and a thin cloud, the march's step
// cap and layer limit, lightning glow behind surfaces, bands that fail or are
// cancelled, and the motion elements.
#include "tests/engines/gpu/render_fixture.h"

#include "engines/gpu/gpu_context.h"
#include "tests/common/guarded_wait.h"
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

using PassTest = GpuTest;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A wall in the plane y = `y` over x0..x1 and z0..z1.
std::shared_ptr<MeshScene> Wall(float y, float x0, float x1, float z0, float z1) {
    return std::make_shared<MeshScene>(
        SceneFromSoup({x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z0, x1, y, z1, x0, y, z1}));
}

FrameParams Frame(int32_t width, int32_t height, float fov) {
    FrameParams f;
    f.width = width;
    f.height = height;
    f.fov = fov;
    f.camera = LookAlongY(0.0f, 0.0f, 0.0f);
    f.prevCamera = f.camera;
    return f;
}

// Settings whose surfaces shade quickly: no occlusion, reflections or lights.
RenderSettings PlainSettings() {
    RenderSettings s = QuietSettings();
    s.aoAmount = 0.0f;
    s.meshRefl = 0;
    s.meshLights = 0;
    return s;
}

float4 PixelOf(const std::vector<float4>& image, int32_t width, int x, int y) {
    return image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

TEST_F(PassTest, PassesAndResolvesNeedASuccessfulBegin) {
    GpuRenderer gpu;
    std::string error;
    RenderResult result;
    std::vector<uint8_t> window;
    EXPECT_FALSE(gpu.RenderPasses(1, &error, nullptr));
    EXPECT_EQ(error, "Begin() was not called");
    EXPECT_FALSE(gpu.Resolve(&result, &error));
    EXPECT_EQ(error, "nothing rendered");
    EXPECT_FALSE(gpu.ResolveWindow(&window, &error));
    EXPECT_EQ(error, "nothing rendered");

    // A frame that rendered is gone once a later Begin fails: its records may name
    // grids that were evicted meanwhile.
    const std::vector<CloudLayer> layers{TinyLayer()};
    ASSERT_TRUE(gpu.Begin(layers, SmallFrame(), QuietSettings(), &error, nullptr)) << error;
    ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
    FrameParams bad = SmallFrame();
    bad.width = 0;
    ASSERT_FALSE(gpu.Begin(layers, bad, QuietSettings(), &error, nullptr));
    EXPECT_FALSE(gpu.RenderPasses(1, &error, nullptr));
    EXPECT_EQ(error, "Begin() was not called");
    EXPECT_FALSE(gpu.Resolve(&result, &error));
    EXPECT_EQ(error, "nothing rendered");
    EXPECT_FALSE(gpu.ResolveWindow(&window, &error));
    EXPECT_EQ(error, "nothing rendered");
}

TEST_F(PassTest, NothingToTraceOnlyCountsSamples) {
    GpuRenderer gpu;
    std::string error;
    FrameParams frame = SmallFrame();
    const owgpu::BoltSegment bolt{{0.0f, 100.0f, -50.0f}, {0.0f, 100.0f, 50.0f}, 5.0f, 1.0f};
    frame.boltSegments = &bolt;  // bolts alone are not drawn
    frame.boltSegmentCount = 1;
    ASSERT_TRUE(gpu.Begin({}, frame, QuietSettings(), &error, nullptr)) << error;
    const uint64_t launches = tc::CallCount(Api::Launch);
    ASSERT_TRUE(gpu.RenderPasses(3, &error, nullptr)) << error;
    EXPECT_EQ(gpu.SampleCount(), 3);
    EXPECT_EQ(tc::CallCount(Api::Launch), launches);
    RenderResult result;
    ASSERT_TRUE(gpu.Resolve(&result, &error)) << error;
    EXPECT_EQ(result.samples, 3);
    for (const float v : result.image) EXPECT_EQ(v, 0.0f);
}

TEST_F(PassTest, MissesAreEmptyAndSurfacesOpaqueBehindThinCloud) {
    // A wall on the left half of the view, a thin cloud over its upper half.
    const GridLayer cloud = ExternalLayer({20, 2, 10}, {-10, 1, 1}, 50.0f, [](int, int, int) { return 0.05f; }, 7);
    FrameParams frame = Frame(16, 16, 1.6f);
    const std::shared_ptr<MeshScene> wall = Wall(200.0f, -500.0f, 0.0f, -500.0f, 500.0f);
    frame.meshScene = wall.get();
    const RenderSettings settings = PlainSettings();
    std::string error;

    GpuRenderer gpu;
    ASSERT_TRUE(gpu.Begin({cloud.layer}, frame, settings, &error, nullptr)) << error;
    ASSERT_TRUE(gpu.RenderPasses(2, &error, nullptr)) << error;
    const std::vector<float4> both = AccumulationOf(gpu);
    ASSERT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
    ASSERT_TRUE(gpu.RenderPasses(2, &error, nullptr)) << error;
    const std::vector<float4> wallOnly = AccumulationOf(gpu);

    const float4 miss = PixelOf(both, 16, 15, 15);  // below the cloud, right of the wall
    EXPECT_EQ(miss.x, 0.0f);
    EXPECT_EQ(miss.y, 0.0f);
    EXPECT_EQ(miss.z, 0.0f);
    EXPECT_EQ(miss.w, 0.0f);
    const float cloudOnly = PixelOf(both, 16, 15, 0).w / 2.0f;
    EXPECT_GT(cloudOnly, 0.05f);
    EXPECT_LT(cloudOnly, 0.5f);
    EXPECT_EQ(PixelOf(both, 16, 0, 15).w, 2.0f);  // the wall below the cloud
    const float4 behind = PixelOf(both, 16, 0, 0);
    EXPECT_EQ(behind.w, 2.0f);  // the wall seen through the cloud is opaque
    EXPECT_NE(behind.x, PixelOf(wallOnly, 16, 0, 0).x);
}

TEST_F(PassTest, WithoutTheExactMaskALongEmptyRunIsCut) {
    // A 2 km column whose cloud fills only its far end; empty space is crossed in 6 m
    // steps, and 4 x 32 of them reach 768 m in.
    const RenderSettings settings = [] {
        RenderSettings s = QuietSettings();
        s.maxSteps = 32;
        s.emptySkip = 0;
        return s;
    }();
    FrameParams frame = Frame(4, 4, 0.01f);
    frame.camera = LookAlongY(-10.0f, -100.0f, -10.0f);
    struct Case {
        int firstCloudVoxel;  // 20 m voxels from y = -10
        int32_t mask;
        bool drawn;
    };
    const Case cases[] = {{80, 7, true}, {80, 0, false}, {30, 0, true}};
    for (const Case& c : cases) {
        const GridLayer column = ExternalLayer({4, 100, 4}, {-2, 0, -2}, 20.0f,
                                               [&](int, int j, int) { return j >= c.firstCloudVoxel ? 1.0f : 0.0f; },
                                               static_cast<uint64_t>(c.firstCloudVoxel));
        GpuRenderer gpu;
        std::string error;
        ASSERT_TRUE(gpu.Begin({column.layer}, frame, settings, &error, nullptr)) << error;
        ASSERT_EQ(gpu.Context()->view.exactMask, 7);  // a final render
        gpu.Context()->view.exactMask = c.mask;
        ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
        const float alpha = PixelOf(AccumulationOf(gpu), 4, 2, 2).w;
        if (c.drawn) {
            EXPECT_GT(alpha, 0.99f) << c.firstCloudVoxel << " mask " << c.mask;
        } else {
            EXPECT_EQ(alpha, 0.0f) << c.firstCloudVoxel << " mask " << c.mask;
        }
    }
}

TEST_F(PassTest, ASeventeenthLayerIsNeverMarched) {
    // Sixteen layers behind the camera and one in view, last.
    const GridLayer hidden = ExternalLayer({2, 2, 2}, {0, -20, 0}, 10.0f, [](int, int, int) { return 1.0f; }, 1);
    const GridLayer seen = ExternalLayer({10, 4, 10}, {-5, 10, -5}, 20.0f, [](int, int, int) { return 1.0f; }, 2);
    std::vector<CloudLayer> layers(15, hidden.layer);
    layers.push_back(seen.layer);
    const FrameParams frame = Frame(8, 8, 0.5f);
    GpuRenderer gpu;
    std::string error;
    ASSERT_TRUE(gpu.Begin(layers, frame, QuietSettings(), &error, nullptr)) << error;
    ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
    EXPECT_GT(PixelOf(AccumulationOf(gpu), 8, 4, 4).w, 0.5f);  // the sixteenth layer is drawn
    std::vector<LayerDev> records = DeviceLayersOf(gpu);

    // The same records with one more hidden layer in front: the seen one is the 17th.
    ASSERT_TRUE(gpu.Begin(layers, frame, QuietSettings(), &error, nullptr)) << error;
    records.insert(records.begin(), records.front());
    GpuRenderContext& c = *gpu.Context();
    LayerDev* seventeen = nullptr;
    ASSERT_EQ(cudaMalloc(&seventeen, records.size() * sizeof(LayerDev)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(seventeen, records.data(), records.size() * sizeof(LayerDev), cudaMemcpyHostToDevice),
              cudaSuccess);
    ASSERT_EQ(cudaFree(c.layers), cudaSuccess);
    c.layers = seventeen;
    c.layerCount = c.view.layerCount = 17;
    ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
    EXPECT_EQ(PixelOf(AccumulationOf(gpu), 8, 4, 4).w, 0.0f);
}

TEST_F(PassTest, ABoltBehindASurfaceAddsNothing) {
    FrameParams frame = Frame(8, 8, 0.5f);
    const std::shared_ptr<MeshScene> wall = Wall(200.0f, -500.0f, 500.0f, -500.0f, 500.0f);
    frame.meshScene = wall.get();
    const auto render = [&](const owgpu::BoltSegment* bolt) {
        frame.boltSegments = bolt;
        frame.boltSegmentCount = bolt != nullptr ? 1 : 0;
        GpuRenderer gpu;
        std::string error;
        EXPECT_TRUE(gpu.Begin({}, frame, PlainSettings(), &error, nullptr)) << error;
        EXPECT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
        return AccumulationOf(gpu);
    };
    const std::vector<float4> plain = render(nullptr);
    const owgpu::BoltSegment behind{{0.0f, 300.0f, -50.0f}, {0.0f, 300.0f, 50.0f}, 3.0f, 1.0f};
    const owgpu::BoltSegment before{{0.0f, 100.0f, -50.0f}, {0.0f, 100.0f, 50.0f}, 3.0f, 1.0f};
    const std::vector<float4> hidden = render(&behind);
    const std::vector<float4> shown = render(&before);
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(hidden[i].x, plain[i].x);
        EXPECT_EQ(hidden[i].w, plain[i].w);
    }
    EXPECT_GT(PixelOf(shown, 8, 4, 4).x, PixelOf(plain, 8, 4, 4).x + 1.0f);
}

// A frame 16384 pixels wide: bands of 61 rows, so its 62 rows take two launches.
class WidePassTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        frame_ = Frame(16384, 62, 1.0f);
        wall_ = Wall(100.0f, -5000.0f, 5000.0f, -5000.0f, 5000.0f);
        frame_.meshScene = wall_.get();
        std::string error;
        ASSERT_TRUE(gpu_.Begin({}, frame_, PlainSettings(), &error, nullptr)) << error;
        ASSERT_TRUE(gpu_.RenderPasses(1, &error, nullptr)) << error;
    }

    // Alpha sums of the first and the last row: the samples each band took.
    std::pair<float, float> RowSamples() {
        const std::vector<float4> image = AccumulationOf(gpu_);
        for (int y = 0; y < 62; ++y) {
            const float a = PixelOf(image, 16384, 0, y).w;
            for (int x = 1; x < 16384; x += 997) EXPECT_EQ(PixelOf(image, 16384, x, y).w, a);
            if (y > 0 && y < 61) {
                EXPECT_EQ(a, PixelOf(image, 16384, 0, 0).w);
            }
        }
        return {PixelOf(image, 16384, 0, 0).w, PixelOf(image, 16384, 0, 61).w};
    }

    FrameParams frame_;
    std::shared_ptr<MeshScene> wall_;
    GpuRenderer gpu_;
};

TEST_F(WidePassTest, AFailedBandKeepsTheBandsBeforeIt) {
    tc::FailCall(Api::Launch, 2, cudaErrorLaunchFailure);
    std::string error;
    EXPECT_FALSE(gpu_.RenderPasses(1, &error, nullptr));
    EXPECT_TRUE(StartsWith(error, "render kernel: ")) << error;
    EXPECT_EQ(gpu_.SampleCount(), 1);
    EXPECT_EQ(RowSamples(), std::pair(2.0f, 1.0f));
}

// A band that fails for memory says so beside its words, for a front end to say what
// to lower; other failures, cancelling and a frame not ready do not.
TEST_F(WidePassTest, AFailureIsTheGpuEnginesAndMarkedWhenMemoryRanOut) {
    const struct {
        cudaError_t code;
        bool outOfMemory;
    } cases[] = {{cudaErrorMemoryAllocation, true}, {cudaErrorLaunchFailure, false}};
    for (const auto& c : cases) {
        tc::FailCall(Api::Launch, 1, c.code);
        StageError failure;
        EXPECT_FALSE(gpu_.RenderPasses(1, &failure, nullptr));
        EXPECT_EQ(failure.stage, RenderStage::GpuEngine);
        EXPECT_EQ(failure.outOfMemory, c.outOfMemory);
        EXPECT_EQ(failure.text, std::string("render kernel: ") + cudaGetErrorString(c.code));
        tc::ClearFailures();
        EXPECT_TRUE(gpu_.RenderPasses(1, &failure, nullptr)) << failure.text;
        EXPECT_FALSE(failure.Failed());
    }
    const std::atomic<bool> cancel{true};
    StageError failure;
    EXPECT_FALSE(gpu_.RenderPasses(1, &failure, &cancel));
    EXPECT_EQ(failure.text, "cancelled");
    EXPECT_EQ(failure.stage, RenderStage::GpuEngine);
    EXPECT_FALSE(failure.outOfMemory);
    GpuRenderer idle;
    EXPECT_FALSE(idle.RenderPasses(1, &failure, nullptr));
    EXPECT_EQ(failure.text, "Begin() was not called");
    EXPECT_FALSE(failure.outOfMemory);
}

TEST_F(WidePassTest, CancellingActsBetweenBands) {
    std::atomic<bool> cancel{true};
    std::string error;
    EXPECT_FALSE(gpu_.RenderPasses(2, &error, &cancel));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(gpu_.SampleCount(), 1);
    EXPECT_EQ(RowSamples(), std::pair(1.0f, 1.0f));

    // Cancelled from another thread once a pass is done: whole bands only.
    cancel = false;
    bool ok = true;
    std::thread passes([&] { ok = gpu_.RenderPasses(1000, &error, &cancel); });
    const bool passing = wh::test::WaitUntil([&] { return gpu_.SampleCount() >= 2; });
    cancel = true;
    passes.join();
    ASSERT_TRUE(passing) << "no pass ended within the guard: " << error;
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cancelled");
    const int32_t samples = gpu_.SampleCount();
    const auto [first, last] = RowSamples();
    EXPECT_EQ(last, static_cast<float>(samples));
    EXPECT_TRUE(first == last || first == last + 1.0f) << first << " " << last;
}

// The velocity element of the centre pixel, where the view ray is the camera's axis.
TEST_F(PassTest, MotionFollowsTheWindAndTheCamera) {
    FrameParams frame = Frame(15, 15, 0.5f);
    frame.prevFov = frame.fov;
    frame.hasElements = 1;
    frame.frameTime = 0.5f;
    const float tanHalf = std::tan(0.25f);
    std::string error;
    {
        // Cloud drifting 100 m/s along x before a still camera: 50 m in a frame.
        GridLayer cloud = ExternalLayer({20, 10, 20}, {-10, 5, -10}, 20.0f, [](int, int, int) { return 0.05f; }, 3);
        cloud.layer.params.windX = 100.0f;
        cloud.layer.params.windY = 0.0f;
        GpuRenderer gpu;
        ASSERT_TRUE(gpu.Begin({cloud.layer}, frame, QuietSettings(), &error, nullptr)) << error;
        ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
        RenderResult r;
        ASSERT_TRUE(gpu.Resolve(&r, &error)) << error;
        const float* e = r.elements.data() + (7 * 15 + 7) * kElementValues;
        const float alpha = AlphaAt(r, 7, 7);
        ASSERT_GT(alpha, 0.05f);
        const float depth = e[kElemDepth] / alpha;  // along the axis: the cloud's mean distance
        EXPECT_GT(depth, 100.0f);
        EXPECT_LT(depth, 300.0f);
        EXPECT_NEAR(e[kElemVelocity] / alpha, 50.0f / (depth * tanHalf) * 7.5f, 1e-3f);
        EXPECT_NEAR(e[kElemVelocity + 1], 0.0f, 1e-5f);
    }
    {
        // A wall 200 m ahead, the camera 10 m further right than a frame ago.
        const std::shared_ptr<MeshScene> wall = Wall(200.0f, -500.0f, 500.0f, -500.0f, 500.0f);
        frame.meshScene = wall.get();
        frame.prevCamera = LookAlongY(-10.0f, 0.0f, 0.0f);
        frame.prevCameraValid = 1;
        GpuRenderer gpu;
        ASSERT_TRUE(gpu.Begin({}, frame, PlainSettings(), &error, nullptr)) << error;
        ASSERT_TRUE(gpu.RenderPasses(1, &error, nullptr)) << error;
        RenderResult r;
        ASSERT_TRUE(gpu.Resolve(&r, &error)) << error;
        const float* e = r.elements.data() + (7 * 15 + 7) * kElementValues;
        EXPECT_EQ(AlphaAt(r, 7, 7), 1.0f);
        EXPECT_NEAR(e[kElemDepth], 200.0f, 1e-3f);
        EXPECT_NEAR(e[kElemVelocity], -10.0f / (200.0f * tanHalf) * 7.5f, 1e-3f);
        EXPECT_NEAR(e[kElemVelocity + 1], 0.0f, 1e-5f);
    }
}

}  // namespace
}  // namespace owgpu::test
