// Resolve and ResolveWindow on frames whose sums the tests write themselves: the mean
// image and elements, the denoiser's pass count, what it filters and what it keeps,
// the display finish against the host's, and every failure's text.
#include "tests/engines/gpu/render_fixture.h"

#include "engines/finish/finish.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/resolve/denoise.h"
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

using ResolveTest = GpuTest;

// True only when `prefix` matches at position 0 of `s`, because rfind starting at index 0 cannot
// look at any later position.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Every frame here is 16 x 16, so images hold 256 pixels and At maps (x, y) row by row.
constexpr int kSide = 16;

// A frame of kSide x kSide pixels, ready, with no samples yet. `mesh` keeps denoise
// guides (the settings ask for denoising), `elements` the element image.
class ResolveFrame {
public:
    // The wall is one triangle in the plane y = 50, held in wall_ because the frame only points at
    // it. Begin runs with no layers, so the frame is ready for SetSums; denoiseOn must follow
    // whether a mesh was given, which the denoise tests rely on.
    ResolveFrame(bool mesh, bool elements) : wall_(std::make_shared<MeshScene>(SceneFromSoup({0, 50, 0, 1, 50, 0, 1, 50, 1}))) {
        FrameParams frame;
        frame.width = frame.height = kSide;
        frame.camera = LookAlongY(0.0f, 0.0f, 0.0f);
        frame.hasElements = elements ? 1 : 0;
        frame.meshScene = mesh ? wall_.get() : nullptr;
        std::string error;
        EXPECT_TRUE(gpu.Begin({}, frame, QuietSettings(), &error, nullptr)) << error;
        EXPECT_EQ(gpu.Context()->denoiseOn, mesh ? 1 : 0);
    }

    // Stands in for `samples` passes that left these sums.
    void SetSums(int32_t samples, const std::vector<float4>& accumulation, const std::vector<float4>& normals = {},
                 const std::vector<float4>& albedos = {}) {
        // Overwrites the sample count and the device sums directly, so Resolve divides by
        // `samples` as if that many passes had run. Guides are copied with the accumulation's byte
        // count, so non-empty guide vectors must be the same length; empty ones leave the guide
        // buffers as Begin left them.
        GpuRenderContext& c = *gpu.Context();
        c.samples = samples;
        const size_t bytes = accumulation.size() * sizeof(float4);
        EXPECT_EQ(cudaMemcpy(c.accumulation, accumulation.data(), bytes, cudaMemcpyHostToDevice), cudaSuccess);
        if (!normals.empty()) {
            EXPECT_EQ(cudaMemcpy(c.denoise[kNormalGuide], normals.data(), bytes, cudaMemcpyHostToDevice), cudaSuccess);
        }
        if (!albedos.empty()) {
            EXPECT_EQ(cudaMemcpy(c.denoise[kAlbedoGuide], albedos.data(), bytes, cudaMemcpyHostToDevice), cudaSuccess);
        }
    }

    // Public so the tests can reach Context() and call Resolve and ResolveWindow on the prepared
    // frame.
    GpuRenderer gpu;

private:
    std::shared_ptr<MeshScene> wall_;
};

// Row-major index into a kSide-wide image, e.g. (3, 9) -> 9 * 16 + 3 = 147.
size_t At(int x, int y) { return static_cast<size_t>(y) * kSide + static_cast<size_t>(x); }

// No mesh and with elements; zero samples must give all-zero image and elements rather than a
// division by the zero count.
TEST_F(ResolveTest, WithoutPassesTheImageIsBlackAndTransparent) {
    ResolveFrame f(false, true);
    RenderResult r;
    std::string error;
    ASSERT_TRUE(f.gpu.Resolve(&r, &error)) << error;
    EXPECT_EQ(r.width, kSide);
    EXPECT_EQ(r.height, kSide);
    EXPECT_EQ(r.samples, 0);
    ASSERT_EQ(r.image.size(), size_t{kSide * kSide * 4});
    ASSERT_EQ(r.elements.size(), size_t{kSide * kSide * kElementValues});
    for (const float v : r.image) EXPECT_EQ(v, 0.0f);
    for (const float v : r.elements) EXPECT_EQ(v, 0.0f);
}

