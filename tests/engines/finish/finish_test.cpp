// The finish of one pixel: tone curves, sun and sky colours by elevation, the
// backgrounds in each mode, linear output and the lat-long look-up.
#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/records/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using owfinish::FinishConst;
using owfinish::Float3;
using owfinish::Rgba;

constexpr float kDegToRad = 0.017453292519943295f;

// Unit direction in the x-z plane at the given elevation above the horizon; at -10 degrees z is
// about -0.174, so the sun lies below it.
Float3 SunAt(float elevationDeg) {
    return Float3{std::cos(elevationDeg * kDegToRad), 0.0f, std::sin(elevationDeg * kDegToRad)};
}

// Each test starts from the settings InitRenderSettings fills in and changes only the fields it
// checks.
RenderSettings Defaults() {
    RenderSettings s;
    InitRenderSettings(&s);
    return s;
}

// The default background (0.5, 0.25, 0.125) is what the background-mode tests expect back
// unchanged, or raised to 2.2 once linearised.
FinishConst Build(const RenderSettings& s, Float3 sun = {0.3f, 0.2f, 0.9f}, Float3 bg = {0.5f, 0.25f, 0.125f}) {
    FinishConst fc;
    owfinish::BuildFinishParams(&fc, s, sun, bg);
    return fc;
}

void ExpectRgb(Float3 got, float r, float g, float b, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, r, tol);
    EXPECT_NEAR(got.y, g, tol);
    EXPECT_NEAR(got.z, b, tol);
}

TEST(ToneMapValue, CurvesAtKnownPoints) {
    // The curve's numerator and denominator with the input doubled; the expected value below
    // subtracts 0.0666667 and divides by 0.72512937 itself.
    const auto hable = [](float x) {
        const float X = 2.0f * x;
        return ((0.15f * X + 0.05f) * X + 0.004f) / ((0.15f * X + 0.5f) * X + 0.06f);
    };
    struct Case {
        float x;
        int type;
        float expected;
    };
    // Type 0 clamps at 1, and type 2 matches x / (1 + x): 1 gives 0.5 and 3 gives 0.75. Negative
    // and NaN inputs must come out as 0 for every type.
    const Case cases[] = {
        {0.5f, 0, 0.5f},
        {3.0f, 0, 1.0f},
        {1.0f, 2, 0.5f},
        {3.0f, 2, 0.75f},
        {1.0f, 3, (hable(1.0f) - 0.0666667f) / 0.72512937f},
        {100.0f, 3, 1.0f},
        {1.0f, 1, 2.54f / 3.16f},
        {1.0f, 7, 2.54f / 3.16f},  // unknown types use the filmic fit
        {100.0f, 1, 1.0f},
        {-1.0f, 0, 0.0f},
        {-1.0f, 1, 0.0f},
        {-1.0f, 2, 0.0f},
        {-1.0f, 3, 0.0f},
        {0.0f, 2, 0.0f},
        {NAN, 1, 0.0f},
    };
    // The message names the input and curve, because a failing case cannot be told apart
    // otherwise.
    for (const Case& c : cases) {
        EXPECT_NEAR(owfinish::ToneMapValue(c.x, c.type), c.expected, 1e-6f) << "x " << c.x << " type " << c.type;
    }
}

TEST(SunSkyByElevation, NightBelowTheHorizon) {
    const RenderSettings s = Defaults();
    Float3 zenith, horizon, ground, sun;
    // Below the horizon the sun is black, the sky takes fixed night colours and the ground keeps
    // 5% of its setting.
    owfinish::SunSkyByElevation(s, SunAt(-10.0f), &zenith, &horizon, &ground, &sun);
    ExpectRgb(sun, 0.0f, 0.0f, 0.0f);
    ExpectRgb(zenith, 0.004f, 0.006f, 0.016f);
    ExpectRgb(horizon, 0.01f, 0.012f, 0.022f);
    ExpectRgb(ground, 0.05f * s.ground[0], 0.05f * s.ground[1], 0.05f * s.ground[2]);
}

