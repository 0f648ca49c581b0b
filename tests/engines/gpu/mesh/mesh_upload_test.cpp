#include "tests/engines/gpu/mesh/mesh_test_scene.h"

#include "engines/gpu/mesh/mesh_trace.h"
#include "growth/bvh/bvh_test_control.h"
#include "growth/bvh/triangle_bvh.h"
#include "tests/growth/bvh/bvh_test_soups.h"
#include "tests/growth/measure/measure_test_scenes.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace owgpu::test {
namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

using UploadTest = GpuTest;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Two quads, three textures (one used by each of three materials) and two lights.
MeshScene TexturedScene() {
    std::vector<float> soup;
    whtest::AddFlat(soup, 0, 1, 0, 1, 0);
    whtest::AddWallX(soup, 2, 0, 1, 0, 1);
    MeshScene scene = SceneFromSoup(soup);
    scene.faceMaterials = {0, 1, 2, 2};
    scene.materials.resize(3);
    for (int i = 0; i < 3; ++i) {
        scene.materials[i].baseTexture = i;
        scene.textures.push_back(Texture(2, 2, std::vector<uint32_t>(4, Rgba(10, 20, 30 * i))));
    }
    scene.lights.resize(2);
    Restamp(scene);
    return scene;
}

std::vector<MeshMaterial> DeviceMaterials(const GpuRenderContext& c) {
    return DeviceArray(c.mesh.materials, static_cast<size_t>(c.mesh.materialCount));
}

// Every per-triangle array in leaf order, for a scene within one staging block and for
// one that spans two (the host stages the arrays a block at a time).
TEST_F(UploadTest, GeometryIsStoredInLeafOrder) {
    for (const size_t n : {size_t{300}, size_t{70000}}) {
        SCOPED_TRACE(n);
        std::vector<float> soup = whbvh::testing::RandomSoup(n, 9);
        MeshScene scene = SceneFromSoup(soup);
        std::vector<int32_t> ids(n);
        std::vector<uint32_t> corners(3 * n);
        for (size_t f = 0; f < n; ++f) {
            ids[f] = static_cast<int32_t>(f % 7);
            for (size_t k = 0; k < 3; ++k) corners[3 * f + k] = static_cast<uint32_t>(3 * f + k);
        }
        scene.faceMaterials = ids;
        scene.cornerBase = std::make_shared<const std::vector<uint32_t>>(corners);
        // UVs for all but the last face: it reads zeros.
        std::vector<float> uvs(*scene.uvs);
        uvs.resize(uvs.size() - 1);
        scene.uvs = std::make_shared<const std::vector<float>>(uvs);
        UploadedMesh up(scene);
        const MeshDev& m = up.Mesh();

        std::vector<whbvh::BNode> nodes;
        std::vector<int32_t> order;
        ASSERT_TRUE(whbvh::BvhBuild(soup, nodes, order));
        ASSERT_EQ(m.triangleCount, static_cast<int32_t>(n));
        ASSERT_EQ(m.nodeCount, static_cast<int32_t>(nodes.size()));
        const auto devNodes = DeviceArray(m.nodes, nodes.size());
        EXPECT_EQ(std::memcmp(devNodes.data(), nodes.data(), nodes.size() * sizeof(whbvh::BNode)), 0);

        std::vector<float> tri, nrm, uv;
        std::vector<int32_t> mat;
        std::vector<uint32_t> corner;
        for (size_t i = 0; i < n; ++i) {
            const auto f = static_cast<size_t>(order[i]);
            const float* p = soup.data() + 9 * f;
            const float* q = scene.normals->data() + 9 * f;
            tri.insert(tri.end(), {p[0], p[1], p[2], 0.0f, p[3] - p[0], p[4] - p[1], p[5] - p[2], 0.0f, p[6] - p[0],
                                   p[7] - p[1], p[8] - p[2], 0.0f});
            for (size_t c = 0; c < 3; ++c) nrm.insert(nrm.end(), {q[3 * c], q[3 * c + 1], q[3 * c + 2], 0.0f});
            for (size_t k = 0; k < 6; ++k) uv.push_back(f == n - 1 ? 0.0f : uvs[6 * f + k]);
            mat.push_back(ids[f]);
            for (size_t k = 0; k < 3; ++k) corner.push_back(corners[3 * f + k]);
        }
        const auto floats = [](const std::vector<float4>& v) {
            std::vector<float> out;
            for (const float4& e : v) out.insert(out.end(), {e.x, e.y, e.z, e.w});
            return out;
        };
        EXPECT_EQ(floats(DeviceArray(m.triangles, 3 * n)), tri);
        EXPECT_EQ(floats(DeviceArray(m.normals, 3 * n)), nrm);
        EXPECT_EQ(DeviceArray(m.uvs, 6 * n), uv);
        EXPECT_EQ(DeviceArray(m.materialIds, n), mat);
        ASSERT_NE(m.cornerBase, nullptr);
        EXPECT_EQ(DeviceArray(m.cornerBase, 3 * n), corner);
        const float dx = nodes[0].max[0] - nodes[0].min[0], dy = nodes[0].max[1] - nodes[0].min[1],
                    dz = nodes[0].max[2] - nodes[0].min[2];
        EXPECT_FLOAT_EQ(m.sceneSize, std::sqrt(dx * dx + dy * dy + dz * dz));
        EXPECT_EQ(up.context.geometryStamp, 1);
    }
}