// Pixel i sums (0.5 i, 1, 2, 4) over 4 samples, so red resolves to 0.125 i and alpha to 1;
// elements of 8 resolve to 2, so they are averaged by the same count.
TEST_F(ResolveTest, TheImageAndElementsAreMeansOverTheSamples) {
    ResolveFrame f(false, true);
    std::vector<float4> sums(kSide * kSide);
    for (size_t i = 0; i < sums.size(); ++i) sums[i] = make_float4(0.5f * static_cast<float>(i), 1.0f, 2.0f, 4.0f);
    f.SetSums(4, sums);
    std::vector<float> elements(sums.size() * kElementValues, 8.0f);
    ASSERT_EQ(cudaMemcpy(f.gpu.Context()->elements, elements.data(), elements.size() * sizeof(float),
                         cudaMemcpyHostToDevice),
              cudaSuccess);
    RenderResult r;
    std::string error;
    ASSERT_TRUE(f.gpu.Resolve(&r, &error)) << error;
    EXPECT_EQ(r.samples, 4);
    for (size_t i = 0; i < sums.size(); ++i) {
        EXPECT_EQ(r.image[4 * i], 0.125f * static_cast<float>(i));
        EXPECT_EQ(r.image[4 * i + 3], 1.0f);
    }
    for (const float v : r.elements) EXPECT_EQ(v, 2.0f);
    // Resolving leaves the sums as they were.
    RenderResult again;
    // A second Resolve gives the same image, so Resolve must not scale or clear the accumulation.
    ASSERT_TRUE(f.gpu.Resolve(&again, &error)) << error;
    EXPECT_EQ(again.image, r.image);
}

// The table expects 5 passes below 8 samples, 4 from 8 to 31 and 3 from 32. Sigma follows 0.48 /
// sqrt(samples) inside [0.12, 0.45]: 4 -> 0.24, 8 -> 0.1697, 1 is capped at 0.45, 31 is raised to
// 0.12.
TEST_F(ResolveTest, FewerDenoisePassesAsSamplesGrow) {
    struct Case {
        int32_t samples;
        int32_t passes;
        float sigma;
    };
    const Case cases[] = {{1, 5, 0.45f}, {4, 5, 0.24f},    {7, 5, 0.18142292f}, {8, 4, 0.16970563f},
                          {31, 4, 0.12f}, {32, 3, 0.12f}, {40, 3, 0.12f}};
    for (const Case& c : cases) {
        EXPECT_EQ(DenoisePassCount(c.samples), c.passes) << c.samples;
        EXPECT_NEAR(DenoiseSigma(c.samples), c.sigma, 1e-6f) << c.samples;
    }
    // Resolve runs the prep, the passes and the remodulation: one launch each.
    for (const auto& [samples, passes] : {std::pair{40, 3}, std::pair{8, 4}, std::pair{4, 5}}) {
        // A mesh is needed here, since denoising is only on when one is given.
        ResolveFrame f(true, false);
        f.SetSums(samples, std::vector<float4>(kSide * kSide, make_float4(1, 1, 1, 1)));
        const uint64_t before = tc::CallCount(Api::Launch);
        RenderResult r;
        std::string error;
        ASSERT_TRUE(f.gpu.Resolve(&r, &error)) << error;
        // E.g. 40 samples -> 3 passes -> 5 launches counted from just before Resolve.
        EXPECT_EQ(tc::CallCount(Api::Launch) - before, static_cast<uint64_t>(passes + 2)) << samples;
    }
}

// Sums of 4 samples of a surface seen in every sample: unit normal n at distance d,
// albedo a and colour c per pixel.
struct Surface {
    // Normal; written into the normal guide weighted by the seen weight.
    float3 n;
    // Distance, stored in the normal guide's w component times the weight.
    float d;
    // Albedo; the albedo guide's w holds the weight itself.
    float3 a;
    // Colour per sample; the sums are 4 * c with alpha 4, so the pixel is opaque.
    float3 c;
};

