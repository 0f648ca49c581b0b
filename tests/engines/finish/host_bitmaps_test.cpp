// Writing results into host bitmaps: size guards, the finished image under each
// colour-management mode, the 12 render elements, view rays and the environment block.
#include "engines/finish/host_bitmaps.h"

#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/cpu/pixel_ray.h"
#include "engines/records/render_job.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/core/host_test_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

namespace tc = simhost::testcontrol;

const BMM_Color_fl kSentinel(0.25f, 0.5f, 0.75f, 0.125f);

class HostBitmaps : public ::testing::Test {
protected:
    void SetUp() override { tc::ResetCore(); }
    void TearDown() override { tc::ResetCore(); }
};

// A 4 x 3 job looking along +y; pixel (0, 0) is empty, pixel (1, 0) a cloud at
// 30 km with alpha 0.5, the rest opaque grey at 70 km.
struct Fixture {
    RenderJob job;
    RenderResult result;
    Fixture() {
        job.width = 4;
        job.height = 3;
        job.camera = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
        job.velocityScale = 2.0f;
        result.width = 4;
        result.height = 3;
        result.samples = 1;
        result.image.assign(4 * 3 * 4, 0.0f);
        result.elements.assign(4 * 3 * kElementValues, 0.0f);
        for (int p = 1; p < 12; ++p) {
            const float a = p == 1 ? 0.5f : 1.0f;
            const float depth = p == 1 ? 30000.0f : 70000.0f;
            float* c = &result.image[static_cast<size_t>(p) * 4];
            c[0] = c[1] = c[2] = 0.4f * a;
            c[3] = a;
            float* e = &result.elements[static_cast<size_t>(p) * kElementValues];
            e[0] = 0.1f;  // direct sun
            e[1] = 0.2f;
            e[2] = 0.3f;
            e[3] = 0.05f;  // skylight
            e[kElemDepth] = depth * a;
            e[kElemThickness] = 4.0f;
        }
    }
};

BMM_Color_fl Pixel(const Bitmap& b, int x, int y) { return tc::ReadPixel(b, x, y); }

void ExpectColour(const BMM_Color_fl& c, float r, float g, float b, float a, float tol = 1e-6f) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
    EXPECT_NEAR(c.a, a, tol);
}

bool Untouched(const Bitmap& b) {
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const BMM_Color_fl c = Pixel(b, x, y);
            if (c.r != kSentinel.r || c.g != kSentinel.g || c.b != kSentinel.b || c.a != kSentinel.a) return false;
        }
    }
    return true;
}

TEST_F(HostBitmaps, MismatchedOrShortResultsWriteNothing) {
    Fixture f;
    Bitmap taller(4, 4);
    tc::FillBitmap(taller, kSentinel);
    WriteFinalImage(&taller, f.job, f.result, f.job.settings, false);
    for (int kind = 0; kind < kRenderElementKinds; ++kind) {
        WriteRenderElement(&taller, kind, f.job, f.result, f.job.settings);
    }
    EXPECT_TRUE(Untouched(taller));

    // An image shorter than its size says is refused before any read.
    Bitmap same(4, 3);
    tc::FillBitmap(same, kSentinel);
    f.result.image.resize(4 * 3 * 4 - 1);
    WriteFinalImage(&same, f.job, f.result, f.job.settings, false);
    WriteRenderElement(&same, 0, f.job, f.result, f.job.settings);
    EXPECT_TRUE(Untouched(same));

    // No bitmap, or one without storage, is silently skipped.
    WriteFinalImage(nullptr, f.job, f.result, f.job.settings, false);
    Bitmap empty;
    WriteRenderElement(&empty, 3, f.job, f.result, f.job.settings);
    FillBitmap(nullptr, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(empty.Width(), 0);
}

TEST_F(HostBitmaps, FillBitmapSetsEveryPixel) {
    Bitmap b(5, 2);
    FillBitmap(&b, 0.1f, 0.2f, 0.3f, 0.4f);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) ExpectColour(Pixel(b, x, y), 0.1f, 0.2f, 0.3f, 0.4f);
    }
}

