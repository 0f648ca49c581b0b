/*
 * Checks the device mesh queries against the host ray cast and against scenes whose answers can be
 * worked out by hand. TraceMeshClosest must agree with BvhRayCast on hit, distance and triangle.
 * TraceMeshOccluded and the far limit must bracket that distance. Cut-out texels must hide or keep
 * a surface. HitVisibleLights is tested on light shape, facing side, camera visibility and the
 * 32-light limit. Each test uploads a MeshScene through UploadedMesh and queries the uploaded mesh
 * with an origin, a unit direction and a far limit.
 */
#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include "common/hash.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "growth/bvh/triangle_bvh.h"
#include "tests/growth/bvh/bvh_test_soups.h"
#include "tests/growth/measure/measure_test_scenes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace owgpu::test {
namespace {

// Pi in float, used only for the expected radiance of the sphere and the disc lights.
constexpr float kPiF = 3.14159265358979f;

using TraceTest = GpuTest;

// A host ray with origin o and direction d. Every ray SoupRays makes has a unit d, since each
// listed axis has length 1 and the other rays are divided by their length.
struct Ray {
    wh::Vec3 o, d;
};

// Rays aimed at random points of random triangles of the soup: from random points of
// its cube, and along every axis (zero direction components exercise the slab test's
// 1e20 inverse), so most of them hit something.
std::vector<Ray> SoupRays(const std::vector<float>& soup, size_t count, uint32_t seed) {
    wh::Xorshift32Rng rng{seed};
    std::vector<Ray> rays;
    const wh::Vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                             {0.6f, 0.8f, 0}, {0, -0.8f, 0.6f}};
    // Nine floats per triangle: three corners of three coordinates.
    const size_t faces = soup.size() / 9;
    for (size_t i = 0; i < count; ++i) {
        // The min keeps the face index at faces - 1 should the product round up to faces.
        const float* p = soup.data() + 9 * std::min(faces - 1, static_cast<size_t>(rng.Next01() * static_cast<float>(faces)));
        float a = rng.Next01(), b = rng.Next01();
        // Folding (a, b) across a + b = 1 keeps the point inside the triangle: a = 0.7, b = 0.6
        // becomes 0.3, 0.4.
        if (a + b > 1.0f) a = 1.0f - a, b = 1.0f - b;
        const wh::Vec3 p0{p[0], p[1], p[2]};
        const wh::Vec3 target = p0 + (wh::Vec3{p[3], p[4], p[5]} - p0) * a + (wh::Vec3{p[6], p[7], p[8]} - p0) * b;
        // Every third ray runs along one of the eight listed directions in turn (i = 3 takes
        // axes[1]). It starts 5 to 65 units short of its target, so it never starts past it.
        if (i % 3 == 0) {
            const wh::Vec3 d = axes[(i / 3) % 8];
            rays.push_back({target - d * (5.0f + rng.Next01() * 60.0f), d});
        } else {
            // Otherwise the origin is uniform over -10..110 on each axis, and the ray is aimed at
            // the target.
            const wh::Vec3 o{rng.Next01() * 120.0f - 10.0f, rng.Next01() * 120.0f - 10.0f, rng.Next01() * 120.0f - 10.0f};
            rays.push_back({o, (target - o) / wh::Length(target - o)});
        }
    }
    return rays;
}

TEST_F(TraceTest, ClosestAndOcclusionAgreeWithTheHostRayCast) {
    const std::vector<float> soup = whbvh::testing::RandomSoup(25000, 77);  // enough faces to stage them on several threads
    UploadedMesh up(SceneFromSoup(soup));
    const MeshDev& m = up.Mesh();
    ASSERT_EQ(m.triangleCount, 25000);

    whbvh::TriangleBvh bvh;
    // The host tree is built from the same soup. BvhRayCast reports the input triangle index,
    // while the device hit reports a slot in leaf order.
    whbvh::BvhBuildAndReorder(bvh, soup);
    int hits = 0;
    for (const Ray& r : SoupRays(soup, 3000, 5)) {
        float t = 0.0f;
        wh::Vec3 normal;
        int32_t triangle = -1;
        const bool hostHit = whbvh::BvhRayCast(bvh, r.o, r.d, t, normal, triangle);
        MeshHit hit{};
        const float3 o = F3(r.o.x, r.o.y, r.o.z), d = F3(r.d.x, r.d.y, r.d.z);
        // Hit or miss is asserted, so the first ray that disagrees stops the test before the hit
        // fields are compared.
        ASSERT_EQ(TraceMeshClosest(m, o, d, kTraceFar, &hit), hostHit);
        if (!hostHit) {
            // A ray with no closest hit must not be occluded either.
            EXPECT_FALSE(TraceMeshOccluded(m, o, d, kTraceFar));
            continue;
        }
        ++hits;
        EXPECT_FLOAT_EQ(hit.t, t);
        // Both trees are the same build: the slot maps to the input triangle.
        EXPECT_EQ(bvh.order[static_cast<size_t>(hit.triangle)], triangle);
        // u and v are barycentrics inside the triangle: both are non-negative and their sum is at
        // most one.
        EXPECT_GE(hit.u, 0.0f);
        EXPECT_GE(hit.v, 0.0f);
        EXPECT_LE(hit.u + hit.v, 1.0f);
        // The limits bracket t by 0.1% each way. A limit just past the hit sees it; one just short
        // does not; and a closest search with the shorter limit finds nothing.
        EXPECT_TRUE(TraceMeshOccluded(m, o, d, t * 1.001f));
        EXPECT_FALSE(TraceMeshOccluded(m, o, d, t * 0.999f));
        MeshHit nearer{};
        EXPECT_FALSE(TraceMeshClosest(m, o, d, t * 0.999f, &nearer));
    }
    // More than 2500 of the 3000 rays, about 83%, must hit for the comparisons above to cover
    // enough cases.
    EXPECT_GT(hits, 2500);
}

