// The light of a cloud sample by value: fixed samples through the sun march, the
// scattering, powder and silver-lining factors, the sky, ground and grid terms, the
// volume material, the lightning flashes and the bolt glow. Every expected number was
// worked out by hand in double precision from the model's formulas, never by calling
// this code; the comments carry the intermediate figures.
#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/passes/bolt_glow.h"
#include "engines/gpu/passes/march_density.h"
#include "engines/gpu/passes/march_light.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace owgpu::test {
namespace {

// Relative tolerance of single-precision sums and exponentials against the exact
// figures.
constexpr double kRel = 1e-5;

void ExpectRel(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, kRel * std::fabs(want) + 1e-9) << what;
}

void ExpectRel3(float3 got, float3 want, const std::string& what) {
    ExpectRel(got.x, want.x, what + " (red)");
    ExpectRel(got.y, want.y, what + " (green)");
    ExpectRel(got.z, want.z, what + " (blue)");
}

constexpr int kTexels = 8;

// A texture of one value everywhere: 8^3 texels of `texelBytes` each.
struct UniformTexture {
    cudaArray_t array = nullptr;
    uint64_t texture = 0;
    UniformTexture(int channels, const void* texel, int64_t texelBytes, const TextureMode& mode) {
        std::vector<unsigned char> data(static_cast<size_t>(kTexels * kTexels * kTexels * texelBytes));
        for (size_t i = 0; i < data.size(); i += static_cast<size_t>(texelBytes))
            std::memcpy(&data[i], texel, static_cast<size_t>(texelBytes));
        EXPECT_EQ(MallocArray3D(&array, channels, kTexels, kTexels, kTexels), cudaSuccess);
        EXPECT_EQ(CopyToArray3D(array, data.data(), kTexels, kTexels, kTexels, texelBytes, cudaMemcpyHostToDevice),
                  cudaSuccess);
        EXPECT_EQ(CreateArrayTexture(array, mode, &texture), cudaSuccess);
    }
    ~UniformTexture() { ReleaseArrayTexture(&texture, &array); }
};

// The deck of every case: a grid of density 0.5 over (0, 0, 0)..(2000, 2000, 1000)
// (voxels of 250 x 250 x 125 m), extinction 0.004 per metre, the sun straight up, six
// light steps over a base length of 1000 m, the model's default phase (0.72, three
// octaves of gain 0.5) and powder strength 0.6. Samples keep clear of the half-texel
// band inside the grid's border (125 m in x and y, 62.5 m in z), where the filter
// blends with the outside. The view: density x1.5, shadow density 1.2, powder 0.6,
// silver lining 0.5, ambient floor 0.1.
class LightValueTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        const uint16_t full = 65535;
        density_ = std::make_unique<UniformTexture>(0, &full, 2, kDensityTexture);
        const float gi[2] = {0.7f, 0.2f}, light[2] = {0.6f, 0.3f};
        gi_ = std::make_unique<UniformTexture>(2, gi, 8, kClampTexture);
        light_ = std::make_unique<UniformTexture>(2, light, 8, kClampTexture);
    }
    void TearDown() override {
        density_.reset();
        gi_.reset();
        light_.reset();
        GpuTest::TearDown();
    }

    ViewDev View() const {
        ViewDev v{};
        v.densityMul = 1.5f;
        v.shadowDensity = 1.2f;
        v.powder = 0.6f;
        v.silverLining = 0.5f;
        v.ambientFloor = 0.1f;
        v.lightReach = 1.0f;
        v.sunColour = {1.0f, 0.9f, 0.8f};
        v.skyAmbient = {0.3f, 0.4f, 0.5f};
        v.groundAmbient = {0.2f, 0.15f, 0.1f};
        v.flashColour = {0.8f, 0.85f, 1.0f};
        v.glowRadius = 1000.0f;
        return v;
    }

    LayerDev Layer() const {
        LayerDev l{};
        olcloud::InitCloudParams(&l.params);
        olcloud::InitVolumeMaterial(&l.material);
        std::memcpy(l.toLayer, kIdentityRows.data(), sizeof l.toLayer);
        std::memcpy(l.toWorld, kIdentityRows.data(), sizeof l.toWorld);
        GridDev& g = l.mainGrid;
        g.texture = density_->texture;
        g.invVoxel = make_float3(1.0f / 250.0f, 1.0f / 250.0f, 1.0f / 125.0f);
        g.boundsMax = make_float3(2000.0f, 2000.0f, 1000.0f);
        g.minVoxel = 125.0f;
        g.densityScale = 0.5f;
        g.valid = 1;
        l.boundsMax = g.boundsMax;
        l.sunDirLayer = make_float3(0.0f, 0.0f, 1.0f);
        l.deckZMax = 1000.0f;
        l.lightDistance = 1000.0f;
        l.extinction = 0.004f;
        l.lightStepCount = 6;
        l.detailSize = 1.0f;
        return l;
    }

    GridRef Grid(const UniformTexture& t) const {
        GridRef r{};
        r.texture = t.texture;
        r.invCell = make_float3(kTexels / 2000.0f, kTexels / 2000.0f, kTexels / 1000.0f);
        r.valid = 1;
        return r;
    }

    std::unique_ptr<UniformTexture> density_, gi_, light_;
};

