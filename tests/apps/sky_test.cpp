// `wildhold sky`: its options, the file names of its elements and window image, its
// threads, and what it says when memory runs out: this program fails every allocation
// of at least a chosen size while a test asks it to.
#include "../failing_allocations.h"
#include "apps/cli_options.h"
#include "apps/sky_render.h"
#include "apps/sky_scene.h"
#include "platform/cuda/cuda_test_control.h"
#include "tests/common/ending_signal_masks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wh::app::CliOptions;

bool Parse(std::vector<const char*> args, CliOptions& options, std::string& error) {
    args.insert(args.begin(), "wildhold");
    return wh::app::ParseCliOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(SkyOptions, ParsesTheSkyCommand) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"sky"}, o, error)) << error;
    EXPECT_EQ(o.command, wh::app::Command::Sky);
    EXPECT_EQ(o.width, 0);
    EXPECT_FALSE(o.elements);

    ASSERT_TRUE(Parse({"sky", "--width", "320", "--height=200", "--samples", "8", "--threads=2", "--elements",
                       "--out", "s.png", "--smoke"},
                      o, error))
        << error;
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 200);
    EXPECT_EQ(o.samples, 8);
    EXPECT_EQ(o.threads, 2);
    EXPECT_TRUE(o.elements);
    EXPECT_TRUE(o.smoke);
    EXPECT_EQ(o.outPath, "s.png");

    // Without the command the growth job is the default and sky options are unknown.
    ASSERT_TRUE(Parse({"--smoke"}, o, error));
    EXPECT_EQ(o.command, wh::app::Command::Grow);
    EXPECT_FALSE(Parse({"--width", "5"}, o, error));
    EXPECT_EQ(error, "unknown argument '--width'");
}

TEST(SkyOptions, RejectsBadNumbers) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"sky", "--width", "3"}, "--width needs a whole number from 4 to 8192, not '3'"},
        {{"sky", "--height=12x"}, "--height needs a whole number from 4 to 8192, not '12x'"},
        {{"sky", "--samples", "0"}, "--samples needs a whole number from 1 to 256, not '0'"},
        {{"sky", "--threads", "-1"}, "--threads needs a whole number from 1 to 32, not '-1'"},
        {{"sky", "--samples"}, "--samples needs a value"},
        {{"sky", "--width="}, "--width needs a value"},
        {{"sky", "--widthx=3"}, "unknown argument '--widthx=3'"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SkyOptions, TheGpuEngineAndItsOptions) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"sky", "--smoke"}, o, error)) << error;
    EXPECT_EQ(o.engine, wh::app::SkyEngine::Cpu);
    ASSERT_TRUE(Parse({"sky", "--window", "--engine=gpu", "--lightning", "--mesh"}, o, error)) << error;
    EXPECT_EQ(o.engine, wh::app::SkyEngine::Gpu);
    EXPECT_TRUE(o.window);
    EXPECT_TRUE(o.lightning);
    EXPECT_TRUE(o.mesh);

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"sky", "--engine", "cuda"}, "--engine needs cpu or gpu, not 'cuda'"},
        {{"sky", "--engine"}, "--engine needs a value"},
        {{"sky", "--window"}, "--window needs --engine gpu: the CPU engine draws clouds, sky and sun only"},
        {{"sky", "--engine", "cpu", "--mesh"}, "--mesh needs --engine gpu: the CPU engine draws clouds, sky and sun only"},
        {{"sky", "--lightning"}, "--lightning needs --engine gpu: the CPU engine draws clouds, sky and sun only"},
        {{"sky", "--engine", "gpu", "--threads", "2"},
         "--threads is for the CPU engine: the GPU engine's device sizes its own threads"},
        {{"grow", "--engine", "gpu"}, "unknown argument '--engine'"},
        {{"plants", "--window"}, "unknown argument '--window'"},
        {{"--lightning"}, "unknown argument '--lightning'"},
        {{"grow", "--mesh"}, "unknown argument '--mesh'"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SkyFiles, ElementPathsBesideTheImage) {
    EXPECT_EQ(wh::app::ElementPath("out/sky.png", "WHD Z Depth"), "out/sky_WHD_Z_Depth.png");
    EXPECT_EQ(wh::app::ElementPath("sky", "WHD Alpha"), "sky_WHD_Alpha.png");
    const std::vector<std::string> paths = wh::app::SkyOutputPaths("out/sky.png", false, true);
    EXPECT_EQ(paths, (std::vector<std::string>{"out/sky.png", "out/sky_window.png"}));
    EXPECT_EQ(wh::app::SkyOutputPaths("out/sky.png", true, true).size(), 14u);
}