// Builds 4-sample sums for a mesh frame from `at`, fills both guides, and returns the resolved,
// denoised image. `seen` gives each pixel's surface weight out of 4 and defaults to 4, a surface
// in every sample.
RenderResult Denoised(const std::function<Surface(int, int)>& at, const std::function<float(int, int)>& seen = {}) {
    ResolveFrame f(true, false);
    std::vector<float4> colour(kSide * kSide), normals(kSide * kSide), albedos(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Surface s = at(x, y);
            const float w = seen ? seen(x, y) : 4.0f;  // transmittance-weighted surface samples
            colour[At(x, y)] = make_float4(4 * s.c.x, 4 * s.c.y, 4 * s.c.z, 4);
            normals[At(x, y)] = make_float4(w * s.n.x, w * s.n.y, w * s.n.z, w * s.d);
            albedos[At(x, y)] = make_float4(w * s.a.x, w * s.a.y, w * s.a.z, w);
        }
    }
    f.SetSums(4, colour, normals, albedos);
    RenderResult r;
    std::string error;
    EXPECT_TRUE(f.gpu.Resolve(&r, &error)) << error;
    return r;
}

float Red(const RenderResult& r, int x, int y) { return ChannelAt(r, x, y, 0); }

TEST_F(ResolveTest, AFlatLitPlaneStaysFlatAndTexturesSurvive) {
    // Every pixel is identical, so any weighted mean of neighbours must return 0.3.
    const RenderResult flat = Denoised([](int, int) {
        return Surface{F3(0, -1, 0), 100.0f, F3(0.5f, 0.5f, 0.5f), F3(0.3f, 0.3f, 0.3f)};
    });
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) EXPECT_NEAR(Red(flat, x, y), 0.3f, 1e-6f);

    // A checkerboard texture under even light: the colour over the albedo is even, so
    // the texture comes back as it was.
    const auto checker = [](int x, int y) { return (x + y) % 2 == 0 ? 0.2f : 0.8f; };
    // Colour over albedo is 0.5 everywhere, so the filter sees an even field; multiplying back by
    // the albedo gives 0.1 on even squares and 0.4 on odd ones.
    const RenderResult textured = Denoised([&](int x, int y) {
        const float a = checker(x, y);
        return Surface{F3(0, -1, 0), 100.0f, F3(a, a, a), F3(0.5f * a, 0.5f * a, 0.5f * a)};
    });
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) EXPECT_NEAR(Red(textured, x, y), 0.5f * checker(x, y), 1e-6f);
}

TEST_F(ResolveTest, NoiseIsSmoothed) {
    // A hash of the pixel coordinates, mapped to [-0.05, 0.05); the albedo of 1 leaves it
    // unchanged when divided out.
    const auto noise = [](int x, int y) {
        const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
        return static_cast<float>(h % 1000u) / 1000.0f * 0.1f - 0.05f;
    };
    const RenderResult r = Denoised([&](int x, int y) {
        const float c = 0.2f + noise(x, y);
        return Surface{F3(0, -1, 0), 100.0f, F3(1, 1, 1), F3(c, c, c)};
    });
    double before = 0.0, after = 0.0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            before += std::fabs(noise(x, y));
            after += std::fabs(Red(r, x, y) - 0.2f);
        }
    }
    // The summed absolute error about 0.2 must shrink by more than 70%.
    EXPECT_LT(after, 0.3 * before);
}

TEST_F(ResolveTest, NormalAndDepthEdgesStopTheFilter) {
    // Three planes of nearly one brightness, which the luminance stop alone would let
    // mix: the left half faces the camera at 0.2, the right half faces sideways at
    // 0.25 (a normal edge), and the top rows of the left half lie 200 m further at
    // 0.25 (a depth edge).
    const auto far = [](int x, int y) { return y < 4 && x < kSide / 2; };
    // The right half's normal (1, 0, 0) and the far rows' distance of 300 against 100 must each
    // stop any mixing, to within 1e-5.
    const RenderResult r = Denoised([&](int x, int y) {
        const bool right = x >= kSide / 2;
        const float c = right || far(x, y) ? 0.25f : 0.2f;
        return Surface{right ? F3(1, 0, 0) : F3(0, -1, 0), far(x, y) ? 300.0f : 100.0f, F3(1, 1, 1), F3(c, c, c)};
    });
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) EXPECT_NEAR(Red(r, x, y), x >= kSide / 2 || far(x, y) ? 0.25f : 0.2f, 1e-5f);
}