const float3 kUp = make_float3(0.0f, 0.0f, 1.0f);
const float3 kSlant = make_float3(0.6f, 0.0f, 0.8f);

// Sun optical depth: step s0 = max(1000 x reach / (3 n), minVoxel), each next step 1.6
// times longer, a sample at each step's middle; every sample inside the grid adds
// 0.5 x 1.5 x 0.004 x step, and the sum is scaled by 1.2 x the material's density
// scale (so 0.0036 per metre inside).
TEST_F(LightValueTest, SunOpticalDepth) {
    struct Case {
        const char* what;
        float3 p, sun;
        int32_t steps;
        float reach, minVoxel, materialScale;
        int32_t exactExternal;  // exact near samples on an external grid
        double tau;
    };
    const Case cases[] = {
        // s0 = 55.556; steps 55.556, 88.889, 142.22, 227.56, 364.09 (midpoints at z 127.8
        // .. 796.3 inside), the sixth (z 1269.6) outside: 878.31 m x 0.0036.
        {"straight up", {1000, 1000, 100}, kUp, 6, 1.0f, 50.0f, 1.0f, 0, 3.16192},
        // s0 = 111.11; midpoints 55.6, 200, 431.1, 800.9 (z up to 890.7) inside, 1392.6
        // (z 1364) outside: 1028.44 m x 0.0036.
        {"slanted, twice the reach", {1000, 1000, 250}, kSlant, 6, 2.0f, 50.0f, 1.0f, 0, 3.7024},
        // s0 = max(111.1, 200) = 200; steps 200, 320, 512, all inside: 1032 m x 0.0036.
        {"first step raised to the voxel", {1000, 1000, 100}, kUp, 3, 1.0f, 200.0f, 1.0f, 0, 3.7152},
        {"material density x2", {1000, 1000, 100}, kUp, 6, 1.0f, 50.0f, 2.0f, 0, 6.32384},
        // Half the first step from the grid, half from four model samples of weights
        // 0.16 + 0.16 + 0.32 + 0.36 = 1 (an external layer's model is its grid): the
        // uniform cloud gives the same depth.
        {"exact near samples", {1000, 1000, 100}, kUp, 6, 1.0f, 50.0f, 1.0f, 1, 3.16192},
    };
    for (const Case& c : cases) {
        ViewDev v = View();
        v.lightReach = c.reach;
        v.exactMask = c.exactExternal != 0 ? kExactSunSamples : 0;
        LayerDev l = Layer();
        l.sunDirLayer = c.sun;
        l.lightStepCount = c.steps;
        l.material.densityScale = c.materialScale;
        l.external = c.exactExternal;
        ExpectRel(SunOpticalDepth(v, l, c.p, 1.0f, c.minVoxel), c.tau, c.what);
    }
}