TEST_F(TraceTest, NothingIsHitWithoutTriangles) {
    // A default UploadedMesh holds no triangles, so both queries must report no hit.
    UploadedMesh up;
    MeshHit hit{};
    EXPECT_FALSE(TraceMeshClosest(up.Mesh(), F3(0, 0, 0), F3(0, 0, 1), kTraceFar, &hit));
    EXPECT_FALSE(TraceMeshOccluded(up.Mesh(), F3(0, 0, 0), F3(0, 0, 1), kTraceFar));
}

TEST_F(TraceTest, CutoutTexelsHideOrKeepTheSurface) {
    struct Case {
        uint32_t texel;
        bool kept;
    };
    // Each texel decides whether the upper quad stays in the way. The cases fall on either side of
    // both the alpha test and the colour-mean test.
    const Case cases[] = {
        {Rgba(255, 255, 255, 77), false},  // alpha 0.3 hides
        {Rgba(51, 51, 51, 255), false},    // opaque texel: the colour's mean 0.2 hides
        {Rgba(230, 230, 230, 255), true},  // mean 0.9 keeps
        {Rgba(0, 0, 0, 200), true},        // alpha 0.78 keeps whatever the colour
    };
    for (const Case& c : cases) {
        // A cut-out quad at z = 2 over a plain one at z = 0.
        std::vector<float> soup;
        whtest::AddFlat(soup, 0, 1, 0, 1, 2);
        whtest::AddFlat(soup, 0, 1, 0, 1, 0);
        MeshScene scene = SceneFromSoup(soup);
        // Two triangles per quad: the upper quad's faces use material 0, which cuts out with
        // texture 0, and the floor's faces use material 1.
        scene.faceMaterials = {0, 0, 1, 1};
        scene.materials.resize(2);
        scene.materials[0].cutoutTexture = 0;
        scene.textures = {Texture(1, 1, {c.texel})};
        Restamp(scene);
        UploadedMesh up(scene);
        MeshHit hit{};
        // The ray from z = 5 straight down at (0.3, 0.6) passes over both quads. A kept upper quad
        // gives t = 3; a hidden one lets the ray reach the floor at t = 5.
        ASSERT_TRUE(TraceMeshClosest(up.Mesh(), F3(0.3f, 0.6f, 5), F3(0, 0, -1), kTraceFar, &hit));
        EXPECT_FLOAT_EQ(hit.t, c.kept ? 3.0f : 5.0f) << std::hex << c.texel;
        // With a limit of 4, only the upper quad at distance 3 can occlude, so occlusion must
        // equal kept.
        EXPECT_EQ(TraceMeshOccluded(up.Mesh(), F3(0.3f, 0.6f, 5), F3(0, 0, -1), 4.0f), c.kept) << std::hex << c.texel;
    }
}

// Builds a camera-visible light of colour 8 at position, facing direction, with axisU (2, 0, 0)
// and axisV (0, 1, 0). The expectations below treat these as half-extents: the rectangle's area 4
// x 2 = 8 gives radiance 8 / 8, the disc is an ellipse of semi-axes 2 and 1 with area 2 pi, and
// the sphere, hit at t = 8 from 10 away, has radius 2.
MeshLight AreaLight(int32_t shape, float3 position, float3 direction) {
    MeshLight l;
    l.shape = shape;
    l.visibleToCamera = 1;
    l.position[0] = position.x, l.position[1] = position.y, l.position[2] = position.z;
    l.direction[0] = direction.x, l.direction[1] = direction.y, l.direction[2] = direction.z;
    l.axisU[0] = 2.0f;
    l.axisV[1] = 1.0f;
    l.color[0] = l.color[1] = l.color[2] = 8.0f;
    return l;
}

// Visible lights of a one-triangle scene (the upload needs geometry to send lights).
MeshScene LightScene(std::vector<MeshLight> lights) {
    std::vector<float> soup;
    // The one triangle spans 100..101 in x and y, off every ray these light tests cast from the
    // origin along z.
    whtest::AddFlat(soup, 100, 101, 100, 101, 0);
    MeshScene scene = SceneFromSoup(soup);
    scene.lights = std::move(lights);
    Restamp(scene);
    return scene;
}