TEST_F(HostBitmaps, FinalImageUnderEachColourMode) {
    Fixture f;
    f.job.settings.background = 2;  // host colour (0.5 grey)
    const float grey = owfinish::ToneMapValue(0.4f, 1);
    struct Case {
        bool present;
        int mode;
        float cloud;       // opaque grey pixel after the finish
        float background;  // the host colour behind the empty pixel
    };
    const Case cases[] = {
        {true, 0, std::pow(grey, 1.0f / 2.2f), 0.5f},  // the renderer applies the gamma
        {true, 1, grey, std::pow(0.5f, 2.2f)},           // the host applies the gamma
        {true, 2, 0.4f, std::pow(0.5f, 2.2f)},           // the host applies curve and gamma
        {true, 3, 0.4f, std::pow(0.5f, 2.2f)},
        {false, 0, grey, std::pow(0.5f, 2.2f)},          // no manager counts as mode 1
    };
    for (const Case& c : cases) {
        tc::SetColorPipelinePresent(c.present);
        tc::SetColorPipelineMode(c.mode);
        EXPECT_EQ(HostColourMode(), c.present ? c.mode : 1);
        Bitmap b(4, 3);
        WriteFinalImage(&b, f.job, f.result, f.job.settings, false);
        const BMM_Color_fl cloud = Pixel(b, 2, 1);
        EXPECT_NEAR(cloud.r, c.cloud, 1e-5f) << "mode " << c.mode << " present " << c.present;
        EXPECT_EQ(cloud.a, 1.0f);
        const BMM_Color_fl bg = Pixel(b, 0, 0);
        EXPECT_NEAR(bg.r, c.background, 1e-5f) << "mode " << c.mode << " present " << c.present;
        EXPECT_EQ(bg.a, 1.0f);

        // Transparent: the empty pixel stays empty whatever the background setting.
        WriteFinalImage(&b, f.job, f.result, f.job.settings, true);
        ExpectColour(Pixel(b, 0, 0), 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

TEST_F(HostBitmaps, FinalImageIsTheFinishAlongPixelRays) {
    Fixture f;
    f.job.settings.background = 1;
    tc::SetColorPipelineMode(0);
    Bitmap b(4, 3);
    WriteFinalImage(&b, f.job, f.result, f.job.settings, false);
    owfinish::FinishConst fc;
    owfinish::BuildFinishParams(&fc, f.job.settings, owfinish::MakeFloat3(f.job.sunDir.data()),
                                owfinish::MakeFloat3(f.job.background.data()));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            owfinish::Float3 d;
            PixelRay(f.job, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, &d);
            const owfinish::Rgba want = owfinish::FinishPixel(fc, &f.result.image[static_cast<size_t>(y * 4 + x) * 4], d);
            ExpectColour(Pixel(b, x, y), want.r, want.g, want.b, want.a);
        }
    }
}

TEST_F(HostBitmaps, ElementTable) {
    Fixture f;
    RenderSettings s = f.job.settings;
    s.exposure = 2.0f;
    s.depthMin = 0.0f;
    s.depthRange = 60000.0f;
    s.odRange = 8.0f;
    s.velRange = 32.0f;
    f.result.elements[1 * kElementValues + kElemVelocity] = 0.5f * 8.0f;  // 8 px right at alpha 0.5
    auto element = [&](int kind) {
        auto b = std::make_unique<Bitmap>(4, 3);
        WriteRenderElement(b.get(), kind, f.job, f.result, s);
        return b;
    };
    // Alpha.
    ExpectColour(Pixel(*element(0), 1, 0), 0.5f, 0.5f, 0.5f, 1.0f);
    ExpectColour(Pixel(*element(0), 0, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    // Direct sun and skylight scaled by exposure; ground bounce and haze stay 0 for CPU results.
    ExpectColour(Pixel(*element(3), 1, 0), 0.2f, 0.4f, 0.6f, 0.5f);
    ExpectColour(Pixel(*element(4), 2, 0), 0.1f, 0.0f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(5), 2, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(6), 2, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    // Z depth: 30 km is halfway through the range, 70 km beyond it, an empty pixel 0.
    ExpectColour(Pixel(*element(7), 1, 0), 0.5f, 0.5f, 0.5f, 1.0f);
    ExpectColour(Pixel(*element(7), 2, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(7), 0, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    // Velocity: 8 px x velocityScale 2 over a range of 32 px; still and empty pixels mid-grey.
    ExpectColour(Pixel(*element(8), 1, 0), 0.5f / 32.0f * 16.0f + 0.5f, 0.5f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(8), 0, 0), 0.5f, 0.5f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(8), 2, 0), 0.5f, 0.5f, 0.0f, 1.0f);
    // Thickness, sun shadow (0 from the CPU engine), raw depth.
    ExpectColour(Pixel(*element(9), 2, 0), 0.5f, 0.5f, 0.5f, 1.0f);
    ExpectColour(Pixel(*element(10), 1, 0), 0.0f, 0.0f, 0.0f, 0.5f);
    ExpectColour(Pixel(*element(11), 1, 0), 30000.0f, 30000.0f, 30000.0f, 1.0f, 1e-2f);
    ExpectColour(Pixel(*element(11), 0, 0), 0.0f, 0.0f, 0.0f, 0.0f);
    // Unknown kinds: opaque black.
    ExpectColour(Pixel(*element(12), 1, 1), 0.0f, 0.0f, 0.0f, 1.0f);

    // Without element values every element is still written from coverage alone.
    f.result.elements.clear();
    ExpectColour(Pixel(*element(0), 1, 0), 0.5f, 0.5f, 0.5f, 1.0f);
    ExpectColour(Pixel(*element(3), 1, 0), 0.0f, 0.0f, 0.0f, 0.5f);
    ExpectColour(Pixel(*element(7), 1, 0), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(8), 1, 0), 0.5f, 0.5f, 0.0f, 1.0f);
    ExpectColour(Pixel(*element(11), 1, 0), 0.0f, 0.0f, 0.0f, 0.0f);

    // Elements shorter than asked count as no values.
    f.result.elements.assign(4 * 3 * kElementValues - 1, 1.0f);
    ExpectColour(Pixel(*element(9), 1, 0), 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST_F(HostBitmaps, CloudsOnlyAndSkyBackground) {
    Fixture f;
    f.job.settings.background = 1;  // sky behind the final image
    auto element = [&](int kind) {
        auto b = std::make_unique<Bitmap>(4, 3);
        WriteRenderElement(b.get(), kind, f.job, f.result, f.job.settings);
        return b;
    };
    // Clouds only keeps the empty pixel transparent.
    ExpectColour(Pixel(*element(1), 0, 0), 0.0f, 0.0f, 0.0f, 0.0f);

    // With display output, the sky element is the sky the final image shows behind an
    // empty pixel, in every colour mode (linearised exactly when the final image
    // linearises it).
    for (int mode : {0, 1, 2}) {
        tc::SetColorPipelineMode(mode);
        Bitmap final(4, 3);
        WriteFinalImage(&final, f.job, f.result, f.job.settings, false);
        const auto sky = element(2);
        const BMM_Color_fl want = Pixel(final, 0, 0);
        ExpectColour(Pixel(*sky, 0, 0), want.r, want.g, want.b, 1.0f);
        EXPECT_EQ(Pixel(*sky, 3, 2).a, 1.0f);  // behind covered pixels too
    }
    tc::SetColorPipelineMode(1);
    const BMM_Color_fl linear = Pixel(*element(2), 0, 0);
    tc::SetColorPipelineMode(0);
    const BMM_Color_fl display = Pixel(*element(2), 0, 0);
    EXPECT_NEAR(linear.b, std::pow(display.b, 2.2f), 1e-5f);

    // A linear output space linearises the final image's sky, but the element's only
    // when the host applies the gamma (colour mode other than 0).
    f.job.settings.outputSpace = 1;
    for (int mode : {0, 1}) {
        tc::SetColorPipelineMode(mode);
        const BMM_Color_fl sky = Pixel(*element(2), 0, 0);
        const BMM_Color_fl want = mode == 0 ? display : linear;
        ExpectColour(sky, want.r, want.g, want.b, 1.0f);
    }
    tc::SetColorPipelineMode(0);
    Bitmap final(4, 3);
    WriteFinalImage(&final, f.job, f.result, f.job.settings, false);
    EXPECT_NEAR(Pixel(final, 0, 0).b, linear.b, 1e-5f);
}

TEST_F(HostBitmaps, ElementNames) {
    EXPECT_STREQ(RenderElementName(0), "WHD Alpha");
    EXPECT_STREQ(RenderElementName(2), "WHD Sky Background");
    EXPECT_STREQ(RenderElementName(4), "WHD Skylight GI");
    EXPECT_STREQ(RenderElementName(11), "WHD Raw Depth");
    EXPECT_EQ(RenderElementName(12), nullptr);
    EXPECT_EQ(RenderElementName(-1), nullptr);
}

TEST(PixelRay, PerspectiveAndOrthographic) {
    RenderJob job;
    job.width = 200;
    job.height = 100;
    job.fov = 1.5707963f;
    job.camera = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    owfinish::Float3 d;
    PixelRay(job, 100.0f, 50.0f, &d);
    EXPECT_NEAR(d.z, -1.0f, 1e-6f);
    PixelRay(job, 200.0f, 0.0f, &d);  // a = 1, b = 0.5
    EXPECT_NEAR(d.x, 1.0f / 1.5f, 1e-6f);
    EXPECT_NEAR(d.y, 0.5f / 1.5f, 1e-6f);
    job.ortho = 1;
    PixelRay(job, 0.0f, 0.0f, &d);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, -1.0f);
}

TEST(CopyEnvLighting, FillsFromTheJobAndRefusesShortLevels) {
    RenderJob job;
    owfinish::FinishConst fc;
    std::memset(&fc, 0xFF, sizeof(fc));
    owfinish::CopyEnvLighting(fc, job);
    EXPECT_EQ(fc.env.present, 0);
    EXPECT_EQ(fc.env.level[0], nullptr);

    auto image = owgpu::MakeEnvImage();
    image->width0 = 4;
    image->height0 = 2;
    image->level0.assign(4 * 2 * 3, 1.0f);
    image->width1 = 2;
    image->height1 = 2;
    image->level1.assign(5, 1.0f);  // shorter than 2 x 2 x 3
    image->shFull[26] = 7.0f;
    job.envImage = image;
    job.envMul = 3.0f;
    job.envRotation = 1.5707963f;
    job.settings.envBg = 1;
    owfinish::CopyEnvLighting(fc, job);
    EXPECT_EQ(fc.env.present, 1);
    EXPECT_EQ(fc.env.width[0], 4);
    EXPECT_EQ(fc.env.level[0], image->level0.data());
    EXPECT_EQ(fc.env.level[1], nullptr);
    EXPECT_EQ(fc.env.level[2], nullptr);
    EXPECT_NEAR(fc.env.rotCos, 0.0f, 1e-6f);
    EXPECT_NEAR(fc.env.rotSin, 1.0f, 1e-6f);
    EXPECT_EQ(fc.env.mul, 3.0f);
    EXPECT_EQ(fc.env.showBehind, 1);
    EXPECT_EQ(fc.env.sh[26], 7.0f);
    // A short level reads as black rather than past its end.
    const owfinish::Float3 c = owfinish::SampleLatLong(fc.env, 1, owfinish::Float3{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(c.x, 0.0f);
}

}  // namespace