// The light of one sample. With tauSun from the march above: the octave sum over
// i = 0..2 of 0.5^i exp(-tauSun 0.5^i) (0.75 HG(g_i, mu) + 0.25 HG(-0.3 g_i, mu)),
// g_i = g 0.5^i; powder P = 1 + 0.6 (2 (1 - exp(-2000 d 0.004)) - 1), k = 0.6 x
// powderMul, factor x 2.1 ((1 - k) 0.5 + k P 0.5); silver lining x (1 + mu^2 x 2 x 0.5 x
// silverLiningMul x (1 - min(2.5 d, 1))); without a GI grid sky = 0.15 + 0.85 h^2 and
// ground = 0.3 (1 - h) with h = z / 1000.
TEST_F(LightValueTest, LightAtSample) {
    struct Case {
        const char* what;
        float3 p;
        float d, mu;
        int32_t variant;  // 0 plain, 1 tinted material, 2 lighting grids, 3 flash, 4 strong forward peak
        double tau;
        float3 sun, sky, ground;
    };
    const Case cases[] = {
        // h 0.1: factor 0.0321931 (P 1.491138), sky 0.1585, ground 0.27.
        {"plain", {1000, 1000, 100}, 0.3f, 0.5f, 0, 3.16192,
         {0.0321930971f, 0.0289737874f, 0.0257544777f}, {0.04755f, 0.0634f, 0.07925f}, {0.054f, 0.0405f, 0.027f}},
        // Density scale 2 doubles tauSun; powderMul 0.5, silverLiningMul 2, skyLightMul
        // 1.5; albedo (0.9, 0.8, 0.7) tinted towards (0.5, 0.55, 0.65) by 0.6 (1 -
        // smoothstep(0.1 / 0.35)) = 0.481052: (0.683528, 0.626822, 0.582143); factor
        // 0.0210097 (P 1.357724).
        {"tinted material", {1000, 1000, 100}, 0.2f, 0.9f, 1, 6.32384,
         {0.0143606857f, 0.0118523893f, 0.00978449958f}, {0.048752613f, 0.0596107872f, 0.0692022321f},
         {0.0369104956f, 0.0253862974f, 0.0157178571f}},
        // The slanted sun with twice the reach; powder strength 0 (P = 1); mu below 0
        // (no silver lining): factor 0.0121091, plus 0.22 x 0.6 + 0.08 x 0.3 = 0.156 of
        // the cloud-light grid. The GI grid's sky 0.7 is raised to the floor 0.8,
        // ground 0.2.
        {"lighting grids", {1000, 1000, 250}, 0.8f, -0.4f, 2, 3.7024,
         {0.168109091f, 0.151298182f, 0.134487273f}, {0.24f, 0.32f, 0.4f}, {0.04f, 0.03f, 0.02f}},
        // h 0.5: factor 0.0597732 (tauSun 514.2 m x 0.0036); a flash of 2 at 300 m gives
        // 10.835039 (the flash table's third row) x (0.8, 0.85, 1.0).
        {"flash", {1000, 1000, 500}, 0.3f, 0.5f, 3, 1.8512,
         {8.72780443f, 9.26357906f, 10.8828576f}, {0.10875f, 0.145f, 0.18125f}, {0.03f, 0.0225f, 0.015f}},
        // g 0.95 looking almost into the sun: factor 20.73868 (P 0.795616), held at 10.
        // h 0.8; tauSun from two samples (144.44 m x 0.0036).
        {"strong forward peak", {1000, 1000, 800}, 0.05f, 0.999f, 4, 0.52,
         {10.0f, 9.0f, 8.0f}, {0.2082f, 0.2776f, 0.347f}, {0.012f, 0.009f, 0.006f}},
    };
    const float4 flash = make_float4(1300.0f, 1000.0f, 500.0f, 2.0f);
    for (const Case& c : cases) {
        ViewDev v = View();
        LayerDev l = Layer();
        switch (c.variant) {
            case 1: {
                olcloud::VolumeMaterial& m = l.material;
                m.densityScale = 2.0f;
                m.powderMul = 0.5f;
                m.silverLiningMul = 2.0f;
                m.skyLightMul = 1.5f;
                m.albedo[0] = 0.9f;
                m.albedo[1] = 0.8f;
                m.albedo[2] = 0.7f;
                m.baseTintAmount = 0.6f;
                break;
            }
            case 2:
                v.lightReach = 2.0f;
                v.giOn = 1.0f;
                v.ambientFloor = 0.8f;
                l.sunDirLayer = kSlant;
                l.params.powder = 0.0f;
                l.giGrid = Grid(*gi_);
                l.lightGrid = Grid(*light_);
                break;
            case 3:
                v.flashes = &flash;
                v.flashCount = 1;
                break;
            case 4:
                l.params.phaseG = 0.95f;
                break;
            default:
                break;
        }
        const SampleLight s = LightAtSample(v, l, c.p, c.p, c.d, c.mu, 1.0f, 1.0f, 50.0f);
        ExpectRel(s.tauSun, c.tau, std::string(c.what) + " tauSun");
        ExpectRel3(s.sun, c.sun, std::string(c.what) + " sun");
        ExpectRel3(s.sky, c.sky, std::string(c.what) + " sky");
        ExpectRel3(s.ground, c.ground, std::string(c.what) + " ground");
    }
}