TEST_F(ResolveTest, APixelWithASurfaceInHalfItsSamplesOrLessIsKept) {
    // Pixel (5, 5) is a bright 5.0 with weight 2 of 4, while its neighbours are 0.3 with full
    // weight.
    const RenderResult r = Denoised(
        [](int x, int y) {
            const float c = x == 5 && y == 5 ? 5.0f : 0.3f;
            return Surface{F3(0, -1, 0), 100.0f, F3(0.5f, 0.5f, 0.5f), F3(c, c, c)};
        },
        [](int x, int y) { return x == 5 && y == 5 ? 2.0f : 4.0f; });  // seen in 2 of 4 samples
    // Colour 20 / 4 = 5 comes back exactly, so this pixel is left out of the filter.
    EXPECT_EQ(Red(r, 5, 5), 5.0f);
    EXPECT_NEAR(Red(r, 6, 5), 0.3f, 1e-6f);  // and it lends its neighbours nothing
    EXPECT_NEAR(Red(r, 4, 4), 0.3f, 1e-6f);
}

// The host finish of one pixel, along the centre ray of a camera looking along +y.
owfinish::Rgba HostFinish(const GpuRenderContext& c, const float* pixel, int x, int y) {
    // Maps the pixel centre to [-1, 1] with y flipped so row 0 is the top, e.g. x = 0 -> sx =
    // -0.9375. It then normalises (dx, 1, dz), with aspect scaling the vertical, and finishes the
    // pixel on the host along that ray.
    const ViewDev& v = c.view;
    const double sx = 2.0 * (x + 0.5) / kSide - 1.0, sy = 1.0 - 2.0 * (y + 0.5) / kSide;
    const double dx = sx * v.tanHalfFov, dz = sy * v.tanHalfFov * v.aspect;
    const double len = std::sqrt(dx * dx + 1.0 + dz * dz);
    return owfinish::FinishPixel(c.finish, pixel,
                                 owfinish::Float3{static_cast<float>(dx / len), static_cast<float>(1.0 / len),
                                                  static_cast<float>(dz / len)});
}

// Clamps to [0, 255] and rounds to nearest, e.g. 0.5 -> floor(128.0) = 128. A NaN fails both
// comparisons and gives 0.
int HostByte(float v) { return v >= 1.0f ? 255 : (v > 0.0f ? static_cast<int>(std::floor(255.0 * v + 0.5)) : 0); }

TEST_F(ResolveTest, TheWindowIsTheHostFinishAsOpaqueBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each of the three background modes is checked against the host finish.
    for (const int mode : {0, 1, 2}) {
        ResolveFrame f(false, false);
        GpuRenderContext& c = *f.gpu.Context();
        c.finish.backgroundMode = mode;
        std::vector<float4> sums(kSide * kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Alpha runs from 0 at x = 0 to 1 at x = 15; the sums are doubled for 2 samples,
                // so the mean is (hdr * a, 0.6 a, 0.1 a, a).
                const float a = static_cast<float>(x) / (kSide - 1);  // transparent to opaque
                const float hdr = 0.05f + 0.4f * static_cast<float>(y);  // up to 6: the tone curve's range
                sums[At(x, y)] = make_float4(2 * hdr * a, 2 * 0.6f * a, 2 * 0.1f * a, 2 * a);
            }
        }
        // A NaN red and alpha at (3, 9) must come out black in every mode.
        sums[At(3, 9)] = make_float4(nan, 1.0f, 1.0f, nan);
        f.SetSums(2, sums);
        std::vector<uint8_t> window;
        std::string error;
        ASSERT_TRUE(f.gpu.ResolveWindow(&window, &error)) << error;
        ASSERT_EQ(window.size(), size_t{kSide * kSide * 4});
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float4 s = sums[At(x, y)];
                const float pixel[4] = {s.x / 2, s.y / 2, s.z / 2, s.w / 2};
                const owfinish::Rgba host = HostFinish(c, pixel, x, y);
                const uint8_t* b = &window[4 * At(x, y)];
                // The window is stored blue, green, red, alpha, so bytes 0 and 2 compare against
                // the host's b and r; one step of rounding is allowed.
                EXPECT_NEAR(b[0], HostByte(host.b), 1) << mode << " " << x << " " << y;
                EXPECT_NEAR(b[1], HostByte(host.g), 1) << mode << " " << x << " " << y;
                EXPECT_NEAR(b[2], HostByte(host.r), 1) << mode << " " << x << " " << y;
                EXPECT_EQ(b[3], 255);
            }
        }
        const uint8_t* broken = &window[4 * At(3, 9)];
        EXPECT_EQ(broken[0] + broken[1] + broken[2], 0) << mode;
    }
}