// The CPU engine's render thread, and the pool threads it uses, leave the ending
// signals to the main thread.
TEST(SkyRender, ItsThreadsBlockTheEndingSignals) {
    wh::app::SkyRenderOptions options;
    options.samples = 1;
    std::vector<std::string> taking;
    std::vector<wh::app::SkyImage> images;
    wh::app::SkyRenderStats stats;
    std::string error;
    ASSERT_TRUE(wh::app::RenderSkyImages(
        wh::app::MakeDefaultSkyJob(16, 9, false, true), options,
        [&taking](int, int) {
            for (std::string& tid : wh::test::ThreadsTakingEndingSignals()) taking.push_back(std::move(tid));
        },
        images, stats, error))
        << error;
    EXPECT_EQ(taking, std::vector<std::string>{});
}

// Out of memory on either engine, in the GPU's passes or resolve or the CPU engine's
// grids or image, the render fails saying so once and what to lower: the frame, and
// the render elements and the mesh scene where they were asked for. A failure of
// another kind says nothing to lower.
TEST(SkyRender, OutOfMemoryItSaysWhatToLower) {
    namespace tc = cpu::testcontrol;
    const std::string frame = ". It renders a 32 x 18 sky: render a smaller sky (--width, --height)";
    const struct {
        const char* what;
        wh::app::SkyEngine engine;
        bool elements, mesh;
        int armAt;  // GPU engine: the progress call that arms `api` to fail with `code`
        cpu::Api api;
        cudaError_t code;
        std::size_t failFrom;  // CPU engine: host allocations of this size or more fail
        std::string error;
    } cases[] = {
        {"the GPU's pass", wh::app::SkyEngine::Gpu, false, false, 0, cpu::Api::Launch, cudaErrorMemoryAllocation, 0,
         "GPU pass failed: render kernel: out of memory" + frame},
        {"the GPU's resolve", wh::app::SkyEngine::Gpu, true, false, 1, cpu::Api::Memcpy, cudaErrorMemoryAllocation, 0,
         "GPU resolve failed: image download: out of memory" + frame + " or leave out --elements"},
        {"the GPU's denoise", wh::app::SkyEngine::Gpu, true, true, 1, cpu::Api::Memcpy, cudaErrorMemoryAllocation, 0,
         "GPU resolve failed: denoise: out of memory" + frame + " or leave out --elements or --mesh"},
        {"the GPU's pass, not for memory", wh::app::SkyEngine::Gpu, false, false, 0, cpu::Api::Launch,
         cudaErrorLaunchFailure, 0, "GPU pass failed: render kernel: unspecified launch failure"},
        {"the CPU engine's grid", wh::app::SkyEngine::Cpu, false, false, 0, cpu::Api::Launch, cudaSuccess, 1u << 20,
         "render failed: the density grid could not be built: out of memory" + frame},
        {"the CPU engine's image", wh::app::SkyEngine::Cpu, false, false, 0, cpu::Api::Launch, cudaSuccess,
         32u * 18u * 4u * sizeof(float), "render failed: out of memory" + frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderJob job = wh::app::MakeDefaultSkyJob(32, 18, c.elements, true);
        if (c.mesh) job.meshScene = wh::app::MakeSkyMeshScene();
        wh::app::SkyRenderOptions options;
        options.samples = 1;
        options.engine = c.engine;
        int calls = 0;
        const auto progress = [&](int, int) {
            if (c.engine == wh::app::SkyEngine::Gpu && calls++ == c.armAt) tc::FailCall(c.api, 1, c.code);
        };
        std::vector<wh::app::SkyImage> images;
        wh::app::SkyRenderStats stats;
        std::string error;
        failing_allocations::failFrom = c.failFrom;
        const bool ok = wh::app::RenderSkyImages(job, options, progress, images, stats, error);
        failing_allocations::failFrom = 0;
        tc::ClearFailures();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(images.empty());
    }
}

}  // namespace
