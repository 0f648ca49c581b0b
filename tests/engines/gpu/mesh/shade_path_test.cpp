/*
 * Checks how ShadePath and its helpers light a surface, against values worked out by hand. The
 * cases cover glass reflection and transmission, total internal reflection, the path-length cap,
 * shadows through panes, the GGX specular term, scene lights, ambient occlusion, rough
 * reflections, wrap lighting, thin sheets, lightning flashes and cloud-layer shadows. Scenes are
 * mostly quads stacked along z by Stack and uploaded through UploadedMesh. Shade traces the
 * closest hit first and hands it to ShadePath with the random numbers r1 and r2. Each view starts
 * from DarkView and turns on only the terms under test, so one expected number per channel
 * suffices.
 */
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/shade_path.h"
#include "tests/growth/measure/measure_test_scenes.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace owgpu::test {
namespace {

// Pi in float, for the expected values that divide by pi.
constexpr float kPiF = 3.14159265358979f;

using ShadeTest = GpuTest;

// ShadePath of the surface that the ray o + t d hits first.
float3 Shade(const ViewDev& view, const MeshDev& m, float3 o, float3 d, float r1 = 0.5f, float r2 = 0.5f,
             const LayerDev* layers = nullptr) {
    // Normalised so that hit.t is a distance the expectations can use as one.
    d = Normalise(d);
    MeshHit hit{};
    // EXPECT rather than ASSERT, because gtest's fatal assertions only return from void functions.
    EXPECT_TRUE(TraceMeshClosest(m, o, d, kTraceFar, &hit));
    const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    // -1 marks any channel ShadePath leaves unwritten, which then fails the comparisons.
    float out[3] = {-1.0f, -1.0f, -1.0f};
    ShadePath(view, layers, m, origin, direction, hit, r1, r2, out);
    return F3(out[0], out[1], out[2]);
}

void ExpectNear(float3 got, float3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Clear glass of index 1.5, whose head-on reflectance is ((1.5 - 1) / (1.5 + 1))^2 = 0.04. The
// black base colour means only reflection and transmission carry light.
MeshMaterial Glass(bool thin = false) {
    MeshMaterial m;
    m.transmission = 1.0f;
    m.ior = 1.5f;
    m.thinWalled = thin ? 1 : 0;
    m.baseColor[0] = m.baseColor[1] = m.baseColor[2] = 0.0f;
    return m;
}

MeshMaterial Plain(float grey) {
    MeshMaterial m;
    m.baseColor[0] = m.baseColor[1] = m.baseColor[2] = grey;
    return m;
}

// A black surface that adds its emission e and reflects nothing.
MeshMaterial Emitter(float e) {
    MeshMaterial m = Plain(0.0f);
    m.emission[0] = m.emission[1] = m.emission[2] = e;
    return m;
}

// Quads stacked along z, quad i on material i.
MeshScene Stack(const std::vector<float>& heights, const std::vector<MeshMaterial>& materials, float size = 2.0f) {
    // Every quad spans 0..size in x and y. AddFlat lays each quad as two triangles, hence two
    // material ids per quad.
    std::vector<float> soup;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < heights.size(); ++i) {
        whtest::AddFlat(soup, 0, size, 0, size, heights[i]);
        ids.insert(ids.end(), 2, static_cast<int32_t>(i));
    }
    MeshScene scene = SceneFromSoup(soup);
    scene.faceMaterials = ids;
    scene.materials = materials;
    Restamp(scene);
    return scene;
}

// A sky that is red straight up and green straight down, black at the horizon.
ViewDev TwoColourSky() {
    // DarkView with only the zenith lit red and the ground lit green.
    ViewDev v = DarkView();
    v.finish.zenith[0] = 1.0f;
    v.finish.ground[1] = 1.0f;
    return v;
}

TEST_F(ShadeTest, GlassHeadOnReflectsFourPercentAndPassesTheRest) {
    UploadedMesh up(Stack({0}, {Glass()}));
    // Straight down through the pane: 0.04 is reflected up into the red zenith, and 0.96 passes on
    // down to the green ground.
    ExpectNear(Shade(TwoColourSky(), up.Mesh(), F3(1, 1, 3), F3(0, 0, -1)), F3(0.04f, 0.96f, 0), 1e-6f, "clear");

    // A half-transmissive pane adds its opaque half (here only its emission).
    MeshMaterial half = Glass();
    // Transmission 0.5 halves both shares, giving 0.02 red and 0.48 green, and the opaque half
    // shows its blue emission of 1 as 0.5.
    half.transmission = 0.5f;
    half.emission[2] = 1.0f;
    UploadedMesh halfPane(Stack({0}, {half}));
    ExpectNear(Shade(TwoColourSky(), halfPane.Mesh(), F3(1, 1, 3), F3(0, 0, -1)), F3(0.02f, 0.48f, 0.5f), 1e-6f,
               "half");
}

TEST_F(ShadeTest, TotalInternalReflectionEndsThePath) {
    UploadedMesh up(Stack({0}, {Glass()}));
    ViewDev view = TwoColourSky();
    // A blue horizon, so the grazing reflected ray reads a colour that no other direction gives.
    view.finish.horizon[2] = 1.0f;
    // Leaving the glass upwards at a grazing angle.
    const float3 d = Normalise(F3(1, 0, 0.2f));
    // The ray starts 2 units back, below the pane, so its first hit is at (1, 1, 0) from the glass
    // side.
    const float3 o = F3(1, 1, 0) - d * 2.0f;
    const float cosI = d.z;
    // The mirror of d about the normal n = (0, 0, 1): d - 2 (d . n) n.
    const float3 reflected = Normalise(d + F3(0, 0, -1) * (2.0f * cosI));
    ExpectNear(Shade(view, up.Mesh(), o, d), SkyRadiance(view, reflected, 0), 1e-6f, "all reflected");
}

TEST_F(ShadeTest, TheSeventhSurfaceOfAPathIsOpaque) {
    // Thin panes over a glowing floor: six let it through, a seventh hides it.
    for (const size_t panes : {6u, 7u}) {
        std::vector<float> heights{0};
        std::vector<MeshMaterial> materials{Emitter(1.0f)};
        for (size_t i = 1; i <= panes; ++i) {
            heights.push_back(static_cast<float>(i));
            materials.push_back(Glass(true));
        }
        UploadedMesh up(Stack(heights, materials));
        // With six panes the floor is the seventh surface, and each pane passes 0.96 of its
        // emission of 1, so 0.96^6 = 0.78. With seven panes the seventh surface is a pane, and
        // nothing of the floor arrives.
        const float expected = panes == 6 ? std::pow(0.96f, 6.0f) : 0.0f;
        ExpectNear(Shade(DarkView(), up.Mesh(), F3(1, 1, 10), F3(0, 0, -1)), F3(expected, expected, expected), 1e-5f,
                   std::to_string(panes) + " panes");
    }
}

TEST_F(ShadeTest, ShadowThroughGlass) {
    MeshMaterial thinGrey = Glass(true);
    thinGrey.transmissionColor[0] = thinGrey.transmissionColor[1] = thinGrey.transmissionColor[2] = 0.5f;
    MeshMaterial solidGrey = Glass();
    solidGrey.transmissionColor[0] = solidGrey.transmissionColor[1] = solidGrey.transmissionColor[2] = 0.25f;
    MeshMaterial halfClear = Glass();
    halfClear.transmission = 0.5f;
    MeshMaterial tinted = Glass(true);
    tinted.transmissionColor[1] = 0.5f;
    tinted.transmissionColor[2] = 0.0f;
    MeshMaterial dark = Glass(true);
    dark.transmissionColor[0] = dark.transmissionColor[1] = dark.transmissionColor[2] = 0.001f;
    MeshMaterial cut = Plain(1.0f);
    cut.cutoutTexture = 0;
    // Six clear-pane factors, because the seventh of seven thin panes is not counted.
    const float p6 = std::pow(0.92f, 6.0f);
    struct Case {
        const char* name;
        std::vector<MeshMaterial> panes;
        float3 expected;
    };
    // Each clear pane passes 0.92, and pane colours multiply into that. The solid 0.25 grey
    // matching the thin 0.5 grey shows that a solid pane's colour enters as its square root.
    const Case cases[] = {
        {"nothing", {}, F3(1, 1, 1)},
        {"one clear pane", {Glass()}, F3(0.92f, 0.92f, 0.92f)},
        {"thin 0.5 grey", {thinGrey}, F3(0.46f, 0.46f, 0.46f)},
        {"solid 0.25 grey", {solidGrey}, F3(0.46f, 0.46f, 0.46f)},
        {"half transmission", {halfClear}, F3(0.46f, 0.46f, 0.46f)},
        {"tinted", {tinted}, F3(0.92f, 0.46f, 0.0f)},
        {"opaque", {Plain(1.0f)}, F3(0, 0, 0)},
        {"too dark", {dark}, F3(0, 0, 0)},
        {"two clear panes", {Glass(), Glass()}, F3(0.92f * 0.92f, 0.92f * 0.92f, 0.92f * 0.92f)},
        {"a pane then an opaque one", {Glass(), Plain(1.0f)}, F3(0, 0, 0)},
        {"seven panes: six counted", std::vector<MeshMaterial>(7, Glass(true)), F3(p6, p6, p6)},
        {"a cut-out hole", {cut}, F3(1, 1, 1)},
    };
    for (const Case& c : cases) {
        // The panes sit at z = 1, 2, ... above the point at z = 0, and the ray goes up, so the
        // floor at -100 is never crossed.
        std::vector<float> heights{-100};  // a floor far below keeps the scene non-empty
        std::vector<MeshMaterial> materials{Plain(1.0f)};
        for (size_t i = 0; i < c.panes.size(); ++i) {
            heights.push_back(static_cast<float>(i + 1));
            materials.push_back(c.panes[i]);
        }
        MeshScene scene = Stack(heights, materials);
        // A single fully transparent texel, used only by the cut-out case.
        scene.textures = {Texture(1, 1, {Rgba(0, 0, 0, 0)})};
        Restamp(scene);
        UploadedMesh up(scene);
        // The result is the per-channel share of light that passes from the point along the
        // direction.
        ExpectNear(ShadowThroughGlass(up.Mesh(), F3(1, 1, 0), F3(0, 0, 1)), c.expected, 1e-6f, c.name);
    }
}

// A floor lit by the sun from straight above, seen at an angle.
ViewDev SunView() {
    // A white sun, with DarkView's direction unless a test sets its own.
    ViewDev v = DarkView();
    v.sunColour = F3(1, 1, 1);
    return v;
}

// The GGX specular term by value, worked out by hand in double precision: h the unit
// half vector of l and v, D = r^4 / (pi (NdotH^2 (r^4 - 1) + 1)^2), kg = (r + 1)^2 / 8,
// G = NdotL / (NdotL (1 - kg) + kg) x NdotV / (NdotV (1 - kg) + kg), F = F0 + (1 -
// F0)(1 - VdotH)^5, term D G F / (4 NdotV) held at 50. The tolerance leaves room for
// the cancellation in NdotH^2 (r^4 - 1) + 1 at low roughness.
TEST(ShadeGgx, SpecularTermByValue) {
    struct Case {
        const char* what;
        float3 n, v, l;
        float roughness;
        float3 f0;
        float3 want;
    };
    const Case cases[] = {
        // D 1.69560137, G 0.828770081.
        {"dielectric", {0, 0, 1}, {0.5f, 0, 0.866025388f}, {-0.719846308f, 0.262002617f, 0.642787635f}, 0.5f,
         {0.04f, 0.04f, 0.04f}, {0.0164585071f, 0.0164585071f, 0.0164585071f}},
        // Near the mirror direction: D 26.9966245, G 0.907206509.
        {"metal", {0, 0, 1}, {0.633022249f, 0.111618899f, 0.766044438f}, {-0.553260744f, -0.0797143057f, 0.829185247f},
         0.25f, {0.9f, 0.6f, 0.3f}, {7.19382884f, 4.79676499f, 2.39970115f}},
        // The half vector 4 degrees off the normal: D 0.0343793344, G 0.941390145.
        {"lowest roughness", {0, 0, 1}, {0.57357645f, 0, 0.819152057f}, {-0.57357645f, 0.114003927f, 0.811180115f},
         0.04f, {0.04f, 0.04f, 0.04f}, {0.000397033761f, 0.000397033761f, 0.000397033761f}},
        // D = 1 / pi everywhere; a tilted normal seen at a grazing angle: G 0.188632963.
        {"rough and grazing", {0.0975900069f, -0.195180014f, 0.975900054f}, {0.929981112f, 0.116247639f, 0.348742902f},
         {-0.199007437f, 0.895533442f, 0.398014873f}, 1.0f, {0.5f, 0.4f, 0.3f},
         {0.0184052028f, 0.0147352548f, 0.0110653068f}},
        // The exact mirror at roughness 0.06: D 24560.948, the term is held.
        {"held at 50", {0, 0, 1}, {0.342020154f, 0, 0.939692616f}, {-0.342020154f, 0, 0.939692616f}, 0.06f,
         {0.04f, 0.04f, 0.04f}, {50.0f, 50.0f, 50.0f}},
    };
    for (const Case& c : cases) {
        Ggx ggx;
        ggx.n = c.n;
        ggx.v = c.v;
        // Specular reads NdotV from the struct and takes NdotL as an argument, so both are formed
        // here from the case's vectors.
        ggx.NdotV = Dot(c.n, c.v);
        ggx.r = c.roughness;
        ggx.f0 = c.f0;
        const float3 got = ggx.Specular(c.l, Dot(c.n, c.l));
        const float want[3] = {c.want.x, c.want.y, c.want.z}, have[3] = {got.x, got.y, got.z};
        // The tolerance is relative: 1e-4 of each expected channel.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(have[k], want[k], 1e-4f * want[k]) << c.what << " channel " << k;
    }
}

TEST_F(ShadeTest, SunThroughAPaneAndUnderTheCloudsScalesTheWholeSunlight) {
    const ViewDev view = SunView();
    UploadedMesh open(Stack({0}, {Plain(0.8f)}, 2.0f));
    UploadedMesh paned(Stack({0, 2}, {Plain(0.8f), Glass()}, 2.0f));
    // The pane over the floor only: the ray reaches the floor from the side.
    const float3 o = F3(1.5f, 1, 0.5f), d = F3(-1, 0, -1);
    const float3 lit = Shade(view, open.Mesh(), o, d);
    ASSERT_GT(lit.x, 0.1f);
    const float3 through = Shade(view, paned.Mesh(), o, d);
    EXPECT_NEAR(through.x / lit.x, 0.92f, 1e-5f);
}

// A point light with no decay, no shadows and no specular, so only its diffuse share lights the
// floor.
MeshLight PointLight(float3 at, float colour) {
    MeshLight l;
    l.position[0] = at.x, l.position[1] = at.y, l.position[2] = at.z;
    l.color[0] = l.color[1] = l.color[2] = colour;
    l.decay = 0;
    l.castShadows = 0;
    l.specular = 0;
    return l;
}

TEST_F(ShadeTest, SceneLights) {
    const float3 p = F3(0.3f, 0.2f, 0.0f);
    const float3 above = p + F3(0, 0, 2);
    // The offset (0, 2 sqrt 3, 2) has length sqrt(12 + 4) = 4, and its cosine to the normal is 2 /
    // 4 = 0.5.
    const float3 aside = p + F3(0, 2.0f * std::sqrt(3.0f), 2);  // 60 degrees off the normal, 4 m away
    const float3 down = F3(0, 0, -1), up = F3(0, 0, 1);
    const auto rect = [](float3 at, float3 facing, int32_t oneSided) {
        MeshLight l = PointLight(at, 3.0f);
        l.shape = kLightRectangle;
        l.axisU[0] = l.axisV[1] = 1e-3f;
        l.direction[0] = facing.x, l.direction[1] = facing.y, l.direction[2] = facing.z;
        l.oneSided = oneSided;
        return l;
    };
    struct Case {
        const char* name;
        std::vector<MeshLight> lights;
        bool blocker;
        // The irradiance share: colour x factor / pi, with d the distance from the
        // offset point to the light (2 m above, or 4 m aside).
        std::function<float(float d)> factor;
    };
    MeshLight inverse = PointLight(above, 3.0f);
    inverse.decay = 1;
    MeshLight square = PointLight(above, 3.0f);
    square.decay = 2;
    square.decayRadius = 1.5f;
    MeshLight spread = rect(aside, down, 1);
    spread.cosSpread = 0.9f;
    MeshLight noSpread = rect(aside, down, 1);
    MeshLight spot = PointLight(aside, 3.0f);
    spot.direction[2] = -1.0f;
    // The direction from the light to p is 60 degrees off the spot axis, cos 0.5, halfway between
    // 0.6 and 0.4. Half weight times the surface cosine 0.5 gives 0.25.
    spot.cosHotspot = 0.6f;
    spot.cosFalloff = 0.4f;
    MeshLight ranged = PointLight(above, 3.0f);
    // A range of 1 is short of the light's 2 m, so nothing arrives.
    ranged.range = 1.0f;
    MeshLight shadowing = PointLight(above, 3.0f);
    shadowing.castShadows = 1;
    // 32 black lights come ahead of the one bright light; only the first 32 are read, so the floor
    // stays dark.
    std::vector<MeshLight> many(32, PointLight(above, 0.0f));
    many.push_back(PointLight(above, 3.0f));
    const Case cases[] = {
        {"decay 0", {PointLight(above, 3.0f)}, false, [](float) { return 3.0f; }},
        {"decay 1", {inverse}, false, [](float d) { return 3.0f / d; }},
        {"decay 2", {square}, false, [](float d) { return 3.0f * 2.25f / (d * d); }},
        {"two-sided rectangle facing away", {rect(above, up, 0)}, false, [](float) { return 3.0f; }},
        {"one-sided rectangle facing away", {rect(above, up, 1)}, false, [](float) { return 0.0f; }},
        {"one-sided rectangle facing the point", {rect(above, down, 1)}, false, [](float) { return 3.0f; }},
        // Off axis: n . l = 0.5 at the surface and 0.5 at the emitter.
        {"spread -2 does not narrow", {noSpread}, false, [](float) { return 3.0f * 0.25f; }},
        {"spread 0.9 cuts the slanted light", {spread}, false, [](float) { return 0.0f; }},
        {"spot cone halfway between hotspot and falloff", {spot}, false, [](float) { return 3.0f * 0.25f; }},
        {"out of range", {ranged}, false, [](float) { return 0.0f; }},
        {"shadowed", {shadowing}, true, [](float) { return 0.0f; }},
        {"not casting shadows", {PointLight(above, 3.0f)}, true, [](float) { return 3.0f; }},
        {"only the first 32 lights", many, false, [](float) { return 0.0f; }},
    };
    for (const Case& c : cases) {
        std::vector<float> soup;
        whtest::AddFlat(soup, -10, 10, -10, 10, 0);
        // The blocker at z = 1 covers (0.3, 0.2), between p and the light 2 m above it.
        if (c.blocker) whtest::AddFlat(soup, 0.1f, 0.5f, 0.0f, 0.4f, 1.0f);
        MeshScene scene = SceneFromSoup(soup);
        scene.materials = {Plain(1.0f)};
        scene.lights = c.lights;
        Restamp(scene);
        UploadedMesh mesh(scene);
        ViewDev view = DarkView();
        view.meshLights = 1;
        // Seen from the side, so the ray passes the blocker.
        const float3 o = p + F3(4, 0, 4);
        // The expected distance assumes the point is raised eps off the floor. For the 20 x 20
        // floor without a blocker, sceneSize = sqrt(800) = 28.3 and eps = 6.7e-4, so the light
        // above is 2 - eps away.
        const float eps = mesh.Mesh().sceneSize * 2e-5f + 1e-4f;
        // Only the aside lights have y above 1. In the 33-light case the last light is the bright
        // one above.
        const bool isAside = c.lights.back().position[1] > 1.0f;
        const float distance = isAside ? std::sqrt(12.0f + (2.0f - eps) * (2.0f - eps)) : 2.0f - eps;
        // Lambert with albedo 1: radiance is irradiance over pi.
        const float want = c.factor(distance) / kPiF;
        const float3 got = Shade(view, mesh.Mesh(), o, p - o);
        // The tolerance is 0.2%, plus 1e-7 for the cases that expect zero.
        EXPECT_NEAR(got.x, want, want * 2e-3f + 1e-7f) << c.name;
    }
}

TEST_F(ShadeTest, AmbientOcclusionReplacesAmbientByTheBounce) {
    struct Case {
        float roof;
        float amount;
        float expected;  // ambient 0.2, bounce 0.6
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.6f},          // inside aoDist: the bounce alone
        {5.0f, 1.0f, 0.4f},          // between aoDist and 8 aoDist: half of each
        {20.0f, 1.0f, 0.2f},         // beyond: ambient alone
        {1.0f, 0.5f, 0.4f},          // half the amount
        {1.0f, 0.0f, 0.2f},          // off
    };
    for (const Case& c : cases) {
        // A white floor at 0 sits under a roof glowing 0.6 at the case's height. With aoDist 2,
        // the blend limits are 2 and 16.
        UploadedMesh up(Stack({0, c.roof}, {Plain(1.0f), Emitter(0.6f)}));
        ViewDev view = DarkView();
        view.meshAmbient = F3(0.2f, 0.2f, 0.2f);
        view.groundAmbient = F3(5, 5, 5);  // seen by nothing facing up
        view.aoDist = 2.0f;
        view.aoAmount = c.amount;
        // r1 = 0 sends the occlusion ray along the normal.
        const float3 got = Shade(view, up.Mesh(), F3(1, 1, 0.9f), F3(0, 0, -1), 0.0f, 0.3f);
        EXPECT_NEAR(got.x, c.expected, 1e-5f) << "roof at " << c.roof << ", amount " << c.amount;
    }
}