TEST_F(UploadTest, EachHalfIsSentOnlyWhenItsStampChanges) {
    MeshScene scene = TexturedScene();
    UploadedMesh up(scene);
    const auto calls = [] { return std::vector<uint64_t>{tc::CallCount(Api::Malloc), tc::CallCount(Api::MallocArray)}; };

    const uint64_t before = tc::TotalCallCount();
    up.Upload(scene);
    EXPECT_EQ(tc::TotalCallCount(), before) << "an unchanged scene is not sent again";

    // A colour: materials, texture objects and lights, and the three textures.
    scene.materials[1].baseColor[0] = 0.2f;
    Restamp(scene);
    std::vector<uint64_t> start = calls();
    up.Upload(scene);
    EXPECT_EQ(calls()[0] - start[0], 3u);
    EXPECT_EQ(calls()[1] - start[1], 3u);
    EXPECT_EQ(DeviceMaterials(up.context)[1].baseColor[0], 0.2f);
    EXPECT_EQ(up.context.contentStamp, scene.contentHash);

    // The geometry: its five arrays, no material.
    scene.geometryVersion = 2;
    start = calls();
    up.Upload(scene);
    EXPECT_EQ(calls()[0] - start[0], 5u);
    EXPECT_EQ(calls()[1] - start[1], 0u);
    EXPECT_EQ(up.context.geometryStamp, 2);
    EXPECT_EQ(up.Mesh().materialCount, 3);
    EXPECT_EQ(up.Mesh().textureCount, 3);
    EXPECT_EQ(up.Mesh().lightCount, 2);
}

TEST_F(UploadTest, TexturesThatCannotBeUsedLeaveZeroAndMinusOne) {
    MeshScene scene = TexturedScene();
    scene.materials[2].baseTexture = 5;  // beyond the three textures
    scene.materials[0].bumpTexture = 1;
    scene.materials[0].cutoutTexture = 1;
    scene.materials[0].emissionTexture = 2;
    Restamp(scene);
    tc::FailCall(Api::MallocArray, 2, cudaErrorMemoryAllocation);  // texture 1
    UploadedMesh up(scene);
    const std::vector<uint64_t> objects = DeviceArray(up.Mesh().textures, 3);
    EXPECT_NE(objects[0], 0u);
    EXPECT_EQ(objects[1], 0u);
    EXPECT_NE(objects[2], 0u);
    EXPECT_EQ(up.context.meshBuffers.textureArrays[1], nullptr);
    const std::vector<MeshMaterial> mats = DeviceMaterials(up.context);
    EXPECT_EQ(mats[0].baseTexture, 0);
    EXPECT_EQ(mats[0].bumpTexture, -1);
    EXPECT_EQ(mats[0].cutoutTexture, -1);
    EXPECT_EQ(mats[0].emissionTexture, 2);
    EXPECT_EQ(mats[1].baseTexture, -1);
    EXPECT_EQ(mats[2].baseTexture, -1);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "a lost texture is no error";

    // Malformed images are not uploaded at all.
    scene.textures[0].pixels.pop_back();
    scene.textures[2].height = 0;
    Restamp(scene);
    const uint64_t arrays = tc::CallCount(Api::MallocArray);
    up.Upload(scene);
    EXPECT_EQ(tc::CallCount(Api::MallocArray) - arrays, 1u);
    EXPECT_EQ(DeviceMaterials(up.context)[0].baseTexture, -1);
    EXPECT_EQ(DeviceMaterials(up.context)[0].emissionTexture, -1);
}