TEST_F(TraceTest, VisibleLightsByShapeAndSide) {
    const float3 down = F3(0, 0, -1), up = F3(0, 0, 1);
    struct Case {
        const char* name;
        MeshLight light;
        float t;         // < 0: not seen
        float radiance;  // per channel
    };
    MeshLight sphere = AreaLight(kLightSphere, F3(0, 0, 10), down);
    MeshLight facing = AreaLight(kLightRectangle, F3(0, 0, 10), down);
    // It faces up, away from the viewer below: it is still hit at 10 but sends no light.
    MeshLight behind = AreaLight(kLightRectangle, F3(0, 0, 10), up);
    MeshLight disc = AreaLight(kLightDisc, F3(0, 0, 10), down);
    // Relative to the centre, the ray crosses at (-1.8, -0.9). That is inside the half-extents 2
    // and 1, but (1.8/2)^2 + (0.9/1)^2 = 1.62 > 1 puts it outside the ellipse.
    MeshLight discMissed = AreaLight(kLightDisc, F3(1.8f, 0.9f, 10), down);  // inside the rectangle, outside the disc
    MeshLight point = AreaLight(kLightPoint, F3(0, 0, 10), down);
    MeshLight line = AreaLight(kLightCylinder, F3(0, 0, 10), down);
    MeshLight hidden = facing;
    hidden.visibleToCamera = 0;
    MeshLight flat = facing;
    // An axisV of zero leaves the rectangle no area, so it is not hit.
    flat.axisV[1] = 0.0f;
    const Case cases[] = {
        {"sphere", sphere, 8.0f, 8.0f / (kPiF * 4.0f)},
        {"rectangle", facing, 10.0f, 8.0f / 8.0f},
        {"rectangle from behind", behind, 10.0f, 0.0f},
        {"disc", disc, 10.0f, 8.0f / (kPiF * 2.0f)},
        {"disc outside", discMissed, -1.0f, 0.0f},
        {"point", point, -1.0f, 0.0f},
        {"line", line, -1.0f, 0.0f},
        {"not visible to the camera", hidden, -1.0f, 0.0f},
        {"no area", flat, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        UploadedMesh scene(LightScene({c.light}));
        LightHit hit{};
        const bool seen = HitVisibleLights(scene.Mesh(), F3(0, 0, 0), up, kTraceFar, &hit);
        // A positive expected t marks a light that must be seen.
        ASSERT_EQ(seen, c.t > 0.0f) << c.name;
        if (!seen) continue;
        EXPECT_FLOAT_EQ(hit.t, c.t) << c.name;
        EXPECT_NEAR(hit.radiance.x, c.radiance, 1e-5f) << c.name;
        EXPECT_NEAR(hit.radiance.z, c.radiance, 1e-5f) << c.name;
        // Nothing nearer than the best distance so far counts.
        EXPECT_FALSE(HitVisibleLights(scene.Mesh(), F3(0, 0, 0), up, c.t * 0.99f, &hit)) << c.name;
    }
}

// The back-facing rectangle at 5 is nearer than the sphere's surface at 8. It wins even though it
// sends nothing, so the radiance is exactly zero.
TEST_F(TraceTest, TheNearestLightWinsAndABackFacingOneHidesWhatIsBehind) {
    // A rectangle seen from behind at 5 in front of a bright sphere at 10.
    UploadedMesh up(LightScene({AreaLight(kLightSphere, F3(0, 0, 10), F3(0, 0, -1)),
                                AreaLight(kLightRectangle, F3(0, 0, 5), F3(0, 0, 1))}));
    LightHit hit{};
    ASSERT_TRUE(HitVisibleLights(up.Mesh(), F3(0, 0, 0), F3(0, 0, 1), kTraceFar, &hit));
    EXPECT_FLOAT_EQ(hit.t, 5.0f);
    EXPECT_EQ(hit.radiance.x, 0.0f);
}

TEST_F(TraceTest, OnlyTheFirst32LightsAreSeen) {
    // The first 32 spheres sit at x = 50, off the ray along z from the origin. Only the 33rd lies
    // on the ray, and it falls beyond the 32 that are read.
    std::vector<MeshLight> lights(32, AreaLight(kLightSphere, F3(50, 0, 10), F3(0, 0, -1)));
    lights.push_back(AreaLight(kLightSphere, F3(0, 0, 10), F3(0, 0, -1)));
    UploadedMesh up(LightScene(lights));
    LightHit hit{};
    EXPECT_FALSE(HitVisibleLights(up.Mesh(), F3(0, 0, 0), F3(0, 0, 1), kTraceFar, &hit));
    // Dropping one light moves the sphere on the ray to index 31, within the 32, so it is seen.
    lights.erase(lights.begin());
    UploadedMesh fewer(LightScene(lights));
    EXPECT_TRUE(HitVisibleLights(fewer.Mesh(), F3(0, 0, 0), F3(0, 0, 1), kTraceFar, &hit));
}

}  // namespace
}  // namespace owgpu::test