TEST_F(ShadeTest, RoughReflectionsSeeHalfTheAmbientOrTheSmallestEnvironmentLevel) {
    MeshMaterial metal = Plain(1.0f);
    metal.metalness = 1.0f;
    metal.roughness = 1.0f;
    UploadedMesh up(Stack({0}, {metal}, 20.0f));
    ViewDev view = TwoColourSky();
    view.finish.horizon[2] = 1.0f;
    view.meshRefl = 1;
    view.meshAmbient = F3(0.2f, 0.3f, 0.4f);
    // A ray down onto fully rough metal with no environment gets half the ambient: 0.1, 0.15, 0.2.
    ExpectNear(Shade(view, up.Mesh(), F3(10, 10, 1), F3(0.3f, 0.2f, -1)), F3(0.1f, 0.15f, 0.2f), 1e-6f,
               "procedural sky");

    // An environment of one colour per level, without ambient harmonics.
    const std::vector<float> levels[3] = {{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0},
                                          {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
                                          {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}};
    // Three 2 x 2 RGB levels of 12 floats each: red, then green, then blue, from level 0 to level
    // 2.
    owfinish::FinishEnv& env = view.finish.env;
    env.present = 1;
    for (int l = 0; l < 3; ++l) {
        env.width[l] = env.height[l] = 2;
        env.level[l] = levels[l].data();
    }
    env.rotCos = 1.0f;
    env.mul = 1.0f;
    struct Case {
        float roughness;
        float3 expected;
    };
    // Roughness 1 reads the smallest level, blue; 0.25 reads level 1, green; 0.125 lands halfway
    // between levels 0 and 1, an even mix of red and green.
    for (const Case c : {Case{1.0f, F3(0, 0, 1)}, Case{0.25f, F3(0, 1, 0)}, Case{0.125f, F3(0.5f, 0.5f, 0)}}) {
        MeshScene scene = Stack({0}, {metal}, 20.0f);
        scene.materials[0].roughness = c.roughness;
        Restamp(scene);
        UploadedMesh mesh(scene);
        ExpectNear(Shade(view, mesh.Mesh(), F3(10, 10, 1), F3(0.3f, 0.2f, -1)), c.expected, 1e-5f,
                   "roughness " + std::to_string(c.roughness));
    }
}

TEST_F(ShadeTest, WrapLitSurfacesGetWrappedSunAndAmbientAndNoShadow) {
    MeshMaterial wrap = Plain(1.0f);
    wrap.wrapLit = 1;
    // The black roof at 3 lies within aoDist 10 and blocks the sun from above for anything that
    // casts shadows.
    UploadedMesh up(Stack({0, 3}, {wrap, Plain(0.0f)}));  // under a roof
    struct Case {
        float3 sun;
        float ambient;
        float expected;
    };
    // Sun colour 2 with albedo 1: along the surface gives half, 1; from below gives 0; from above
    // gives the full 2 despite the roof; and ambient 0.25 adds in whole.
    for (const Case c : {Case{F3(1, 0, 0), 0.0f, 1.0f}, Case{F3(0, 0, -1), 0.0f, 0.0f}, Case{F3(0, 0, 1), 0.0f, 2.0f},
                         Case{F3(1, 0, 0), 0.25f, 1.25f}}) {
        ViewDev view = DarkView();
        view.sunDir = c.sun;
        view.sunColour = F3(2, 2, 2);
        view.meshAmbient = F3(c.ambient, c.ambient, c.ambient);
        view.aoAmount = 1.0f;
        view.aoDist = 10.0f;
        EXPECT_NEAR(Shade(view, up.Mesh(), F3(1, 1, 1), F3(0, 0, -1)).x, c.expected, 1e-6f)
            << c.sun.x << " " << c.sun.z;
    }
}

TEST_F(ShadeTest, ThinSheetsGlowWhenTheSunIsBehindThem) {
    MeshMaterial leaf = Plain(1.0f);
    leaf.thinWalled = 1;
    ViewDev view = SunView();
    view.sunDir = F3(0, 0, -1);  // below the sheet, which is seen from above
    const float3 expected = F3(0.95f, 1.1f, 0.8f) * (0.55f / kPiF);
    UploadedMesh up(Stack({0}, {leaf}));
    ExpectNear(Shade(view, up.Mesh(), F3(1, 1, 1), F3(0, 0, -1)), expected, 1e-6f, "thin sheet");
    UploadedMesh solid(Stack({0}, {Plain(1.0f)}));
    // An ordinary sheet with the sun below it gets exactly nothing, hence a tolerance of zero.
    ExpectNear(Shade(view, solid.Mesh(), F3(1, 1, 1), F3(0, 0, -1)), F3(0, 0, 0), 0.0f, "solid");
}

TEST_F(ShadeTest, LightningFlashesAreDimmedWhenBlocked) {
    const float4 flash = make_float4(1, 1, 3, 2);  // 3 m above the lit point, intensity 2
    ViewDev view = DarkView();
    view.flashes = &flash;
    view.flashCount = 1;
    view.flashColour = F3(1, 1, 1);
    view.glowRadius = 1.0f;
    UploadedMesh open(Stack({0}, {Plain(1.0f)}));
    // q is the distance squared plus glowRadius squared, 3^2 + 1^2. The expected value is
    // intensity x (3 / sqrt q) / q / (4 pi).
    const float q = 9.0f + 1.0f;
    const float expected = 2.0f * (3.0f / std::sqrt(q)) / q / (4.0f * kPiF);
    // The view ray hits the floor at (1, 1, 0), right under the flash, and starts at x = 2,
    // outside the blocker's square.
    const float3 o = F3(2, 1, 2), d = F3(-1, 0, -2);
    EXPECT_NEAR(Shade(view, open.Mesh(), o, d).x, expected, expected * 1e-3f);

    std::vector<float> soup;
    whtest::AddFlat(soup, 0, 2, 0, 2, 0);
    // A 0.4-wide square at z = 2 sits between the lit point and the flash 3 m above; when blocked,
    // the flash keeps 8%.
    whtest::AddFlat(soup, 0.8f, 1.2f, 0.8f, 1.2f, 2.0f);
    MeshScene blocked = SceneFromSoup(soup);
    blocked.materials = {Plain(1.0f)};
    Restamp(blocked);
    UploadedMesh covered(blocked);
    EXPECT_NEAR(Shade(view, covered.Mesh(), o, d).x, expected * 0.08f, expected * 1e-3f);
}

// A density grid of one value over a box, as Begin would hand it to a layer; fine enough
// that its bordered edges stay clear of the shadow samples.
class TestGrid {
public:
    // Fills a 64^3 uint16 grid with value x 65535 and creates a density texture over it. invVoxel
    // maps world units to voxels (64 / 100 for a 100-wide box), and minVoxel is one voxel's x
    // edge.
    TestGrid(float value, float3 lo, float3 hi, float densityScale) {
        constexpr int n = 64;
        const std::vector<uint16_t> texels(n * n * n, static_cast<uint16_t>(value * 65535.0f));
        EXPECT_EQ(MallocArray3D(&array_, 0, n, n, n), cudaSuccess);
        EXPECT_EQ(CopyToArray3D(array_, texels.data(), n, n, n, sizeof(uint16_t), cudaMemcpyHostToDevice), cudaSuccess);
        EXPECT_EQ(CreateArrayTexture(array_, kDensityTexture, &texture_), cudaSuccess);
        dev.texture = texture_;
        dev.origin = dev.boundsMin = lo;
        dev.boundsMax = hi;
        dev.invVoxel = F3(n / (hi.x - lo.x), n / (hi.y - lo.y), n / (hi.z - lo.z));
        dev.minVoxel = (hi.x - lo.x) / n;
        dev.densityScale = densityScale;
        dev.valid = 1;
    }
    // Releases the texture and array the constructor created. Copying is deleted, so only one
    // object ever releases them.
    ~TestGrid() { ReleaseArrayTexture(&texture_, &array_); }
    TestGrid(const TestGrid&) = delete;
    TestGrid& operator=(const TestGrid&) = delete;

    // Handed to layers by value. It carries the texture handle, which the destructor releases, so
    // copies must not be used after this object is gone.
    GridDev dev{};

private:
    cudaArray_t array_ = nullptr;
    uint64_t texture_ = 0;
};

// A layer over the box (0, 0, 0)..(100, 100, 100) with identity transforms, the sun
// straight up and extinction 1.5.
LayerDev SlabLayer(const GridDev& main) {
    LayerDev layer{};
    // A row-wise 3x3 identity with the translation in entries 9..11; the transform case sets entry
    // 9.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) layer.toLayer[i] = layer.toWorld[i] = identity[i];
    layer.mainGrid = main;
    layer.boundsMin = main.boundsMin;
    layer.boundsMax = main.boundsMax;
    layer.sunDirLayer = F3(0, 0, 1);
    layer.extinction = 1.5f;
    layer.material.densityScale = 1.0f;
    return layer;
}

TEST_F(ShadeTest, CloudShadowFactorAlongTheSunThroughEachLayer) {
    const float3 lo = F3(0, 0, 0), hi = F3(100, 100, 100);
    // Optical depth is density 1 x scale 0.01 x extinction 1.5 x 100 m = 1.5.
    TestGrid uniform(1.0f, lo, hi, 0.01f);  // optical depth 1.5 across the box
    TestGrid empty(0.0f, lo, hi, 0.01f);
    TestGrid near(1.0f, F3(25, 25, 0), F3(75, 75, 100), 0.01f);
    // The near grid covers 25..75 in x and y and fades over its outer 10 m.
    near.dev.fadeWidth = 10.0f;
    const float e15 = std::exp(-1.5f);
    struct Case {
        const char* name;
        std::function<void(LayerDev&, ViewDev&)> setup;
        float3 point;
        float expected;
    };
    const Case cases[] = {
        {"empty layer", [&](LayerDev& l, ViewDev&) { l.mainGrid = empty.dev; }, F3(50, 50, -10), 1.0f},
        {"uniform slab from below", [](LayerDev&, ViewDev&) {}, F3(50, 50, -10), e15},
        {"from inside", [](LayerDev&, ViewDev&) {}, F3(50, 50, 50), std::exp(-0.75f)},
        {"above the layer", [](LayerDev&, ViewDev&) {}, F3(50, 50, 150), 1.0f},
        {"beside the layer", [](LayerDev&, ViewDev&) {}, F3(150, 50, -10), 1.0f},
        {"sun along y, inside the x and z planes",
         [](LayerDev& l, ViewDev&) { l.sunDirLayer = F3(0, 1, 0); }, F3(50, -10, 50), e15},
        {"sun along y, outside the z planes",
         [](LayerDev& l, ViewDev&) { l.sunDirLayer = F3(0, 1, 0); }, F3(50, -10, 150), 1.0f},
        {"moved by the layer transform",
         [](LayerDev& l, ViewDev&) { l.toLayer[9] = -100.0f; }, F3(150, 50, -10), e15},
        {"shifted by the wind", [](LayerDev& l, ViewDev&) { l.windOffset = F3(100, 0, 0); }, F3(150, 50, -10), e15},
        {"view and material scales",
         [](LayerDev& l, ViewDev& v) {
             // The view doubles the density, shadows halve it and the material doubles it: a
             // factor of 2, so the depth is 3.
             v.densityMul = 2.0f;
             v.shadowDensity = 0.5f;
             l.material.densityScale = 2.0f;
         },
         F3(50, 50, -10), std::exp(-3.0f)},
        {"too dark", [](LayerDev& l, ViewDev&) { l.extinction = 10.0f; }, F3(50, 50, -10), 0.0f},
        {"near grid inside", [&](LayerDev& l, ViewDev&) {
             l.mainGrid = empty.dev;
             l.nearGrid = near.dev;
         },
         F3(50, 50, -10), e15},
        {"near grid's fade band", [&](LayerDev& l, ViewDev&) {
             // At x = 27.5 the point is 2.5 m into the 10 m band, so t = 0.25 and smoothstep gives
             // 3 t^2 - 2 t^3 = 0.1875 - 0.03125 = 0.15625.
             l.mainGrid = empty.dev;
             l.nearGrid = near.dev;
         },
         F3(27.5f, 50, -10), std::exp(-1.5f * 0.15625f)},  // smoothstep(0.25) of the near grid
        {"outside the near grid", [&](LayerDev& l, ViewDev&) {
             // x = 10 lies outside the near grid's 25..75, and the main grid is empty.
             l.mainGrid = empty.dev;
             l.nearGrid = near.dev;
         },
         F3(10, 50, -10), 1.0f},
    };
    for (const Case& c : cases) {
        // Every case starts from the uniform slab and a one-layer dark view, then changes one
        // thing.
        LayerDev layer = SlabLayer(uniform.dev);
        ViewDev view = DarkView();
        view.layerCount = 1;
        c.setup(layer, view);
        // exp(-10) is about 4.5e-5, beyond the 1e-5 tolerance, so the too-dark case needs the
        // factor cut to zero, not merely made small.
        EXPECT_NEAR(CloudShadowFactor(view, &layer, c.point), c.expected, 1e-5f) << c.name;
    }

    // Layers multiply; the 17th is never read.
    std::vector<LayerDev> layers(17, SlabLayer(empty.dev));
    // Two uniform layers read give e15 x e15; if index 16 were read too, the result would be e15
    // cubed.
    layers[0] = layers[1] = layers[16] = SlabLayer(uniform.dev);
    ViewDev view = DarkView();
    view.layerCount = 17;
    EXPECT_NEAR(CloudShadowFactor(view, layers.data(), F3(50, 50, -10)), e15 * e15, 1e-5f);
}

TEST_F(ShadeTest, CloudShadowsDimTheSunWhenTheViewAsksForThem) {
    // A slab from z = 10 to 110 above the floor gives a depth of 1.5 along the sun straight up.
    TestGrid uniform(1.0f, F3(0, 0, 10), F3(100, 100, 110), 0.01f);
    const LayerDev layer = SlabLayer(uniform.dev);
    UploadedMesh up(Stack({0}, {Plain(0.8f)}, 100.0f));
    ViewDev view = SunView();
    view.layerCount = 1;
    // The view ray reaches the floor at (50, 50, 0) from below the slab, so only the sun's path
    // crosses the cloud.
    const float3 o = F3(55, 50, 5), d = F3(-1, 0, -1);
    const float lit = Shade(view, up.Mesh(), o, d, 0.5f, 0.5f, &layer).x;
    // Only this flag changes between the two shades, so their ratio is the cloud factor alone.
    view.cloudShadows = 1;
    EXPECT_NEAR(Shade(view, up.Mesh(), o, d, 0.5f, 0.5f, &layer).x / lit, std::exp(-1.5f), 1e-5f);
}

}  // namespace
}  // namespace owgpu::test