TEST(SunSkyByElevation, HighSunKeepsTheSettingsColours) {
    const RenderSettings s = Defaults();
    Float3 zenith, horizon, ground, sun;
    // The sun vector has length 2, not 1; the expectations still hold, so a straight-up sun is
    // read as high whatever its length.
    owfinish::SunSkyByElevation(s, Float3{0.0f, 0.0f, 2.0f}, &zenith, &horizon, &ground, &sun);
    ExpectRgb(zenith, s.zenith[0], s.zenith[1], s.zenith[2]);
    ExpectRgb(horizon, s.horizon[0], s.horizon[1], s.horizon[2]);
    ExpectRgb(ground, s.ground[0], s.ground[1], s.ground[2]);
    ExpectRgb(sun, 1.0f, 1.0f, 1.0f, 1e-3f);
}

TEST(SunSkyByElevation, LowSunIsReddenedAndTheHorizonGlows) {
    const RenderSettings s = Defaults();
    Float3 zenith, horizon, ground, sun;
    owfinish::SunSkyByElevation(s, SunAt(2.0f), &zenith, &horizon, &ground, &sun);
    EXPECT_GT(sun.x, sun.y);
    EXPECT_GT(sun.y, sun.z);
    EXPECT_GT(sun.x, 0.0f);
    EXPECT_GT(horizon.x, horizon.z);  // twilight band pulls the horizon to orange
    // Kasten and Young at 2 degrees, computed independently in double precision.
    const double m = 1.0 / (std::sin(2.0 * 3.141592653589793 / 180.0) + 0.50572 * std::pow(8.07995, -1.6364));
    // At 2 degrees m is about 19.44, so red keeps exp(-0.075 x 18.44), about 0.25, and blue
    // exp(-0.4 x 18.44), about 0.0006.
    EXPECT_NEAR(sun.x, std::exp(-0.075 * (m - 1.0)), 1e-4);
    EXPECT_NEAR(sun.z, std::exp(-0.4 * (m - 1.0)), 1e-4);
}

TEST(SunSkyByElevation, SkyAutoOffLeavesEverything) {
    RenderSettings s = Defaults();
    s.skyAuto = 0;
    Float3 zenith, horizon, ground, sun;
    // With skyAuto off even a sun 10 degrees down stays white and the sky keeps the settings.
    owfinish::SunSkyByElevation(s, SunAt(-10.0f), &zenith, &horizon, &ground, &sun);
    ExpectRgb(zenith, s.zenith[0], s.zenith[1], s.zenith[2]);
    ExpectRgb(horizon, s.horizon[0], s.horizon[1], s.horizon[2]);
    ExpectRgb(sun, 1.0f, 1.0f, 1.0f);
}

TEST(BuildFinishParams, CopiesAndClampsTheSettings) {
    RenderSettings s = Defaults();
    s.exposure = 0.0f;
    s.gamma = 0.1f;
    s.sunWarmth = 0.5f;
    s.sunTint[1] = 0.5f;
    s.skyAuto = 0;
    const FinishConst fc = Build(s);
    // Exposure 0 is raised to 1e-4. Gamma 0.1 becomes an invGamma of 2, so gamma is held at 0.5 or
    // more.
    EXPECT_FLOAT_EQ(fc.exposure, 1e-4f);
    EXPECT_FLOAT_EQ(fc.invGamma, 2.0f);
    EXPECT_FLOAT_EQ(fc.warmGlow, 0.5f);
    EXPECT_FLOAT_EQ(fc.sunColour[0], 1.0f);
    // The expectations show warmth 0.5 taking 0.17 off green's 0.96 and 0.29 off blue's 0.9, and
    // then sunTint's 0.5 scaling green.
    EXPECT_FLOAT_EQ(fc.sunColour[1], (0.96f - 0.17f) * 0.5f);
    EXPECT_FLOAT_EQ(fc.sunColour[2], 0.9f - 0.29f);
    EXPECT_EQ(fc.gammaMode, 1);
    EXPECT_EQ(fc.linearMode, 0);
    EXPECT_EQ(fc.env.present, 0);
    EXPECT_EQ(fc.env.level[0], nullptr);

    s.sunWarmth = -1.0f;
    EXPECT_FLOAT_EQ(Build(s).warmGlow, 0.0f);
    // Warmth -1 scales red by 0.8 and green by 0.9 before the factor 2: (1.6, 1.8, 2.0).
    const Float3 cold = owfinish::SunWarmthTint(-1.0f, Float3{1.0f, 1.0f, 1.0f}, 2.0f);
    ExpectRgb(cold, 1.6f, 1.8f, 2.0f);
}

