// The pass kernel's arithmetic against host references: the phase functions and the
// multiple-scattering sum, the tricubic B-spline read through eight filtered fetches,
// and the camera rays (pixel centres, jitter, lens, shutter, projection back).
#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/passes/march_density.h"
#include "engines/gpu/passes/march_light.h"
#include "engines/gpu/passes/pass_camera.h"
#include "engines/gpu/passes/pass_random.h"

#include <cmath>
#include <vector>

namespace owgpu::test {
namespace {

constexpr double kPiD = 3.14159265358979323846;

// Henyey-Greenstein phase in double precision, normalised so that it integrates to 1 over the
// sphere; g = 0 gives 1 / (4 pi) ≈ 0.0795775 for every mu.
double HgReference(double g, double mu) { return (1 - g * g) / (4 * kPiD * std::pow(1 + g * g - 2 * g * mu, 1.5)); }

// For each g the device phase must match the reference at 200000 midpoints of mu in [-1, 1] within
// a relative 2e-4, and the midpoint-rule integral over the sphere must come to 1 within 2e-3.
TEST(PassPhase, HenyeyGreensteinIsTheNormalisedLobe) {
    for (float g : {-0.9f, -0.3f, 0.0f, 0.5f, 0.72f, 0.95f}) {
        double integral = 0.0;
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            // Midpoint of the i-th of n equal slices of [-1, 1]; i = 0 gives -1 + 1/n = -0.999995.
            const float mu = -1.0f + 2.0f * (static_cast<float>(i) + 0.5f) / n;
            const double p = HenyeyGreenstein(g, mu);
            EXPECT_NEAR(p, HgReference(g, mu), 2e-4 * HgReference(g, mu) + 1e-7) << g << " " << mu;
            // A slice of mu of width 2/n covers a solid angle of 2 pi x 2/n, because the azimuth
            // integrates to 2 pi.
            integral += 2.0 * kPiD * p * (2.0 / n);
        }
        EXPECT_NEAR(integral, 1.0, 2e-3) << "g " << g;
    }
    // The denominator is held at 1e-6: the forward peak of g = 1 stays finite (0).
    EXPECT_TRUE(std::isfinite(HenyeyGreenstein(1.0f, 1.0f)));
}

TEST(PassPhase, MultipleScatteringSumsItsOctaves) {
    // Each case pairs the requested octaves and gain with the ones the sum is expected to use.
    struct Case {
        int32_t octaves;
        float gain;
        int32_t usedOctaves;
        double usedGain;
    };
    // Fewer than one octave uses one and more than six uses six; a gain of 0 or 1 falls back to
    // 0.5, while 0.3, 0.5 and 0.7 pass unchanged.
    const Case cases[] = {
        {3, 0.5f, 3, 0.5}, {1, 0.7f, 1, 0.7}, {0, 0.6f, 1, 0.6}, {9, 0.3f, 6, 0.3}, {4, 1.0f, 4, 0.5}, {4, 0.0f, 4, 0.5},
    };
    for (const Case& c : cases) {
        olcloud::CloudParams p;
        olcloud::InitCloudParams(&p);
        p.msOctaves = c.octaves;
        p.msGain = c.gain;
        for (const float g : {0.72f, 0.95f}) {
            for (const float mu : {-0.7f, 0.2f, 0.99f}) {
                for (const float tau : {0.0f, 1.5f, 12.0f}) {
                    double sum = 0.0;
                    // Octave i weighs q = gain^i, dims by exp(-tau q), and mixes a forward lobe g
                    // q clamped to ±0.95 at 0.75 with a back lobe of -0.3 times it at 0.25; for g
                    // 0.95 and i 0 that is 0.95 and -0.285.
                    for (int i = 0; i < c.usedOctaves; ++i) {
                        const double q = std::pow(c.usedGain, i);
                        const double gi = std::clamp(g * q, -0.95, 0.95);
                        const double back = std::clamp(-0.3 * gi, -0.95, 0.95);
                        sum += q * std::exp(-tau * q) * (0.75 * HgReference(gi, mu) + 0.25 * HgReference(back, mu));
                    }
                    EXPECT_NEAR(MultipleScattering(p, g, mu, tau), sum, 1e-4 * sum + 1e-7)
                        << c.octaves << " " << c.gain << " g " << g << " mu " << mu << " tau " << tau;
                }
            }
        }
    }
}

TEST(PassTricubic, WeightsAreTheCubicBSpline) {
    // Sixteen fractions 0, 0.0625 .. 0.9375; at f = 0 the weights are 1/6, 4/6, 1/6, 0.
    for (float f = 0.0f; f < 1.0f; f += 0.0625f) {
        float w[4];
        CubicBSplineWeights(f, w);
        const double d = f;
        const double ref[4] = {std::pow(1 - d, 3) / 6, (3 * d * d * d - 6 * d * d + 4) / 6,
                               (-3 * d * d * d + 3 * d * d + 3 * d + 1) / 6, d * d * d / 6};
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(w[k], ref[k], 1e-6);
            sum += w[k];
        }
        // The four weights must sum to 1 at every fraction, so a uniform field reads back
        // unchanged.
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

// GPU fixture for tests that need a real device texture.
class PassTricubicTexture : public GpuTest {};

// Eight filtered fetches of a real texture give the 64-tap B-spline of its texels.
TEST_F(PassTricubicTexture, EightFetchesMatchTheSixtyFourTapSpline) {
    const int n = 8;
    std::vector<uint16_t> texels(static_cast<size_t>(n * n * n));
    // A linear congruential sequence seeded with 7, keeping the top 16 bits of each state, gives
    // fixed but irregular texels.
    uint32_t s = 7;
    for (uint16_t& t : texels) {
        s = s * 1664525u + 1013904223u;
        t = static_cast<uint16_t>(s >> 16);
    }
    cudaArray_t array = nullptr;
    uint64_t texture = 0;
    ASSERT_EQ(MallocArray3D(&array, 0, n, n, n), cudaSuccess);
    ASSERT_EQ(CopyToArray3D(array, texels.data(), n, n, n, 2, cudaMemcpyHostToDevice), cudaSuccess);
    ASSERT_EQ(CreateArrayTexture(array, kDensityTexture, &texture), cudaSuccess);
    GridDev g{};
    g.texture = texture;
    // One unit per texel, so the grid spans 0..8 on each axis.
    g.invVoxel = make_float3(1.0f, 1.0f, 1.0f);
    g.boundsMax = make_float3(8.0f, 8.0f, 8.0f);
    g.minVoxel = 1.0f;
    g.densityScale = 1.0f;
    g.valid = 1;

    // Host copy of the texels as unsigned 16-bit values scaled to [0, 1], indexed x fastest, then
    // y, then z.
    const auto texel = [&](int x, int y, int z) -> double {  // the border reads 0
        if (x < 0 || y < 0 || z < 0 || x >= n || y >= n || z >= n) return 0.0;
        return texels[static_cast<size_t>((z * n + y) * n + x)] / 65535.0;
    };
    // Points near both borders (0.2, 7.9) pull taps from outside the grid, and (4, 4, 4) sits
    // between texel centres on every axis.
    for (const float3 p : {make_float3(3.3f, 4.7f, 2.5f), make_float3(0.2f, 7.9f, 5.05f), make_float3(4.0f, 4.0f, 4.0f),
                           make_float3(6.61f, 1.13f, 3.87f)}) {
        // Texel centres sit at half-integers; x 3.3 becomes 2.8: base 2, fraction 0.8, taps at
        // texels 1..4.
        const float u[3] = {p.x - 0.5f, p.y - 0.5f, p.z - 0.5f};
        int base[3];
        double w[3][4];
        for (int a = 0; a < 3; ++a) {
            base[a] = static_cast<int>(std::floor(u[a]));
            float wf[4];
            CubicBSplineWeights(u[a] - static_cast<float>(base[a]), wf);
            for (int k = 0; k < 4; ++k) w[a][k] = wf[k];
        }
        double ref = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    ref += w[0][i] * w[1][j] * w[2][k] * texel(base[0] - 1 + i, base[1] - 1 + j, base[2] - 1 + k);
        EXPECT_NEAR(GridValue(g, p, true), ref, 1e-5) << p.x << " " << p.y << " " << p.z;
        // The unfiltered read must differ from the filtered one, so the flag really changes the
        // fetch.
        EXPECT_NE(GridValue(g, p, true), GridValue(g, p, false));
    }
    ReleaseArrayTexture(&texture, &array);
}

ViewDev PerspectiveView(int32_t width, int32_t height) {
    ViewDev v{};
    v.camera.origin = {10.0f, -20.0f, 5.0f};
    v.camera.right = {1.0f, 0.0f, 0.0f};
    v.camera.up = {0.0f, 0.0f, 1.0f};
    v.camera.forward = {0.0f, -1.0f, 0.0f};  // looking along +y
    v.camera.fov = 0.8f;
    v.previousCamera = v.camera;
    v.width = width;
    v.height = height;
    v.tanHalfFov = std::tan(0.4f);
    v.aspect = static_cast<float>(height) / static_cast<float>(width);
    v.pixelAngle = 2.0f * v.tanHalfFov / static_cast<float>(width);
    // Half width of the view, read only by the orthographic case.
    v.halfOrthoWidth = 50.0f;
    v.seed = 0x9E3779B9u;
    return v;
}

// The direction through image point (px, py), built from the camera's axes.
float3 ThroughPoint(const ViewDev& v, float px, float py) {
    // Image coordinates map to [-1, 1] with rows flipped so that row 0 is the top; px 0.5 of width
    // 64 gives sx = -0.984375.
    const double sx = 2.0 * px / v.width - 1.0, sy = 1.0 - 2.0 * py / v.height;
    // The vertical tangent is scaled by the aspect, so a 64 x 48 image spans 0.75 as much height
    // as width.
    const double x = sx * v.tanHalfFov, z = sy * v.tanHalfFov * v.aspect, y = 1.0;  // right x, up z, ahead +y
    const double len = std::sqrt(x * x + y * y + z * z);
    return make_float3(static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len));
}

void ExpectNear3(float3 a, float3 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(PassRays, FirstSampleThroughPixelCentresLaterOnesJitteredInside) {
    const ViewDev v = PerspectiveView(64, 48);
    // Top-left, middle and bottom-right pixels.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 20}, std::pair{63, 47}}) {
        const PixelRandom r = MakePixelRandom(v.seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        const Ray centre = PassCameraRay(v, x, y, 0, r);
        // Sample 0 starts exactly at the camera origin and goes through the pixel centre.
        ExpectNear3(centre.origin, FromVec3(v.camera.origin), 0.0f);
        ExpectNear3(centre.direction, ThroughPoint(v, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f),
                    1e-6f);
        for (int32_t n = 1; n < 6; ++n) {
            // Later samples take a sub-pixel offset inside the pixel that is never the centre, and
            // the ray must pass through it.
            const float2 o = SubPixelOffset(r, n);
            EXPECT_TRUE(o.x >= 0.0f && o.x < 1.0f && o.y >= 0.0f && o.y < 1.0f);
            EXPECT_FALSE(o.x == 0.5f && o.y == 0.5f);
            ExpectNear3(PassCameraRay(v, x, y, n, r).direction,
                        ThroughPoint(v, static_cast<float>(x) + o.x, static_cast<float>(y) + o.y), 1e-6f);
        }
    }
    // Neighbouring pixels draw different numbers, each in [0, 1).
    const PixelRandom a = MakePixelRandom(v.seed, 5, 9), b = MakePixelRandom(v.seed, 6, 9);
    EXPECT_NE(a.r1, b.r1);
    EXPECT_NE(a.r2, b.r2);
    EXPECT_NE(a.r3, b.r3);
    for (const float r : {a.r1, a.r2, a.r3, b.r1, b.r2, b.r3}) EXPECT_TRUE(r >= 0.0f && r < 1.0f);
}

TEST(PassRays, OrthographicRaysStartOnTheViewPlane) {
    ViewDev v = PerspectiveView(40, 20);
    // With ortho set, the fov no longer spreads the rays.
    v.camera.ortho = 1;
    const PixelRandom r = MakePixelRandom(v.seed, 0, 0);
    const Ray ray = PassCameraRay(v, 0, 0, 0, r);
    ExpectNear3(ray.direction, make_float3(0.0f, 1.0f, 0.0f), 0.0f);
    // Pixel (0, 0)'s centre: 39/40 of the half width left, 19/20 of the half height up.
    ExpectNear3(ray.origin, make_float3(10.0f - 50.0f * 39.0f / 40.0f, -20.0f, 5.0f + 25.0f * 19.0f / 20.0f), 1e-4f);
}

// A lens ray and the pinhole ray of the same pixel, sample and random numbers must cross at the
// focus plane.
TEST(PassRays, LensRaysMeetAtTheFocusDistance) {
    ViewDev v = PerspectiveView(32, 32);
    v.lensRadius = 0.5f;
    v.focusDistance = 40.0f;
    const PixelRandom r = MakePixelRandom(v.seed, 7, 21);
    for (int32_t n = 0; n < 8; ++n) {
        // A copy with lensRadius 0 gives the pinhole ray for the same draw.
        ViewDev pinhole = v;
        pinhole.lensRadius = 0.0f;
        const Ray p = PassCameraRay(pinhole, 7, 21, n, r);
        const Ray lens = PassCameraRay(v, 7, 21, n, r);
        // The pinhole ray meets the plane y = -20 + 40 = 20.
        const float3 focus = p.origin + p.direction * (40.0f / p.direction.y);  // the plane 40 m ahead
        const float3 onLens = lens.origin + lens.direction * ((focus.y - lens.origin.y) / lens.direction.y);
        ExpectNear3(onLens, focus, 1e-3f);
        // The lens origin moves at most one lens radius from the pinhole origin.
        EXPECT_LE(std::sqrt(LengthSq(lens.origin - p.origin)), 0.5f + 1e-5f);
        EXPECT_NEAR(lens.origin.y, p.origin.y, 1e-6f);  // the lens lies in the camera's plane
    }
}

TEST(PassRays, ShutterMovesTheCameraTowardsThePreviousOne) {
    ViewDev v = PerspectiveView(16, 16);
    // Previous camera 10 m further back along y; shutter 0.5 allows up to 5 m of that path.
    v.previousCamera.origin = {10.0f, -30.0f, 5.0f};
    v.previousValid = 1;
    v.motionBlur = 1;
    v.shutter = 0.5f;
    const PixelRandom r = MakePixelRandom(v.seed, 3, 3);
    // Exact equality: sample 0 takes no time offset.
    EXPECT_EQ(PassCameraRay(v, 3, 3, 0, r).origin.y, -20.0f);  // the first pass is the frame's own time
    bool moved = false;
    for (int32_t n = 1; n < 10; ++n) {
        const float y = PassCameraRay(v, 3, 3, n, r).origin.y;
        EXPECT_LE(y, -20.0f);
        EXPECT_GE(y, -25.0f);  // at most half way: the shutter fraction
        moved = moved || y < -20.0f;
    }
    // At least one of the nine later samples must have moved, so the blur cannot be quietly off.
    EXPECT_TRUE(moved);
}

TEST(PassRays, ProjectionFindsThePixelARayCameThrough) {
    const ViewDev v = PerspectiveView(64, 48);
    // Sub-pixel points, including the centres of the two corner pixels.
    for (const auto& [px, py] : {std::pair{0.5f, 0.5f}, std::pair{40.25f, 11.75f}, std::pair{63.5f, 47.5f}}) {
        // A point 123 m along each ray must project back to the same image point within 1e-3.
        const float3 p = FromVec3(v.camera.origin) + ThroughPoint(v, px, py) * 123.0f;
        float2 at;
        ASSERT_TRUE(ProjectToPixel(v.camera, v.aspect, v.width, v.height, p, &at));
        EXPECT_NEAR(at.x, px, 1e-3f);
        EXPECT_NEAR(at.y, py, 1e-3f);
    }
    float2 at;
    // The point 5 m behind the camera along y has no pixel, so the projection reports failure.
    EXPECT_FALSE(ProjectToPixel(v.camera, v.aspect, v.width, v.height, make_float3(10.0f, -25.0f, 5.0f), &at));
}

}  // namespace
}  // namespace owgpu::test
