// The GPU engine end to end on the CPU backend: a frame with clouds, a mesh, lightning,
// elements and denoising comes out byte for byte the same on one launch thread and
// on all, and the CPU engine's small job looks the same on both engines where they
// share the model (the coverage) while their lighting is their own.
#include "tests/engines/gpu/render_fixture.h"

#include "engines/cpu/cpu_renderer.h"
#include "tests/engines/cpu/cpu_renderer_fixture.h"
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;

using EndToEndTest = GpuTest;

// SmallJob's deck over a ground plane with a box and a glass pane in front of the
// camera, lightning in every frame and the render elements.
RenderJob StormOverAYard() {
    RenderJob job = whtest::SmallJob();
    job.width = 64;
    job.height = 64;
    job.hasElements = 1;
    job.settings.ltOn = 1;
    job.settings.ltMode = 1;
    std::vector<float> soup = {-3000, -3000, 0, 3000, -3000, 0, 3000, 3000, 0,  // ground
                               -3000, -3000, 0, 3000, 3000, 0, -3000, 3000, 0,
                               -60, -2700, 0, 60, -2700, 0, 60, -2700, 200,  // a wall facing the camera
                               -60, -2700, 0, 60, -2700, 200, -60, -2700, 200,
                               80, -2800, 0, 160, -2800, 0, 160, -2800, 120,  // a glass pane
                               80, -2800, 0, 160, -2800, 120, 80, -2800, 120};
    MeshScene scene = SceneFromSoup(std::move(soup));
    MeshMaterial glass;
    glass.transmission = 1.0f;
    glass.thinWalled = 1;
    scene.materials.push_back(glass);
    scene.faceMaterials[4] = scene.faceMaterials[5] = 1;
    scene.contentHash = MeshContentHash(scene);
    job.meshScene = std::make_shared<MeshScene>(std::move(scene));
    return job;
}

struct Frame {
    RenderResult result;
    std::vector<uint8_t> window;
    GpuStats stats;
};

Frame RenderFresh(const RenderJob& job, unsigned threads, int samples) {
    GpuTest::ResetAll();  // every grid is baked again, on this thread count
    tc::SetLaunchThreads(threads);
    Frame f;
    GpuRenderer gpu;
    EXPECT_TRUE(RenderGpu(gpu, job, samples, &f.result));
    std::string error;
    EXPECT_TRUE(gpu.ResolveWindow(&f.window, &error)) << error;
    f.stats = gpu.GetStats();
    return f;
}

bool SameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(EndToEndTest, OneThreadAndAllThreadsGiveTheSameBytes) {
    const RenderJob job = StormOverAYard();
    const Frame one = RenderFresh(job, 1, 2);
    const Frame all = RenderFresh(job, 0, 2);
    ASSERT_GT(one.stats.boltSegments, 0);
    ASSERT_EQ(one.result.elements.size(), size_t{64} * 64 * kElementValues);
    EXPECT_TRUE(SameBytes(one.result.image, all.result.image));
    EXPECT_TRUE(SameBytes(one.result.elements, all.result.elements));
    EXPECT_EQ(one.window, all.window);

    // The frame holds every kind of pixel: sky, cloud, surface.
    int sky = 0, cloud = 0, surface = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float a = AlphaAt(one.result, x, y);
            sky += a == 0.0f;
            surface += a == 1.0f;
            cloud += a > 0.0f && a < 1.0f;
        }
    }
    EXPECT_GT(sky, 0);
    EXPECT_GT(cloud, 0);
    EXPECT_GT(surface, 0);
}

// Mean absolute difference of alpha between the GPU image and the CPU image read
// through `at` (the identity, or a mirror or shift of it).
double AlphaDifference(const RenderResult& gpu, const RenderResult& cpuImage,
                       const std::function<std::pair<int, int>(int, int)>& at) {
    double sum = 0.0;
    for (int y = 0; y < gpu.height; ++y) {
        for (int x = 0; x < gpu.width; ++x) {
            const auto [cx, cy] = at(x, y);
            sum += std::fabs(AlphaAt(gpu, x, y) - AlphaAt(cpuImage, cx, cy));
        }
    }
    return sum / (gpu.width * gpu.height);
}