// Flash light: a = w exp(-d / R) / (1 + d^2 / R^2) and B = w / (1 + d^2 / (2R)^2)
// summed over the flashes, A' = 8 A; where A' is above 1e-4 the cloud between the
// sample and the weighted centre (cut to 4 R dL) gives tauF from six grid samples
// (0.5 x 1.5 x 0.004 = 0.003 per layer unit inside), else tauF = 0; flash =
// A' (0.7 exp(-0.3 tauF) + 0.3 exp(-0.06 tauF)) + B (0.65 exp(-0.02 tauF) + 0.35).
TEST_F(LightValueTest, FlashLight) {
    struct Case {
        const char* what;
        float3 world;
        std::vector<float4> flashes;
        float glowRadius;
        float scale;  // layer units per world unit
        double flash;
    };
    const Case cases[] = {
        // Outside the cloud, one flash of 1, R 1 km. 5 km: A' 0.00207321, B 1 / 7.25.
        {"5 km", {-10000, 0, 0}, {{-15000, 0, 0, 1}}, 1000.0f, 1.0f, 0.140004249},
        // 8 km: A' 4.13e-5 stays below 1e-4, the fill B = 1 / 17 does not stop.
        {"8 km", {-10000, 0, 0}, {{-18000, 0, 0, 1}}, 1000.0f, 1.0f, 0.0588648171},
        // In the cloud, a flash of 2 at 300 m: A' 10.874396, B 1.955990, tauF 300 x 0.003.
        {"in the cloud", {1000, 1000, 500}, {{1300, 1000, 500, 2}}, 1000.0f, 1.0f, 10.835039},
        // R 100: flashes of 1 at 500 m and 3 at 800 m weigh in at a centre 516.9 m away,
        // cut to 400 m: tauF 1.2; A' 0.00219708, B 0.1379310 + 0.1764706.
        {"two flashes, cut to four glow radii", {1000, 1000, 500}, {{1000, 1500, 500, 1}, {1000, 1800, 500, 3}},
         100.0f, 1.0f, 0.311241674},
        // A layer at twice the world's scale: the flash 300 m away (R 50: A' 0.000535946,
        // B 0.1) lies 600 layer units away, cut to 4 x 50 x 2 = 400 units: tauF 1.2.
        {"a scaled layer", {500, 500, 250}, {{500, 800, 250, 1}}, 50.0f, 2.0f, 0.0988699275},
    };
    for (const Case& c : cases) {
        ViewDev v = View();
        v.glowRadius = c.glowRadius;
        v.flashes = c.flashes.data();
        v.flashCount = static_cast<int32_t>(c.flashes.size());
        LayerDev l = Layer();
        l.toLayer[0] = l.toLayer[4] = l.toLayer[8] = c.scale;
        const float3 p = c.world * c.scale;
        ExpectRel(FlashLighting(v, l, p, c.world, c.scale), c.flash, c.what);
    }
}

// The volume material on a density: x densityScale, then (d - threshold) / (1 -
// threshold) held at 0, then d^densityPower; the erosion touches only densities
// strictly between 0 and 1.
TEST_F(LightValueTest, VolumeMaterial) {
    struct Case {
        float d, scale, threshold, power, erosion;
        double want;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5},
        {0.5f, 1.4f, 0.2f, 1.5f, 0.0f, 0.494105884},  // ((0.7 - 0.2) / 0.8)^1.5
        {0.3f, 2.0f, 0.0f, 2.0f, 0.0f, 0.36},
        {0.1f, 1.0f, 0.2f, 1.0f, 0.0f, 0.0},
        {0.8f, 1.5f, 0.0f, 1.0f, 0.7f, 1.2},  // 1.2 is not eroded
    };
    for (const Case& c : cases) {
        LayerDev l = Layer();
        l.material.densityScale = c.scale;
        l.material.densityThreshold = c.threshold;
        l.material.densityPower = c.power;
        l.material.detailErosion = c.erosion;
        ExpectRel(ApplyVolumeMaterial(l, c.d, make_float3(100.0f, 200.0f, 300.0f)), c.want,
                  ::testing::PrintToString(c.d) + " x " + ::testing::PrintToString(c.scale));
    }
}

