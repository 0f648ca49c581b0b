/*
 * Tests surface evaluation on uploaded meshes. Each test builds a MeshScene from a triangle soup
 * and edits its materials, textures or per-corner data, calling Restamp after any edit before
 * UploadedMesh. It then traces a ray with TraceMeshClosest and hands the hit to EvalSurface or
 * DenoiseGuides. ViewDev fields switch the weather effects (snow, wetness, puddles), and the
 * Weather argument chooses whether shelter and sparkle apply. The checks cover albedo, normals,
 * emission, roughness, metalness, snow cover and the ray offset.
 */
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/surface_eval.h"
#include "tests/growth/measure/measure_test_scenes.h"

#include <cmath>
#include <functional>
#include <vector>

namespace owgpu::test {
namespace {

using SurfaceTest = GpuTest;

// The surface straight below (x, y, 5).
SurfaceAttr SurfaceBelow(const ViewDev& view, const MeshDev& m, float x, float y, Weather weather = Weather::kFull,
                         float top = 5.0f) {
    // Callers raise `top` above roofs or raised slopes, so the downward ray still starts above the
    // face they mean to sample.
    const float3 o = F3(x, y, top), d = F3(0, 0, -1);
    MeshHit hit{};
    // This is EXPECT, not ASSERT, so a miss is reported but EvalSurface still runs on the zeroed
    // hit.
    EXPECT_TRUE(TraceMeshClosest(m, o, d, kTraceFar, &hit));
    SurfaceAttr s{};
    EvalSurface(view, m, o, d, hit, weather, &s);
    return s;
}

// A 2 m square floor at z = 0 (UVs = x, y) on material 0 of four.
MeshScene Floor() {
    std::vector<float> soup;
    // The floor is two triangles with six corners, so per-face arrays below have 2 entries, corner
    // colours 6 and corner normals 18 floats.
    whtest::AddFlat(soup, 0, 2, 0, 2, 0);
    MeshScene scene = SceneFromSoup(soup);
    // Four materials make id 99 out of range. White base colours let each case change one channel
    // and check it alone.
    scene.materials.resize(4);
    for (MeshMaterial& m : scene.materials) m.baseColor[0] = m.baseColor[1] = m.baseColor[2] = 1.0f;
    return scene;
}

void ExpectNear(float3 got, float3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(SurfaceTest, TexturesCornerColoursAndNormals) {
    // This is the standard sRGB-to-linear curve. Blue 10 falls below the curve's linear threshold,
    // so its expected value is divided by 12.92 instead.
    const float srgb188 = std::pow((188.0f / 255.0f + 0.055f) / 1.055f, 2.4f);  // about 0.503
    // With channels mapped from 0..255 to -1..1, texel (255, 128, 255) is about (1, 0.004, 1).
    // Normalised, that is (tilt, 0.0028, tilt).
    const float tilt = 1.0f / std::sqrt(2.0f);
    struct Case {
        const char* name;
        std::function<void(MeshScene&)> setup;
        float x;  // the hit is at (x, 0.5)
        float3 albedo;
        float3 normal;
    };
    // Every case hits at (0.5, 0.5), so u = 0.5 before any UV offset. The last case zeroes all 18
    // corner-normal floats and still expects the face normal.
    const Case cases[] = {
        {"plain colour", [](MeshScene& s) { s.materials[0].baseColor[1] = 0.25f; }, 0.5f, F3(1, 0.25f, 1), F3(0, 0, 1)},
        {"base texel decoded from sRGB",
         [](MeshScene& s) {
             s.textures = {Texture(1, 1, {Rgba(188, 188, 10)})};
             s.materials[0].baseTexture = 0;
         },
         0.5f, F3(srgb188, srgb188, 10.0f / 255.0f / 12.92f), F3(0, 0, 1)},
        {"corner colours",
         [](MeshScene& s) {
             // One packed colour per corner of the two triangles.
             s.cornerBase = std::make_shared<const std::vector<uint32_t>>(6, PackCornerColour(0.5f, 0.25f, 1.0f));
             s.materials[0].baseFromCorners = 1;
         },
         0.5f, F3(0.5f, 0.25f, 1.0f), F3(0, 0, 1)},
        {"corner colours without alpha",
         [](MeshScene& s) {
             // Masking with 0xFFFFFF clears the top byte. The expected white shows corner colours
             // are then not used and the material colour stands.
             s.cornerBase = std::make_shared<const std::vector<uint32_t>>(6, PackCornerColour(0.5f, 0.25f, 1.0f) & 0xFFFFFFu);
             s.materials[0].baseFromCorners = 1;
         },
         0.5f, F3(1, 1, 1), F3(0, 0, 1)},
        {"material id 99 of 4 reads material 0",
         [](MeshScene& s) {
             // One id per triangle, and 99 is past the four materials. The expected albedo shows
             // material 0's colour being read.
             s.faceMaterials = {99, 99};
             s.materials[0].baseColor[0] = 0.125f;
         },
         0.5f, F3(0.125f, 1, 1), F3(0, 0, 1)},
        {"UVs read where they point",
         [](MeshScene& s) {
             s.textures = {Texture(2, 1, {Rgba(255, 0, 0), Rgba(0, 255, 0)})};
             s.materials[0].baseTexture = 0;
             // The hit's u is 0.5, plus this offset of 0.25, giving 0.75. That lands in the second
             // texel, which is green.
             s.materials[0].baseUv[2] = 0.25f;
         },
         0.5f, F3(0, 1, 0), F3(0, 0, 1)},
        {"missing UVs read the offset only",
         [](MeshScene& s) {
             // With an empty UV array, u is just the 0.25 offset. That lands in the first, red
             // texel.
             s.uvs = std::make_shared<const std::vector<float>>();
             s.textures = {Texture(2, 1, {Rgba(255, 0, 0), Rgba(0, 255, 0)})};
             s.materials[0].baseTexture = 0;
             s.materials[0].baseUv[2] = 0.25f;
         },
         0.5f, F3(1, 0, 0), F3(0, 0, 1)},
        {"normal map",
         [](MeshScene& s) {
             s.textures = {Texture(1, 1, {Rgba(255, 128, 255)})};
             s.materials[0].bumpTexture = 0;
             s.materials[0].bumpIsNormalMap = 1;
         },
         0.5f, F3(1, 1, 1), F3(tilt, 0.0028f, tilt)},
        {"normal map turning the normal into the face is ignored",
         [](MeshScene& s) {
             // Blue 0 maps to -1, so the decoded normal points below the face. The case expects
             // the plain +z normal instead.
             s.textures = {Texture(1, 1, {Rgba(255, 128, 0)})};
             s.materials[0].bumpTexture = 0;
             s.materials[0].bumpIsNormalMap = 1;
         },
         0.5f, F3(1, 1, 1), F3(0, 0, 1)},
        {"height map rising along u",
         [](MeshScene& s) {
             // Height goes from black to white along u, so the bump leans the normal toward -x.
             s.textures = {Texture(2, 1, {Rgba(0, 0, 0), Rgba(255, 255, 255)})};
             s.materials[0].bumpTexture = 0;
             s.materials[0].bumpAmount = 10.0f;
         },
         // Slope 6 per unit u: the normal leans back by 6 / 1024 x 25.
         0.5f, F3(1, 1, 1), F3(-0.1450f, 0, 0.9894f)},
        {"zero corner normals fall back on the face",
         [](MeshScene& s) { s.normals = std::make_shared<const std::vector<float>>(18, 0.0f); }, 0.5f, F3(1, 1, 1),
         F3(0, 0, 1)},
    };
    const ViewDev view = DarkView();
    for (const Case& c : cases) {
        MeshScene scene = Floor();
        c.setup(scene);
        // Each case starts from a fresh Floor(), so edits never carry over. Restamp runs after the
        // edits and before the upload.
        Restamp(scene);
        UploadedMesh up(scene);
        const SurfaceAttr s = SurfaceBelow(view, up.Mesh(), c.x, 0.5f);
        ExpectNear(s.albedo, c.albedo, 4e-3f, c.name);
        ExpectNear(s.n, c.normal, 1e-3f, c.name);
        // The geometric normal must stay exactly +z whatever textures or corner normals do.
        ExpectNear(s.ng, F3(0, 0, 1), 0.0f, c.name);
    }
}

TEST_F(SurfaceTest, EmissionOffsetAndNormalsFacingTheRay) {
    MeshScene scene = Floor();
    scene.materials[0].emission[0] = 1.0f;
    scene.materials[0].emission[2] = 3.0f;
    scene.textures = {Texture(1, 1, {Rgba(188, 188, 188)})};
    scene.materials[0].emissionTexture = 0;
    Restamp(scene);
    UploadedMesh up(scene);
    ViewDev view = DarkView();
    view.emitMul = 2.0f;
    // Emission is the material colour times the decoded texel times emitMul. Red is 1·0.503·2 and
    // blue is 3·0.503·2, which is 6·decoded.
    const float decoded = std::pow((188.0f / 255.0f + 0.055f) / 1.055f, 2.4f);

    // From below the face and its shading normal point down.
    const float3 o = F3(0.5f, 0.5f, -3), d = F3(0, 0, 1);
    MeshHit hit{};
    ASSERT_TRUE(TraceMeshClosest(up.Mesh(), o, d, kTraceFar, &hit));
    SurfaceAttr s{};
    EvalSurface(view, up.Mesh(), o, d, hit, Weather::kFull, &s);
    ExpectNear(s.emission, F3(2 * decoded, 0, 6 * decoded), 1e-5f, "emission");
    // ng flips to face a ray coming from below, while gRaw keeps the +z of the winding.
    ExpectNear(s.ng, F3(0, 0, -1), 0.0f, "face normal");
    ExpectNear(s.gRaw, F3(0, 0, 1), 0.0f, "wound normal");
    ExpectNear(s.n, F3(0, 0, -1), 0.0f, "shading normal");
    // 2.828e-5·2 + 1e-4 gives eps ≈ 1.566e-4. pOff is the hit pushed eps along ng, onto the side
    // the ray came from.
    const float eps = std::sqrt(8.0f) * 2e-5f + 1e-4f;
    EXPECT_FLOAT_EQ(s.eps, eps);
    ExpectNear(s.pOff, F3(0.5f, 0.5f, -eps), 1e-7f, "offset point");
    // The ray runs exactly against ng, so the cosine is 1.
    EXPECT_FLOAT_EQ(s.NdotV, 1.0f);
}

// Snow that covers a flat surface whole: no patches, full amount.
ViewDev SnowView() {
    ViewDev v = DarkView();
    v.snowOn = 1;
    v.snowAmount = 1.0f;
    // Zero patch strength keeps the cover uniform, so each case is all-or-nothing.
    v.snowPatch = 0.0f;
    // Full cover at or below 30° (cos 0.866) and none beyond 40° (cos 0.766). Slopes of 25° (cos
    // 0.906) and 45° (cos 0.707) fall on either side.
    v.snowCosFlat = std::cos(30.0f * 3.14159265f / 180.0f);
    v.snowCosSteep = std::cos(40.0f * 3.14159265f / 180.0f);
    v.snowInvSize = 1.0f;
    v.snowColour = F3(1.0f, 0.5f, 0.25f);
    v.snowRough = 0.8f;
    v.snowShelterDist = 5.0f;
    return v;
}

// A quad through the origin tilted by `degrees` about the y axis.
std::vector<float> Slope(float degrees, float z) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    std::vector<float> soup;
    // The x edges sit at ±cos and their heights at z ± sin, so the face normal tilts by `degrees`
    // from +z. The quad spans y from -1 to 1, so (0.1, 0.1) lies inside it.
    whtest::AddQuad(soup, {-c, -1, z + s}, {c, -1, z - s}, {c, 1, z - s}, {-c, 1, z + s});
    return soup;
}

TEST_F(SurfaceTest, SnowBySlopeAmountLineAndMaterial) {
    struct Case {
        const char* name;
        float degrees;
        float z;
        std::function<void(ViewDev&, MeshMaterial&)> setup;
        bool snow;
    };
    const Case cases[] = {
        {"flat", 0, 0, [](ViewDev&, MeshMaterial&) {}, true},
        {"gentle slope", 25, 0, [](ViewDev&, MeshMaterial&) {}, true},
        {"steep slope", 45, 0, [](ViewDev&, MeshMaterial&) {}, false},
        {"amount 0", 0, 0, [](ViewDev& v, MeshMaterial&) { v.snowAmount = 0.0f; }, false},
        {"snow off", 0, 0, [](ViewDev& v, MeshMaterial&) { v.snowOn = 0; }, false},
        {"water", 0, 0, [](ViewDev&, MeshMaterial& m) { m.water = 1; }, false},
        {"below the snow line", 0, 0,
         [](ViewDev& v, MeshMaterial&) {
             // A line at 10 with fade 0.5 leaves the quad at z = 0 bare. The case at z = 20 is
             // snowed.
             v.snowLine = 10.0f;
             v.snowLineInvFade = 0.5f;
         },
         false},
        {"above the snow line", 0, 20,
         [](ViewDev& v, MeshMaterial&) {
             v.snowLine = 10.0f;
             v.snowLineInvFade = 0.5f;
         },
         true},
    };
    for (const Case& c : cases) {
        MeshScene scene = SceneFromSoup(Slope(c.degrees, c.z));
        scene.materials[0].baseColor[0] = 0.2f;
        scene.materials[0].roughness = 0.3f;
        scene.materials[0].metalness = 0.5f;
        scene.materials[0].emission[1] = 2.0f;
        ViewDev view = SnowView();
        c.setup(view, scene.materials[0]);
        Restamp(scene);
        UploadedMesh up(scene);
        // The ray starts 50 above the quad, clearing the raised z = 20 case.
        const SurfaceAttr s = SurfaceBelow(view, up.Mesh(), 0.1f, 0.1f, Weather::kFull, c.z + 50.0f);
        if (c.snow) {
            // Snow replaces albedo with snowColour and roughness with snowRough, and it zeroes
            // metalness and emission.
            EXPECT_EQ(s.snow, 1.0f) << c.name;
            ExpectNear(s.albedo, view.snowColour, 1e-6f, c.name);
            ExpectNear(s.emission, F3(0, 0, 0), 0.0f, c.name);
            EXPECT_FLOAT_EQ(s.roughness, 0.8f) << c.name;
            EXPECT_EQ(s.metal, 0.0f) << c.name;
        } else {
            EXPECT_EQ(s.snow, 0.0f) << c.name;
            // Without snow, the material values come through unchanged, compared exactly.
            ExpectNear(s.albedo, F3(0.2f, 0.7f, 0.7f), 0.0f, c.name);
            ExpectNear(s.emission, F3(0, 2, 0), 0.0f, c.name);
            EXPECT_EQ(s.roughness, 0.3f) << c.name;
            EXPECT_EQ(s.metal, 0.5f) << c.name;
        }
    }
}

TEST_F(SurfaceTest, ARoofWithinTheShelterDistanceKeepsTheSnowOffButNotOffTheGuide) {
    // The ray starts at z = 1, between the floor and the roof. A roof at 2 is within the shelter
    // distance of 5; a roof at 8 is not.
    for (const float roofHeight : {2.0f, 8.0f}) {
        std::vector<float> soup;
        whtest::AddFlat(soup, 0, 2, 0, 2, 0);
        whtest::AddFlat(soup, 0, 2, 0, 2, roofHeight);
        UploadedMesh up(SceneFromSoup(soup));
        ViewDev view = SnowView();
        view.snowShelter = 1;
        const bool sheltered = roofHeight < view.snowShelterDist;
        EXPECT_EQ(SurfaceBelow(view, up.Mesh(), 1, 1, Weather::kFull, 1.0f).snow, sheltered ? 0.0f : 1.0f);
        // kNoShelterNoSparkle ignores the roof, so the floor is always snowed.
        EXPECT_EQ(SurfaceBelow(view, up.Mesh(), 1, 1, Weather::kNoShelterNoSparkle, 1.0f).snow, 1.0f);

        const float3 o = F3(1, 1, 1), d = F3(0, 0, -1);
        MeshHit hit{};
        ASSERT_TRUE(TraceMeshClosest(up.Mesh(), o, d, kTraceFar, &hit));
        float4 normalGuide;
        float3 albedoGuide;
        // The guides keep the snow albedo even where shading found the floor sheltered.
        DenoiseGuides(view, up.Mesh(), o, d, hit, &normalGuide, &albedoGuide);
        ExpectNear(albedoGuide, view.snowColour, 1e-6f, "albedo guide");
        EXPECT_EQ(normalGuide.z, 1.0f);
        // w equals the ray length in both guide tests: 1 here and 4 in the glass and metal test.
        EXPECT_EQ(normalGuide.w, 1.0f);
    }
}

TEST_F(SurfaceTest, SparkleSmoothsSomeSnowOnlyWhenShading) {
    std::vector<float> soup;
    whtest::AddFlat(soup, 0, 20, 0, 20, 0);
    UploadedMesh up(SceneFromSoup(soup));
    ViewDev view = SnowView();
    // Sparkle drops roughness to 0.06. Unsparkled snow keeps snowRough 0.8, and no value in
    // between is accepted.
    view.snowSparkle = 24.0f;  // the noise above 0.04 sparkles
    int sparkling = 0;
    for (int i = 0; i < 40; ++i) {
        // The 40 sample points wrap in x through fmod to stay on the 20 m floor.
        const float x = 0.25f + 0.47f * static_cast<float>(i), y = 0.31f * static_cast<float>(i) + 0.2f;
        const float shaded = SurfaceBelow(view, up.Mesh(), std::fmod(x, 20.0f), y).roughness;
        EXPECT_TRUE(std::fabs(shaded - 0.06f) < 1e-6f || shaded == 0.8f) << shaded;
        sparkling += shaded < 0.1f ? 1 : 0;
        // Without sparkle, every point keeps the plain snow roughness.
        EXPECT_EQ(SurfaceBelow(view, up.Mesh(), std::fmod(x, 20.0f), y, Weather::kNoShelterNoSparkle).roughness, 0.8f);
    }
    EXPECT_GT(sparkling, 20);
}

TEST_F(SurfaceTest, GuidesAreWhiteForGlassAndMetal) {
    for (const float transmission : {0.0f, 0.6f}) {
        for (const float metalness : {0.0f, 0.6f}) {
            MeshScene scene = Floor();
            scene.materials[0].baseColor[0] = 0.25f;
            scene.materials[0].transmission = transmission;
            scene.materials[0].metalness = metalness;
            Restamp(scene);
            UploadedMesh up(scene);
            const float3 o = F3(0.5f, 0.5f, 4), d = F3(0, 0, -1);
            MeshHit hit{};
            ASSERT_TRUE(TraceMeshClosest(up.Mesh(), o, d, kTraceFar, &hit));
            float4 normalGuide;
            float3 albedoGuide;
            DenoiseGuides(DarkView(), up.Mesh(), o, d, hit, &normalGuide, &albedoGuide);
            // Above 0.5 transmission or metalness, the albedo guide turns white. Otherwise the red
            // channel keeps the base 0.25.
            const bool white = transmission > 0.5f || metalness > 0.5f;
            EXPECT_EQ(albedoGuide.x, white ? 1.0f : 0.25f);
            EXPECT_EQ(normalGuide.w, 4.0f);
        }
    }
}

TEST_F(SurfaceTest, WetnessDarkensAndSmoothsAndPuddlesGatherOnFlatGround) {
    ViewDev view = DarkView();
    view.wetOn = 1;
    view.wetAmount = 1.0f;
    view.puddleInvSize = 0.5f;
    MeshScene scene = SceneFromSoup([] {
        std::vector<float> soup;
        whtest::AddFlat(soup, 0, 40, 0, 40, 0);
        return soup;
    }());
    scene.materials[0].baseColor[0] = 0.5f;
    scene.materials[0].roughness = 0.5f;
    // Copies of material 0 that change one field, so materials 1 and 2 differ only in metalness or
    // water.
    scene.materials.push_back(scene.materials[0]);
    scene.materials[1].metalness = 1.0f;
    scene.materials.push_back(scene.materials[0]);
    scene.materials[2].water = 1;
    Restamp(scene);
    // Wetness moves roughness 80% of the way toward 0.14: 0.5 − 0.288 = 0.212.
    const float wetRough = 0.5f + (0.14f - 0.5f) * 0.8f;
    struct Case {
        int32_t material;
        float albedo;
        float roughness;
    };
    // A dielectric darkens to 0.5·0.55 = 0.275, a metal keeps its albedo of 0.5, and a water
    // material is left untouched.
    for (const Case c : {Case{0, 0.5f * 0.55f, wetRough}, Case{1, 0.5f, wetRough}, Case{2, 0.5f, 0.5f}}) {
        scene.faceMaterials = {c.material, c.material};
        UploadedMesh up(scene);
        const SurfaceAttr s = SurfaceBelow(view, up.Mesh(), 3, 7);
        EXPECT_FLOAT_EQ(s.albedo.x, c.albedo) << c.material;
        EXPECT_FLOAT_EQ(s.roughness, c.roughness) << c.material;
    }

    // Puddles: on the floor some points are deep in water, others dry; never on a wall.
    view.puddles = 0.5f;
    scene.faceMaterials = {0, 0};
    UploadedMesh floor(scene);
    int deep = 0, dry = 0;
    for (int i = 0; i < 60; ++i) {
        const float x = std::fmod(0.37f + 1.93f * static_cast<float>(i), 40.0f);
        const float y = std::fmod(0.71f + 3.17f * static_cast<float>(i), 40.0f);
        const SurfaceAttr s = SurfaceBelow(view, floor.Mesh(), x, y);
        EXPECT_LE(s.albedo.x, 0.5f * 0.55f);
        EXPECT_GE(s.albedo.x, 0.5f * 0.55f * 0.4f - 1e-6f);
        deep += std::fabs(s.roughness - 0.02f) < 1e-6f ? 1 : 0;
        dry += s.roughness == wetRough ? 1 : 0;
    }
    // Both outcomes must occur among the 60 scattered points.
    EXPECT_GT(deep, 0);
    EXPECT_GT(dry, 0);
    std::vector<float> wall;
    whtest::AddWallX(wall, 0, 0, 40, 0, 40);
    UploadedMesh walls(SceneFromSoup(wall));
    // The ray runs along -x into the wall at x = 0. The wall is wet but has no puddle.
    const float3 o = F3(5, 3, 7), d = F3(-1, 0, 0);
    MeshHit hit{};
    ASSERT_TRUE(TraceMeshClosest(walls.Mesh(), o, d, kTraceFar, &hit));
    SurfaceAttr s{};
    EvalSurface(view, walls.Mesh(), o, d, hit, Weather::kFull, &s);
    EXPECT_FLOAT_EQ(s.albedo.x, 0.7f * 0.55f);
    EXPECT_FLOAT_EQ(s.roughness, wetRough);

    // Snow lies dry.
    view.snowOn = 1;
    view.snowAmount = 1.0f;
    // The flat floor's cosine of 1 clears both thresholds, so snow covers it fully.
    view.snowCosFlat = 0.9f;
    view.snowCosSteep = 0.8f;
    view.snowColour = F3(1, 1, 1);
    view.snowRough = 0.7f;
    const SurfaceAttr snowy = SurfaceBelow(view, floor.Mesh(), 3, 7);
    // Snow overrides wetness and the puddles still switched on: white albedo and snowRough, with
    // no darkening.
    EXPECT_EQ(snowy.snow, 1.0f);
    EXPECT_FLOAT_EQ(snowy.albedo.x, 1.0f);
    EXPECT_FLOAT_EQ(snowy.roughness, 0.7f);
}

}  // namespace
}  // namespace owgpu::test