// `nth` picks which call of `api` fails. With a mesh, the first memcpy belongs to denoise, so it
// comes before the image download; with elements, the element download is the second memcpy. One
// sample means 5 denoise passes and 7 launches, so launch 4 falls inside the passes.
TEST_F(ResolveTest, EachFailureSaysWhere) {
    struct Case {
        bool mesh, elements, window;
        Api api;
        uint64_t nth;
        const char* text;
    };
    const Case cases[] = {
        {false, false, false, Api::Memcpy, 1, "image download: "},
        {false, true, false, Api::Memcpy, 2, "element download: "},
        {true, false, false, Api::Launch, 1, "denoise: "},
        {true, false, false, Api::Launch, 4, "denoise: "},
        {true, false, false, Api::Memcpy, 1, "denoise: "},
        {false, false, true, Api::Launch, 1, "finish kernel: "},
        {false, false, true, Api::Memcpy, 1, "window download: "},
    };
    for (const Case& c : cases) {
        // Out of the device's memory, the failure says so beside its words.
        for (const cudaError_t code : {cudaErrorLaunchFailure, cudaErrorMemoryAllocation}) {
            // Tags every failure below with the error code, since each case runs for both codes.
            SCOPED_TRACE(cudaGetErrorString(code));
            ResolveFrame f(c.mesh, c.elements);
            f.SetSums(1, std::vector<float4>(kSide * kSide, make_float4(0.5f, 0.5f, 0.5f, 1.0f)));
            tc::FailCall(c.api, c.nth, code);
            std::string error;
            RenderResult r;
            std::vector<uint8_t> window;
            // The string overload gives the text; the StageError overload below must give the same
            // text.
            EXPECT_FALSE(c.window ? f.gpu.ResolveWindow(&window, &error) : f.gpu.Resolve(&r, &error)) << c.text;
            EXPECT_TRUE(StartsWith(error, c.text)) << error;
            tc::ClearFailures();
            // Re-armed so the StageError overload meets the same failing call.
            tc::FailCall(c.api, c.nth, code);
            StageError failure;
            EXPECT_FALSE(c.window ? f.gpu.ResolveWindow(&window, &failure) : f.gpu.Resolve(&r, &failure)) << c.text;
            EXPECT_EQ(failure.text, error);
            EXPECT_EQ(failure.stage, RenderStage::GpuEngine);
            // Only cudaErrorMemoryAllocation marks the failure as out of memory; a launch failure
            // leaves it false.
            EXPECT_EQ(failure.outOfMemory, code == cudaErrorMemoryAllocation) << error;
            tc::ClearFailures();
            // The next resolve works again, and leaves no failure.
            EXPECT_TRUE(c.window ? f.gpu.ResolveWindow(&window, &error) : f.gpu.Resolve(&r, &error)) << error;
            EXPECT_TRUE(c.window ? f.gpu.ResolveWindow(&window, &failure) : f.gpu.Resolve(&r, &failure));
            EXPECT_FALSE(failure.Failed()) << failure.text;
        }
    }
}

}  // namespace
}  // namespace owgpu::test