// Bolt glow along the ray from the origin along +y (pixel angle 0.001, halo 0.5). A
// segment's nearest point at depth t and distance d, with r = max(radius, 0.75 x
// 0.001 t): g = (exp(-d / (20 radius + 60)) - 0.002) x 1.002 feeds the halo (weight
// (2 x brightness x g x 0.5)^4, coverage (g / 4)^4, depth weighted); where d / r is
// at most 8 a core of intensity brightness x 40 (radius / r) e and coverage e min(1,
// 2 radius / r), e = exp(-(d / r)^2). Cores within 4 r + 40 of each other keep the
// brighter one; the halo comes last.
TEST(LightValueBolts, GlowEntries) {
    struct Segment {
        float3 a, b;
        float radius, brightness;
    };
    const Segment nearOne{{-50, 1000, 3}, {50, 1000, 3}, 2.0f, 1.5f};  // d 3, r 2, g 0.970382425
    const Segment thin{{-50, 2000, 0.5f}, {50, 2000, 0.5f}, 0.2f, 1.0f};  // d 0.5, r 1.5, g 0.992198374
    const Segment slanted{{10, 500, -10}, {10, 700, 30}, 5.0f, 2.0f};  // nearest (10, 550, 0): d 10, g 0.939287889
    const Segment behind{{-50, 1030, 1}, {50, 1030, 1}, 2.0f, 1.0f};  // d 1, r 2, g 0.990025933
    struct Case {
        const char* what;
        std::vector<Segment> segments;
        std::vector<BoltEntry> entries;
    };
    const Case cases[] = {
        {"a near segment", {nearOne}, {{1000, 6.32395347f, 0.105399225f}, {1000, 1.45557364f, 0.242595606f}}},
        {"thinner than the pixel", {thin}, {{2000, 4.77247636f, 0.238623818f}, {2000, 0.992198374f, 0.248049594f}}},
        {"a slanted segment", {slanted}, {{550, 1.46525111f, 0.0183156389f}, {550, 1.87857578f, 0.234821972f}}},
        {"two depths and their halo",
         {nearOne, thin},
         {{1000, 6.32395347f, 0.105399225f}, {2000, 4.77247636f, 0.238623818f}, {1177.56552f, 1.52847681f, 0.29179344f}}},
        {"the brighter of two close cores",
         {nearOne, behind},
         {{1030, 31.1520313f, 0.778800783f}, {1005.28866f, 1.52788417f, 0.291460325f}}},
    };
    for (const Case& c : cases) {
        std::vector<float4> device;
        for (const Segment& s : c.segments) {
            device.push_back(make_float4(s.a.x, s.a.y, s.a.z, s.radius));
            device.push_back(make_float4(s.b.x, s.b.y, s.b.z, s.brightness));
        }
        ViewDev v{};
        v.width = 64;
        v.pixelAngle = 0.001f;
        v.halo = 0.5f;
        v.bolts = device.data();
        v.boltCount = static_cast<int32_t>(c.segments.size());
        BoltGlow g;
        CollectBoltGlow(v, make_float3(0, 0, 0), make_float3(0, 1, 0), 1e30f, &g);
        ASSERT_EQ(g.count, static_cast<int32_t>(c.entries.size())) << c.what;
        for (size_t k = 0; k < c.entries.size(); ++k) {
            const std::string what = std::string(c.what) + " entry " + std::to_string(k);
            ExpectRel(g.entries[k].depth, c.entries[k].depth, what + " depth");
            ExpectRel(g.entries[k].intensity, c.entries[k].intensity, what + " intensity");
            ExpectRel(g.entries[k].coverage, c.entries[k].coverage, what + " coverage");
        }
    }
}

}  // namespace
}  // namespace owgpu::test
