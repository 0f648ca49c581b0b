/*
 * Tests for the render job records. The Init functions must overwrite every field a caller has
 * dirtied, and MakeCloudVolume and DestroyCloudVolume set up and release a volume's shared data.
 * FlattenDecks turns volumes into one CloudLayer per deck, and BuildFrameParams copies scalars
 * while pointing into the job's own vectors and shared objects. A FrameParams therefore stays
 * valid only while its job lives and those vectors are not resized.
 */
#include "engines/records/render_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Compares whole records byte by byte, padding included, so it suits records written by the same
// initialiser.
bool SameBytes(const RenderSettings& a, const RenderSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

RenderSettings DefaultSettings() {
    RenderSettings s;
    InitRenderSettings(&s);
    return s;
}

TEST(RenderJob, InitWritesEveryDefault) {
    RenderJob job;
    // Fields are dirtied before InitRenderJob so each expectation proves the initialiser writes
    // that field instead of keeping the old value.
    job.volumes.resize(2);
    job.settings.ltOn = 1;
    job.width = 7;
    job.camera[4] = 3.0f;
    job.strikeTargets = {1, 2, 3};
    job.meshScene = std::make_shared<owgpu::MeshScene>();
    job.envImage = owgpu::MakeEnvImage();
    InitRenderJob(&job);
    EXPECT_TRUE(job.volumes.empty());
    EXPECT_TRUE(SameBytes(job.settings, DefaultSettings()));
    EXPECT_EQ(job.camera, (std::array<float, 12>{}));
    EXPECT_EQ(job.prevCameraValid, 0);
    EXPECT_FLOAT_EQ(job.fov, 0.9f);
    EXPECT_EQ(job.orthoWidth, 1000.0f);
    EXPECT_EQ(job.width, 640);
    EXPECT_EQ(job.height, 360);
    EXPECT_EQ(job.sunDir, (std::array<float, 3>{0.3f, 0.2f, 0.9f}));
    EXPECT_EQ(job.background, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(job.frameTime, 1.0f / 24.0f);
    EXPECT_EQ(job.velocityScale, 1.0f);
    EXPECT_TRUE(job.strikeTargets.empty() && job.boltSegments.empty() && job.flashLights.empty());
    EXPECT_EQ(job.meshScene, nullptr);
    EXPECT_EQ(job.envImage, nullptr);
    EXPECT_EQ(job.shutter, 0.5f);
    EXPECT_EQ(job.envMul, 1.0f);
    EXPECT_EQ(job.envRotation, 0.0f);
}

TEST(GatheredScene, InitWritesEveryDefault) {
    GatheredScene scene;
    // Every flag is set true and the other fields changed first, so the reset of each is observed.
    scene.sunLocked = scene.sunFound = scene.skyHelperRead = scene.fixedShapeResolution = true;
    scene.unitScale = 0.01f;
    scene.tallPoints[5] = Point3(1.0f, 2.0f, 3.0f);
    scene.settings.ltSeed = 99;
    InitGatheredScene(&scene);
    EXPECT_FALSE(scene.sunLocked || scene.sunFound || scene.skyHelperRead || scene.fixedShapeResolution);
    EXPECT_EQ(scene.unitScale, 1.0f);
    EXPECT_TRUE(scene.tallPoints.empty());
    EXPECT_EQ(scene.sunDir, (std::array<float, 3>{0.5f, 0.3f, 0.6f}));
    EXPECT_TRUE(SameBytes(scene.settings, DefaultSettings()));
}

TEST(CloudVolume, MakeAndDestroy) {
    // A new volume starts with no decks, identity transforms, zero handle and stamp, and a
    // material byte-equal to InitVolumeMaterial's defaults.
    CloudVolume v = MakeCloudVolume();
    EXPECT_TRUE(v.decks.empty());
    EXPECT_TRUE(v.toWorld.IsIdentity());
    EXPECT_TRUE(v.toLocal.IsIdentity());
    EXPECT_EQ(v.handle, 0u);
    EXPECT_EQ(v.gridStamp, 0u);
    olcloud::VolumeMaterial defaults;
    olcloud::InitVolumeMaterial(&defaults);
    EXPECT_EQ(std::memcmp(&v.material, &defaults, sizeof defaults), 0);

    std::shared_ptr<olcloud::VdbGrid> grid = olcloud::MakeVdbGrid();
    std::weak_ptr<olcloud::VdbGrid> watch = grid;
    v.grid = grid;
    v.densityMap = std::make_shared<std::vector<float>>(4, 1.0f);
    v.decks.resize(2);
    v.handle = 3;
    // The test drops its own grid reference first, so the weak pointer expiring proves
    // DestroyCloudVolume released the last owner.
    grid.reset();
    DestroyCloudVolume(&v);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(v.densityMap, nullptr);
    EXPECT_TRUE(v.decks.empty());
    EXPECT_EQ(v.handle, 0u);
}

TEST(SharedRecords, MakeGridAndEnvironmentDefaults) {
    const auto g = olcloud::MakeVdbGrid();
    EXPECT_EQ(g->dims[0] + g->dims[1] + g->dims[2], 0);
    EXPECT_EQ(g->voxelSize, 1.0);
    EXPECT_EQ(g->aux, 0.0f);
    EXPECT_TRUE(g->name.empty() && g->data.empty());
    const auto e = owgpu::MakeEnvImage();
    EXPECT_EQ(e->width0, 0);
    EXPECT_TRUE(e->level0.empty());
    EXPECT_EQ(e->shFull[26], 0.0f);
    EXPECT_EQ(e->sunDir[2], 1.0f);
    EXPECT_EQ(e->sunFound, 0);
    EXPECT_EQ(e->generation, 0u);
}

TEST(FlattenDecks, OneLayerPerDeckInOrder) {
    RenderJob job;
    std::vector<CloudLayer> layers(3);
    // With no volumes the output is cleared, not appended to: three existing layers become zero.
    FlattenDecks(job, &layers);
    EXPECT_TRUE(layers.empty());

    auto grid = olcloud::MakeVdbGrid();
    CloudVolume a = MakeCloudVolume();
    a.handle = 0x1234;
    a.toWorld = TransMatrix(Point3(10.0f, 20.0f, 30.0f));
    a.toLocal = Inverse(a.toWorld);
    a.grid = grid;
    a.gridStamp = 77;
    a.material.albedo[1] = 0.25f;
    a.decks.resize(2);
    a.decks[0].params.coverage = 0.9f;
    a.decks[1].boxMin = {1.0f, 2.0f, 3.0f};
    a.decks[1].resolutionFactor = 8.0f;
    CloudVolume b = MakeCloudVolume();
    b.handle = 0xFFFFFFFFu;
    b.decks.resize(1);
    job.volumes = {a, b};

    FlattenDecks(job, &layers);
    ASSERT_EQ(layers.size(), 3u);
    // Worked example: the id is the handle shifted left 8 bits plus the deck index. Handle 0x1234
    // with deck 1 gives 0x123401, and handle 0xFFFFFFFF with deck 0 gives 0xFFFFFFFF00, which
    // needs 64 bits.
    EXPECT_EQ(layers[0].id, 0x123400);
    EXPECT_EQ(layers[1].id, 0x123401);
    EXPECT_EQ(layers[2].id, 0xFFFFFFFF00ll);
    EXPECT_EQ(layers[0].params.coverage, 0.9f);
    EXPECT_EQ(layers[1].boxMin, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(layers[1].resolutionFactor, 8.0f);
    // Rows hold the 3x3 part row by row followed by the translation. A pure translation by (10,
    // 20, 30) gives identity then 10, 20, 30, and the inverse's translation begins at -10.
    EXPECT_EQ(layers[0].toWorldRows, (std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}));
    EXPECT_EQ(layers[0].toLocalRows[9], -10.0f);
    EXPECT_EQ(layers[1].grid, grid.get());
    EXPECT_EQ(layers[1].gridStamp, 77u);
    EXPECT_EQ(layers[1].material.albedo[1], 0.25f);
    // Volume b has no grid, so its layer's grid is null, and its deck params byte-match
    // InitCloudParams, so a new deck starts from those defaults.
    EXPECT_EQ(layers[2].grid, nullptr);
    olcloud::CloudParams defaults;
    olcloud::InitCloudParams(&defaults);
    EXPECT_EQ(std::memcmp(&layers[2].params, &defaults, sizeof defaults), 0);
}

TEST(BuildFrameParams, CopiesTheJobAndBorrowsItsArrays) {
    RenderJob job;
    FrameParams fp;
    // A stale count of 9 checks that an empty job resets counts along with pointers.
    fp.strikeTargetCount = 9;
    BuildFrameParams(&fp, job);
    EXPECT_EQ(fp.strikeTargets, nullptr);
    EXPECT_EQ(fp.strikeTargetCount, 0);
    EXPECT_EQ(fp.boltSegments, nullptr);
    EXPECT_EQ(fp.boltSegmentCount, 0);
    EXPECT_EQ(fp.flashLights, nullptr);
    EXPECT_EQ(fp.flashLightCount, 0);
    EXPECT_EQ(fp.meshScene, nullptr);
    EXPECT_EQ(fp.envImage, nullptr);

    job.width = 320;
    job.camera = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    job.prevCamera = {4, 5, 6, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    job.prevCameraValid = 1;
    job.fov = 0.5f;
    job.ortho = 1;
    job.orthoWidth = 250.0f;
    job.strikeTargets = {1, 2, 3, 4, 5, 6, 7};  // a trailing partial target is not counted
    job.boltSegments.resize(3);
    job.flashLights.resize(2);
    job.meshScene = std::make_shared<owgpu::MeshScene>();
    job.envImage = owgpu::MakeEnvImage();
    job.settings.envSun = 2;
    job.envMul = 3.0f;
    EXPECT_EQ(BuildFrameParams(&fp, job), &fp);
    EXPECT_EQ(fp.width, 320);
    EXPECT_EQ(fp.camera, job.camera);
    EXPECT_EQ(fp.prevCamera, job.prevCamera);
    EXPECT_EQ(fp.prevCameraValid, 1);
    // The prev fields take the job's current fov, ortho and orthoWidth.
    EXPECT_EQ(fp.prevFov, 0.5f);
    EXPECT_EQ(fp.prevOrtho, 1);
    EXPECT_EQ(fp.prevOrthoWidth, 250.0f);
    EXPECT_EQ(fp.strikeTargets, job.strikeTargets.data());
    // Strike targets are read in triples: seven floats give 7 / 3 = 2 targets.
    EXPECT_EQ(fp.strikeTargetCount, 2);
    EXPECT_EQ(fp.boltSegments, job.boltSegments.data());
    EXPECT_EQ(fp.boltSegmentCount, 3);
    EXPECT_EQ(fp.flashLights, job.flashLights.data());
    EXPECT_EQ(fp.flashLightCount, 2);
    EXPECT_EQ(fp.meshScene, job.meshScene.get());
    EXPECT_EQ(fp.envImage, job.envImage.get());
    EXPECT_EQ(fp.envSun, 2);
    EXPECT_EQ(fp.envMul, 3.0f);
    // region stays zero, and flashColour gets a fixed value that the job does not supply.
    EXPECT_EQ(fp.region, (std::array<int32_t, 4>{}));
    EXPECT_EQ(fp.flashColour, (std::array<float, 3>{0.85f, 0.9f, 1.0f}));
}

TEST(CameraRows, GivesTheCameraFrameInWorldSpace) {
    // A camera at (10, 20, 30) turned 90 degrees about z and scaled by 2.
    Matrix3 cameraToWorld(Point3(0.0f, 2.0f, 0.0f), Point3(-2.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 2.0f),
                          Point3(10.0f, 20.0f, 30.0f));
    // CameraRows takes the world-to-camera matrix and returns the camera position first, then unit
    // axes. The axes scaled by 2 come out as (0, 1, 0), (-1, 0, 0) and (0, 0, 1). MatrixRows keeps
    // the scale and puts the translation last.
    const std::array<float, 12> rows = CameraRows(Inverse(cameraToWorld));
    const std::array<float, 12> expected = {10, 20, 30, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(rows[i], expected[i], 1e-5f) << i;
    EXPECT_EQ(MatrixRows(cameraToWorld), (std::array<float, 12>{0, 2, 0, -2, 0, 0, 0, 0, 2, 10, 20, 30}));
}

}  // namespace