TEST(FinishPixel, BackgroundsOfATransparentPixel) {
    RenderSettings s = Defaults();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const Float3 up{0.0f, 0.0f, 1.0f};

    s.background = 0;
    // Background 0 leaves a transparent pixel transparent.
    Rgba p = owfinish::FinishPixel(Build(s), clear, up);
    EXPECT_EQ(p.r, 0.0f);
    EXPECT_EQ(p.a, 0.0f);

    s.background = 2;  // host colour, display-referred: shown as it is
    p = owfinish::FinishPixel(Build(s), clear, up);
    EXPECT_FLOAT_EQ(p.r, 0.5f);
    EXPECT_FLOAT_EQ(p.g, 0.25f);
    EXPECT_FLOAT_EQ(p.b, 0.125f);
    EXPECT_EQ(p.a, 1.0f);

    s.background = 1;
    // Background 1 shows the procedural sky for the view direction at full opacity.
    const FinishConst sky = Build(s);
    p = owfinish::FinishPixel(sky, clear, up);
    const Float3 b = owfinish::ProceduralSkyColour(sky, up);
    EXPECT_FLOAT_EQ(p.r, b.x);
    EXPECT_FLOAT_EQ(p.b, b.z);
    EXPECT_EQ(p.a, 1.0f);

    // Linear output, or a host that applies the gamma, linearises the background.
    s.background = 2;
    s.outputSpace = 1;
    // In linear output the display-referred host colour is raised to 2.2, so 0.5 becomes about
    // 0.218.
    p = owfinish::FinishPixel(Build(s), clear, up);
    EXPECT_NEAR(p.r, std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_NEAR(p.b, std::pow(0.125f, 2.2f), 1e-6f);
    s.outputSpace = 0;
    FinishConst hostGamma = Build(s);
    // Clearing gammaMode on the built constants linearises the background just as linear output
    // does.
    hostGamma.gammaMode = 0;
    p = owfinish::FinishPixel(hostGamma, clear, up);
    EXPECT_NEAR(p.g, std::pow(0.25f, 2.2f), 1e-6f);
}

TEST(FinishPixel, LinearOutputLeavesTheCloudColour) {
    RenderSettings s = Defaults();
    s.outputSpace = 1;
    s.exposure = 2.0f;
    const float px[4] = {0.1f, 0.2f, 0.4f, 0.5f};
    // Linear output only multiplies the colour by exposure, 0.1 x 2 = 0.2, with no curve or gamma,
    // and alpha stays 0.5.
    const Rgba p = owfinish::FinishPixel(Build(s), px, Float3{0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(p.r, 0.2f);
    EXPECT_FLOAT_EQ(p.g, 0.4f);
    EXPECT_FLOAT_EQ(p.b, 0.8f);
    EXPECT_FLOAT_EQ(p.a, 0.5f);

    // Host colour management in modes 2 and 3 leaves curve and gamma to the host too.
    s.outputSpace = 0;
    s.exposure = 1.0f;
    FinishConst fc = Build(s);
    // linearMode is set by hand on the constants, so exposure 1 leaves 0.4 as it is.
    fc.linearMode = 1;
    const Rgba q = owfinish::FinishPixel(fc, px, Float3{0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(q.b, 0.4f);
}

TEST(FinishPixel, DisplayCurveGradeAndCoverage) {
    RenderSettings s = Defaults();
    const float px[4] = {0.25f, 0.25f, 0.25f, 0.5f};  // unpremultiplied 0.5 grey
    const Float3 up{0.0f, 0.0f, 1.0f};
    // The colour is divided by alpha (0.25 / 0.5 = 0.5), curved, raised to 1 / 2.2, and then
    // multiplied by alpha again.
    Rgba p = owfinish::FinishPixel(Build(s), px, up);
    const float curved = std::pow(owfinish::ToneMapValue(0.5f, 1), 1.0f / 2.2f);
    EXPECT_NEAR(p.r, curved * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(p.a, 0.5f);

    // Without the renderer's gamma the curve alone is applied.
    FinishConst noGamma = Build(s);
    noGamma.gammaMode = 0;
    p = owfinish::FinishPixel(noGamma, px, up);
    EXPECT_NEAR(p.r, owfinish::ToneMapValue(0.5f, 1) * 0.5f, 1e-6f);

    // Saturation 0 turns a colour into its luminance; contrast pivots about 0.18.
    s.outputSpace = 1;
    s.saturation = 0.0f;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // 0.2126 is red's weight in the Rec. 709 luminance, so pure red turns into that grey.
    p = owfinish::FinishPixel(Build(s), red, up);
    EXPECT_NEAR(p.r, 0.2126f, 1e-6f);
    EXPECT_NEAR(p.g, 0.2126f, 1e-6f);
    s.saturation = 1.0f;
    s.contrast = 2.0f;
    const float mid[4] = {0.18f, 0.36f, -0.5f, 1.0f};
    // The results match 0.18 x (x / 0.18)^contrast: 0.18 stays, 0.36 gives 0.18 x 4 = 0.72, and a
    // negative channel gives 0.
    p = owfinish::FinishPixel(Build(s), mid, up);
    EXPECT_NEAR(p.r, 0.18f, 1e-6f);
    EXPECT_NEAR(p.g, 0.72f, 1e-5f);
    EXPECT_EQ(p.b, 0.0f);

    // An opaque pixel hides the background completely.
    s.contrast = 1.0f;
    s.background = 1;
    const float opaque[4] = {0.3f, 0.2f, 0.1f, 1.0f};
    // Linear output, saturation 1 and contrast 1 are still set here, so an alpha of 1 gives back
    // the colour exactly.
    p = owfinish::FinishPixel(Build(s), opaque, up);
    EXPECT_FLOAT_EQ(p.r, 0.3f);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
}

TEST(ProceduralSkyColour, GradientGlowAndDisc) {
    RenderSettings s = Defaults();
    s.skyAuto = 0;
    s.sunGlow = 0.0f;
    s.sunDisc = 0.0f;
    // With glow, disc and skyAuto off only the zenith-horizon-ground gradient is left, and the sun
    // along +x adds nothing.
    const FinishConst plain = Build(s, Float3{1.0f, 0.0f, 0.0f});
    ExpectRgb(owfinish::ProceduralSkyColour(plain, Float3{0.0f, 0.0f, 1.0f}), s.zenith[0], s.zenith[1],
              s.zenith[2]);
    ExpectRgb(owfinish::ProceduralSkyColour(plain, Float3{0.0f, 1.0f, 0.0f}), s.horizon[0], s.horizon[1],
              s.horizon[2]);
    ExpectRgb(owfinish::ProceduralSkyColour(plain, Float3{0.0f, 0.0f, -1.0f}), s.ground[0], s.ground[1],
              s.ground[2]);
    // Halfway down to the ground colour at z = -1/8.
    const Float3 below = owfinish::ProceduralSkyColour(plain, owfinish::Float3{0.0f, 0.992157f, -0.125f});
    EXPECT_NEAR(below.x, 0.5f * (s.horizon[0] + s.ground[0]), 1e-6f);

    // Looking into the sun adds the glow (0.25 + 3) and the full disc (4) of the sun colour.
    s.sunGlow = 1.0f;
    s.sunDisc = 1.0f;
    const FinishConst sunny = Build(s, Float3{1.0f, 0.0f, 0.0f});
    const Float3 atSun = owfinish::ProceduralSkyColour(sunny, Float3{1.0f, 0.0f, 0.0f});
    // With skyAuto off the sun's red is 1, so glow and disc add 0.25 + 3 + 4 = 7.25 on top of the
    // horizon.
    EXPECT_NEAR(atSun.x, s.horizon[0] + 7.25f, 1e-4f);
    const Float3 away = owfinish::ProceduralSkyColour(sunny, Float3{-1.0f, 0.0f, 0.0f});
    // Looking away from the sun the glow falls to nothing and only the horizon colour is left.
    EXPECT_NEAR(away.x, s.horizon[0], 1e-6f);

    // A warm low sun tints the horizon towards the sun's colour.
    s.sunWarmth = 1.0f;
    s.sunGlow = 0.0f;
    s.sunDisc = 0.0f;
    const Float3 warm = owfinish::ProceduralSkyColour(Build(s, Float3{1.0f, 0.0f, 0.0f}), Float3{1.0f, 0.0f, 0.0f});
    EXPECT_GT(warm.x, s.horizon[0]);
    EXPECT_LT(warm.z, s.horizon[2]);
}

// A 4 x 3 level whose texels hold (column, row, 1).
struct LatLongFixture {
    // Twelve texels in row-major order, three floats each; level[0] points into this vector, so
    // fc.env is valid only while this fixture lives.
    std::vector<float> texels;
    // Value-initialised: rotSin and the other levels' sizes are zero, so rotCos 1 means no
    // rotation and levels above 0 are empty.
    FinishConst fc{};
    LatLongFixture() {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 4; ++col) {
                texels.insert(texels.end(), {static_cast<float>(col), static_cast<float>(row), 1.0f});
            }
        }
        fc.env.present = 1;
        fc.env.width[0] = 4;
        fc.env.height[0] = 3;
        fc.env.level[0] = texels.data();
        // Every sample is doubled, so a texel of (c, r, 1) reads as (2c, 2r, 2).
        fc.env.mul = 2.0f;
        fc.env.rotCos = 1.0f;
    }
};

TEST(SampleLatLong, RowsFromTheZenithAndWrappedLongitudes) {
    LatLongFixture f;
    // Straight up: row 0 (clamped), columns blended by longitude.
    const Float3 up = owfinish::SampleLatLong(f.fc.env, 0, Float3{0.0f, 0.0f, 1.0f});
    // Row 0 and a z of 2 x 1 show the clamped first row scaled by mul.
    EXPECT_FLOAT_EQ(up.y, 0.0f);
    EXPECT_FLOAT_EQ(up.z, 2.0f);
    // Straight down: the last row.
    EXPECT_FLOAT_EQ(owfinish::SampleLatLong(f.fc.env, 0, Float3{0.0f, 0.0f, -1.0f}).y, 4.0f);
    // Longitude pi (direction -x) lies halfway between the last and the first column.
    const Float3 back = owfinish::SampleLatLong(f.fc.env, 0, Float3{-1.0f, 0.0f, 0.0f});
    // Columns 3 and 0 average to 1.5, doubled to 3, so sampling wraps across the seam.
    EXPECT_NEAR(back.x, 2.0f * 0.5f * (3.0f + 0.0f), 1e-5f);
    EXPECT_NEAR(back.y, 2.0f * 1.0f, 1e-5f);  // the horizon: the middle row
    // Longitude 0 (direction +x) lies halfway between columns 1 and 2.
    EXPECT_NEAR(owfinish::SampleLatLong(f.fc.env, 0, Float3{1.0f, 0.0f, 0.0f}).x, 3.0f, 1e-5f);

    // Missing and degenerate levels are black.
    EXPECT_EQ(owfinish::SampleLatLong(f.fc.env, 1, Float3{1.0f, 0.0f, 0.0f}).z, 0.0f);
    // Level 1 has zero size from value-initialisation, and level 5 lies past the levels that are
    // set.
    EXPECT_EQ(owfinish::SampleLatLong(f.fc.env, 5, Float3{1.0f, 0.0f, 0.0f}).z, 0.0f);
    EXPECT_EQ(owfinish::SampleLatLong(f.fc.env, 0, Float3{NAN, 0.0f, 0.0f}).z, 0.0f);
    // A single row gives no span for the latitude blend, and the sample is black.
    f.fc.env.height[0] = 1;
    EXPECT_EQ(owfinish::SampleLatLong(f.fc.env, 0, Float3{1.0f, 0.0f, 0.0f}).z, 0.0f);
}

TEST(FinishPixel, EnvironmentShownBehindIsRotatedAndGraded) {
    LatLongFixture f;
    RenderSettings s = Defaults();
    s.background = 1;
    s.outputSpace = 1;
    s.exposure = 0.5f;
    FinishConst fc = Build(s);
    fc.env = f.fc.env;
    fc.env.showBehind = 1;
    // A quarter turn: looking along +y samples what lies along +x without rotation.
    fc.env.rotCos = 0.0f;
    fc.env.rotSin = 1.0f;
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // After the quarter turn +y reads what +x read before, 3, and exposure 0.5 makes it 1.5, so
    // exposure grades the environment as well.
    const Rgba p = owfinish::FinishPixel(fc, clear, Float3{0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(p.r, 0.5f * 3.0f, 1e-5f);
    EXPECT_EQ(p.a, 1.0f);

    // Not shown behind: the procedural sky instead.
    fc.env.showBehind = 0;
    const Rgba q = owfinish::FinishPixel(fc, clear, Float3{0.0f, 0.0f, 1.0f});
    // With the environment not shown, the background is the procedural sky put through the same
    // linearisation as other backgrounds.
    const Float3 sky = owfinish::LineariseBackground(fc, owfinish::ProceduralSkyColour(fc, Float3{0.0f, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(q.r, sky.x);
}

}  // namespace