TEST_F(UploadTest, TextureTexelsKeepTheirByteOrder) {
    MeshScene scene = TexturedScene();
    scene.textures[0] = Texture(2, 1, {Rgba(255, 0, 51, 102), Rgba(0, 255, 0, 255)});
    Restamp(scene);
    UploadedMesh up(scene);
    // Unfiltered at the first texel's centre: red, green, blue, alpha as stored.
    const float4 t = tex2D<float4>(up.context.meshBuffers.textureObjects[0], 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(t.x, 1.0f);
    EXPECT_FLOAT_EQ(t.y, 0.0f);
    EXPECT_FLOAT_EQ(t.z, 0.2f);
    EXPECT_FLOAT_EQ(t.w, 0.4f);
    // Wrapped: one texture width further reads the same.
    EXPECT_FLOAT_EQ(tex2D<float4>(up.context.meshBuffers.textureObjects[0], 1.25f, -0.5f).x, 1.0f);
}

TEST_F(UploadTest, ASceneWithoutMaterialsGetsTheDefaultMaterial) {
    std::vector<float> soup;
    whtest::AddFlat(soup, 0, 1, 0, 1, 0);
    MeshScene scene = SceneFromSoup(soup);
    scene.materials.clear();
    Restamp(scene);
    UploadedMesh up(scene);
    ASSERT_EQ(up.Mesh().materialCount, 1);
    MeshMaterial expected;
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.baseColor[0] = expected.baseColor[1] = expected.baseColor[2] = 0.7f;
    expected.roughness = 0.5f;
    expected.baseTexture = expected.emissionTexture = expected.bumpTexture = expected.cutoutTexture = -1;
    expected.baseUv[0] = expected.baseUv[1] = 1.0f;
    const MeshMaterial got = DeviceMaterials(up.context)[0];
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    EXPECT_EQ(got.ior, 0.0f) << "not the record's own defaults";
}

TEST_F(UploadTest, CornerColoursAreReorderedOrLeftOut) {
    const std::vector<float> soup = whbvh::testing::RandomSoup(50, 3);
    std::vector<uint32_t> corners(150);
    for (size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<uint32_t>(0xFF000000u + i);
    std::vector<whbvh::BNode> nodes;
    std::vector<int32_t> order;
    ASSERT_TRUE(whbvh::BvhBuild(soup, nodes, order));

    MeshScene scene = SceneFromSoup(soup);
    scene.cornerBase = std::make_shared<const std::vector<uint32_t>>(corners);
    scene.cornerEmission = std::make_shared<const std::vector<uint32_t>>(corners.begin(), corners.end() - 1);
    UploadedMesh up(scene);
    ASSERT_NE(up.Mesh().cornerBase, nullptr);
    EXPECT_EQ(up.Mesh().cornerEmission, nullptr) << "one entry short of three per face";
    const auto base = DeviceArray(up.Mesh().cornerBase, 150);
    for (size_t i = 0; i < 50; ++i) {
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(base[3 * i + k], corners[3 * static_cast<size_t>(order[i]) + k]);
    }

    scene.cornerBase = nullptr;
    scene.geometryVersion = 2;
    up.Upload(scene);
    EXPECT_EQ(up.Mesh().cornerBase, nullptr);
}

TEST_F(UploadTest, AScenePartsOfWhichAreMissingHasNoMesh) {
    std::vector<float> soup;
    whtest::AddFlat(soup, 0, 1, 0, 1, 0);
    const MeshScene good = SceneFromSoup(soup);
    struct Case {
        const char* name;
        void (*spoil)(MeshScene&);
    };
    const Case cases[] = {
        {"no face materials", [](MeshScene& s) { s.faceMaterials.clear(); }},
        {"a face without a material id", [](MeshScene& s) { s.faceMaterials.pop_back(); }},
        {"no normals", [](MeshScene& s) { s.normals = std::make_shared<const std::vector<float>>(); }},
        {"null normals", [](MeshScene& s) { s.normals = nullptr; }},
        {"a face short of normals",
         [](MeshScene& s) { s.normals = std::make_shared<const std::vector<float>>(s.normals->begin(), s.normals->end() - 1); }},
        {"no positions", [](MeshScene& s) { s.positions = std::make_shared<const std::vector<float>>(); }},
        {"less than a triangle",
         [](MeshScene& s) { s.positions = std::make_shared<const std::vector<float>>(s.positions->begin(), s.positions->begin() + 8); }},
    };
    for (const Case& c : cases) {
        UploadedMesh up(good);  // a mesh from an earlier frame
        MeshScene scene = good;
        c.spoil(scene);
        scene.geometryVersion = 2;
        StageError error;
        EXPECT_TRUE(UploadMeshScene(up.context, scene, &error, nullptr)) << c.name;
        EXPECT_EQ(up.Mesh().triangleCount, 0) << c.name;
        if (std::string(c.name) != "less than a triangle") {
            EXPECT_EQ(tc::LiveAllocations() + tc::LiveArrays(), 0u) << c.name;
            EXPECT_EQ(up.context.contentStamp, 0u) << c.name;
        }
    }
}

TEST_F(UploadTest, EveryFailingCallFreesItsHalfAndTheNextUploadSendsItAgain) {
    const MeshScene scene = [] {
        MeshScene s = TexturedScene();
        s.cornerBase = std::make_shared<const std::vector<uint32_t>>(12, Rgba(1, 2, 3));
        s.cornerEmission = s.cornerBase;
        return s;
    }();
    for (const Api api : {Api::Malloc, Api::Memcpy}) {
        int failures = 0;
        for (uint64_t nth = 1;; ++nth) {
            tc::Reset();
            bool failed = false;
            {
                UploadedMesh up;
                tc::FailCall(api, nth, cudaErrorMemoryAllocation);
                StageError failure;
                failed = !UploadMeshScene(up.context, scene, &failure, nullptr);
                tc::ClearFailures();
                const std::string& error = failure.text;
                if (failed) {
                    // Beside the words, the stage and the cause that a front end acts on.
                    EXPECT_EQ(failure.stage, RenderStage::MeshUpload) << error;
                    EXPECT_TRUE(failure.outOfMemory) << error;
                    const bool geometry = StartsWith(error, "mesh upload: ");
                    EXPECT_TRUE(geometry || StartsWith(error, "material upload: ")) << error;
                    EXPECT_EQ(up.Mesh().triangleCount, geometry ? 0 : 4) << error;
                    EXPECT_EQ(up.context.geometryStamp, geometry ? 0 : 1) << error;
                    EXPECT_EQ(up.context.contentStamp, 0u) << error;
                    EXPECT_EQ(up.Mesh().materialCount, 0) << error;
                    EXPECT_EQ(up.context.meshBuffers.materials, nullptr) << error;
                    if (geometry) {
                        EXPECT_EQ(up.context.meshBuffers.nodes, nullptr) << error;
                    }
                    const uint64_t arrays = tc::CallCount(Api::MallocArray);
                    up.Upload(scene);
                    EXPECT_EQ(up.Mesh().triangleCount, 4);
                    EXPECT_EQ(up.Mesh().materialCount, 3);
                    EXPECT_NE(up.Mesh().cornerEmission, nullptr);
                    EXPECT_EQ(tc::CallCount(Api::MallocArray) - arrays, 3u) << "the textures are sent again";
                }
            }
            EXPECT_EQ(tc::LiveAllocations(), 0u);
            EXPECT_EQ(tc::LiveArrays(), 0u);
            EXPECT_EQ(tc::LiveTextures(), 0u);
            if (!failed) break;
            ++failures;
        }
        EXPECT_EQ(failures, 10) << "seven geometry and three material buffers";
    }
}

// Long slivers from behind the origin out along the x, y and z axes in turn, each 17
// times longer than the one three before: every binned split peels off the longest one,
// so the tree gets a level deeper for each. Their boxes all hold the corner by the
// origin, where a ray along the diagonal crosses sliver k at (e_k, e_k, e_k).
constexpr int kSlivers = 90;

float SliverCrossing(int k) { return 0.01f * static_cast<float>(k + 1); }

std::vector<float> SliverSoup() {
    std::vector<float> soup;
    float length = 1.0f;
    for (int k = 0; k < kSlivers; ++k) {
        if (k > 0 && k % 3 == 0) length *= 17.0f;
        const int axis = k % 3, u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float e = SliverCrossing(k), h = 1.0f;
        // A base across the axis behind the origin and a tip far out on it; the base
        // corners come first, so that no product of two tip coordinates is formed.
        float corners[3][3];
        for (auto& c : corners) c[0] = c[1] = c[2] = e;
        corners[0][axis] = corners[1][axis] = -h;
        corners[0][u] += h;
        corners[0][v] -= h;
        corners[1][u] -= h;
        corners[1][v] += h;
        corners[2][axis] = length;
        for (const auto& c : corners) soup.insert(soup.end(), c, c + 3);
    }
    return soup;
}

// Begin's mesh seam: a GpuRenderer over a small frame without cloud layers.
using BeginMeshTest = GpuTest;

FrameParams MeshFrame(const MeshScene* scene) {
    FrameParams frame = SmallFrame();
    frame.meshScene = scene;
    return frame;
}

RenderSettings MeshSettings() {
    RenderSettings settings = QuietSettings();
    settings.meshOn = 1;
    return settings;
}

// Binned splits alone would make this scene's tree deeper than the traversal stack, and
// the stack would drop the slivers nearest the origin; the builder bounds the depth, so
// the ray finds the nearest sliver and nothing is reported.
TEST_F(BeginMeshTest, ADeepSceneIsBuiltWithinTheTraversalStackSoNoHitIsMissed) {
    const MeshScene scene = SceneFromSoup(SliverSoup());
    const FrameParams frame = MeshFrame(&scene);
    GpuRenderer gpu;
    std::string error;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(gpu.Begin({}, frame, MeshSettings(), &error, nullptr)) << error;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gpu.GetStats().meshTooDeep, 0);
    const MeshDev& m = gpu.Context()->mesh;
    ASSERT_EQ(m.triangleCount, kSlivers);
    // Along the diagonal from outside every box: the ray enters the box of the slivers
    // nearer the origin before the peeled one's at every level, so a stack too small for
    // the tree drops the nearest slivers first.
    const float step = 1.0f / std::sqrt(3.0f);
    const float3 from = F3(-2, -2, -2), along = F3(step, step, step);
    const float first = (2.0f + SliverCrossing(0)) / step;
    MeshHit hit{};
    ASSERT_TRUE(TraceMeshClosest(m, from, along, kTraceFar, &hit));
    EXPECT_NEAR(hit.t, first, 1e-4f);
    EXPECT_TRUE(TraceMeshOccluded(m, from, along, first * 1.001f));
}

TEST_F(BeginMeshTest, BeginFreesTheMeshOfAFrameWithoutOneAndTheDestructorFreesAll) {
    MeshScene scene = TexturedScene();
    scene.cornerBase = std::make_shared<const std::vector<uint32_t>>(12, Rgba(1, 2, 3));
    scene.cornerEmission = scene.cornerBase;
    const FrameParams frame = MeshFrame(&scene);
    RenderSettings settings = MeshSettings();
    std::string error;
    {
        GpuRenderer gpu;
        ASSERT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(gpu.Context()->mesh.triangleCount, 4);
        EXPECT_EQ(tc::LiveTextures(), 3u);
        // Mesh drawing off: nothing of the mesh stays on the device.
        settings.meshOn = 0;
        const size_t withMesh = tc::LiveAllocations();
        ASSERT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(gpu.Context()->mesh.triangleCount, 0);
        EXPECT_EQ(gpu.Context()->geometryStamp, 0);
        EXPECT_EQ(gpu.Context()->contentStamp, 0u);
        EXPECT_EQ(tc::LiveTextures(), 0u);
        EXPECT_EQ(withMesh - tc::LiveAllocations(), 10u) << "seven geometry and three material buffers";
        settings.meshOn = 1;
        ASSERT_TRUE(gpu.Begin({}, frame, settings, &error, nullptr)) << error;
        EXPECT_EQ(tc::LiveTextures(), 3u);
    }
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::LiveArrays(), 0u);
    EXPECT_EQ(tc::LiveTextures(), 0u);
}

// Each GpuRenderer keeps its own upload's build buffers until they are released, and
// a renderer that is gone is no longer reached.
TEST_F(BeginMeshTest, EachRendererKeepsItsBuildBuffersUntilTheyAreReleased) {
    using whbvh::testcontrol::KeptWorkspaceBytes;
    const MeshScene scene = TexturedScene();
    const FrameParams frame = MeshFrame(&scene);
    std::string error;
    GpuRenderer first;
    ASSERT_TRUE(first.Begin({}, frame, MeshSettings(), &error, nullptr)) << error;
    const size_t one = KeptWorkspaceBytes();
    EXPECT_GT(one, 0u);
    {
        GpuRenderer second;
        ASSERT_TRUE(second.Begin({}, frame, MeshSettings(), &error, nullptr)) << error;
        EXPECT_GT(KeptWorkspaceBytes(), one);
    }
    EXPECT_EQ(KeptWorkspaceBytes(), one);
    ReleaseBvhWorkspaces();
    EXPECT_EQ(KeptWorkspaceBytes(), 0u);
}

}  // namespace
}  // namespace owgpu::test