// Pearson correlation of the pixels' luminance.
double LuminanceCorrelation(const RenderResult& a, const RenderResult& b,
                            const std::function<std::pair<int, int>(int, int)>& at) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double n = a.width * a.height;
    const auto lum = [](const RenderResult& r, int x, int y) {
        return 0.2126 * ChannelAt(r, x, y, 0) + 0.7152 * ChannelAt(r, x, y, 1) + 0.0722 * ChannelAt(r, x, y, 2);
    };
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const auto [bx, by] = at(x, y);
            const double u = lum(a, x, y), v = lum(b, bx, by);
            sa += u;
            sb += v;
            saa += u * u;
            sbb += v * v;
            sab += u * v;
        }
    }
    const double cov = sab / n - sa / n * sb / n;
    return cov / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
}

TEST_F(EndToEndTest, SmallJobLooksAsTheCpuEngineDrawsIt) {
    RenderJob job = whtest::SmallJob();
    job.width = 48;  // fine enough for a one-pixel cloud edge to count
    job.height = 32;
    GpuRenderer gpu;
    RenderResult g, c;
    ASSERT_TRUE(RenderGpu(gpu, job, 8, &g));
    std::string error;
    ASSERT_TRUE(owcpu::RenderFrameCpu(job, 8, &c, nullptr, nullptr, &error)) << error;
    const int w = job.width, h = job.height;
    const auto same = [](int x, int y) { return std::pair{x, y}; };
    const auto mirrorX = [w](int x, int y) { return std::pair{w - 1 - x, y}; };
    const auto mirrorY = [h](int x, int y) { return std::pair{x, h - 1 - y}; };
    const auto shiftX = [w](int x, int y) { return std::pair{std::min(x + 3, w - 1), y}; };
    const auto shiftY = [h](int x, int y) { return std::pair{x, std::min(y + 3, h - 1)}; };

    // Coverage. Both engines evaluate one model, but the CPU engine marches its grid
    // (voxels of 140 m here, trilinear), which smears the model's edges into thin
    // partly covered margins; the GPU engine marches the model itself where the grid
    // is not empty. So pixels agree to a few hundredths of alpha on average (about
    // 0.06 measured), and the CPU's cover is a few hundredths larger. A mirrored image
    // or one shifted by 3 pixels differs by 0.09 to 0.3.
    const double tolerance = 0.075;
    EXPECT_LT(AlphaDifference(g, c, same), tolerance);
    for (const auto& moved : {std::function(mirrorX), std::function(mirrorY), std::function(shiftX),
                              std::function(shiftY)})
        EXPECT_GT(AlphaDifference(g, c, moved), tolerance);
    double coverG = 0.0, coverC = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            coverG += AlphaAt(g, x, y);
            coverC += AlphaAt(c, x, y);
        }
    }
    EXPECT_NEAR(coverG / (w * h), coverC / (w * h), 0.08);

    // Colour. The lighting is each engine's own: the GPU engine scales the normalised
    // phase by 2.1 and lights the sky at 0.3 of its colours, the CPU engine by 2 pi
    // and 0.75, so its clouds are several times brighter (about 10 times here) and
    // warmer (more sun). What both keep is where the light falls: the brightness of
    // the pixels correlates (0.49 measured; 0.07 mirrored), and the mean colour stays
    // within a band of the CPU's.
    EXPECT_GT(LuminanceCorrelation(g, c, same), 0.35);
    EXPECT_LT(LuminanceCorrelation(g, c, mirrorX), 0.2);
    EXPECT_LT(LuminanceCorrelation(g, c, mirrorY), 0.2);
    for (int ch = 0; ch < 3; ++ch) {
        double sumG = 0.0, sumC = 0.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                sumG += ChannelAt(g, x, y, ch);
                sumC += ChannelAt(c, x, y, ch);
            }
        }
        EXPECT_GT(sumG / sumC, 0.03) << "channel " << ch;
        EXPECT_LT(sumG / sumC, 0.5) << "channel " << ch;
    }
}

}  // namespace
}  // namespace owgpu::test
