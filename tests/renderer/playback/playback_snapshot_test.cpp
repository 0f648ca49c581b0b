// The playback window's snapshot of the scene and its signature: what the preview
// job holds, and that every input of the job, and only a change of one, changes the
// signature.
#include "tests/renderer/playback/playback_fixture.h"

#include "platform/host/materials/materials_test_control.h"
#include "platform/host/render/tone_operator.h"
#include "renderer/playback/playback_snapshot.h"
#include "renderer/sky/sky_object.h"
#include "renderer/sky/sky_params.h"

#include <cmath>

namespace whtest {
namespace {

using PlaybackSnapshotTest = PlaybackTest;

// A job with one volume of one deck, a mesh scene and an environment image.
RenderJob SignatureJob() {
  // Each call builds the same job from scratch, so two calls give equal signatures and every case
  // of the table below starts from one base. The values are nonzero so that each change below
  // (grid stamp 7 to 8, geometry version 3 to 4, content hash 11 to 12, generation 5 to 6) is a
  // real change.
  RenderJob job;
  CloudVolume volume;
  volume.decks.emplace_back();
  volume.decks[0].boxMax = {100.0f, 100.0f, 50.0f};
  volume.gridStamp = 7;
  job.volumes.push_back(volume);
  // Each call makes its own mesh and environment objects, so a case that edits them through the
  // pointer never reaches the base job.
  job.meshScene = std::make_shared<owgpu::MeshScene>();
  job.meshScene->geometryVersion = 3;
  job.meshScene->contentHash = 11;
  job.envImage = std::make_shared<owgpu::EnvImage>();
  job.envImage->generation = 5;
  return job;
}

TEST_F(PlaybackSnapshotTest, EveryInputOfTheJobChangesTheSignatureAndEqualJobsGiveEqualOnes) {
  const RenderJob base = SignatureJob();
  // The second argument is the scene time; 160 here, and the last check uses 320 to show that the
  // time alone moves the signature.
  const uint64_t signature = PlaybackSignature(base, 160);
  // The fresh job points to new mesh and environment objects, so equality here shows the signature
  // is taken from what they hold.
  EXPECT_EQ(PlaybackSignature(SignatureJob(), 160), signature);

  // Each entry names one input and changes only that one; the name is streamed into the failure
  // message.
  const struct {
    const char* input;
    std::function<void(RenderJob&)> change;
  } inputs[] = {
      {"width", [](RenderJob& j) { j.width += 1; }},
      {"height", [](RenderJob& j) { j.height += 1; }},
      {"field of view", [](RenderJob& j) { j.fov = 1.0f; }},
      {"camera", [](RenderJob& j) { j.camera[2] = 1.0f; }},
      {"projection", [](RenderJob& j) { j.ortho = 1; }},
      {"parallel width", [](RenderJob& j) { j.orthoWidth = 50.0f; }},
      {"sun", [](RenderJob& j) { j.sunDir[0] = 0.0f; }},
      {"volume placement", [](RenderJob& j) { j.volumes[0].toWorld.SetRow(3, Point3(1.0f, 0.0f, 0.0f)); }},
      {"deck parameters", [](RenderJob& j) { j.volumes[0].decks[0].params.coverage = 0.9f; }},
      {"deck box", [](RenderJob& j) { j.volumes[0].decks[0].boxMin[2] = 5.0f; }},
      {"deck box top", [](RenderJob& j) { j.volumes[0].decks[0].boxMax[0] = 5.0f; }},
      {"deck resolution", [](RenderJob& j) { j.volumes[0].decks[0].resolutionFactor = 8.0f; }},
      {"another volume", [](RenderJob& j) { j.volumes.emplace_back(); }},
      {"settings", [](RenderJob& j) { j.settings.hazeAmount += 0.5f; }},
      {"exposure in the settings", [](RenderJob& j) { j.settings.exposure *= 8.0f; }},
      {"environment", [](RenderJob& j) { j.envImage->generation = 6; }},
      {"no environment", [](RenderJob& j) { j.envImage = nullptr; }},
      {"mesh geometry", [](RenderJob& j) { j.meshScene->geometryVersion = 4; }},
      {"mesh materials", [](RenderJob& j) { j.meshScene->contentHash = 12; }},
      {"host background", [](RenderJob& j) { j.background[1] = 0.1f; }},
      {"cloud material", [](RenderJob& j) { j.volumes[0].material.albedo[0] = 0.5f; }},
      {"grid stamp", [](RenderJob& j) { j.volumes[0].gridStamp = 8; }},
  };
  // A fresh job for each case keeps the changes from adding up; "no environment" nulls the
  // pointer, so the signature must also cope with a job without an environment.
  for (const auto& input : inputs) {
    RenderJob job = SignatureJob();
    input.change(job);
    EXPECT_NE(PlaybackSignature(job, 160), signature) << input.input;
  }
  // Same job, other time: 320 instead of 160 must differ.
  EXPECT_NE(PlaybackSignature(base, 320), signature) << "time";
}

// The host's own edits reach the signature through the job the snapshot builds.
TEST_F(PlaybackSnapshotTest, SceneEditsThatOnlyTheJobCarriesChangeTheSnapshotSignature) {
  // The scene holds a cloud with a cloud material, a sky helper and a physical exposure control,
  // so an edit to each of them reaches the job.
  SiblingCloud cloud;
  Mtl* cloudMaterial = NewCloudMaterial();
  cloud.Add()->SetMtl(cloudMaterial);
  // The detached state has no worker, so each snapshot runs on this thread against a 64 x 36
  // window.
  DetachedPlayback playback(64, 36);
  // Builds a new job on each call and returns its signature; the snapshot itself must succeed.
  auto snapshot = [&] {
    RenderJob job;
    uint64_t signature = 0;
    EXPECT_TRUE(SnapshotPlaybackJob(playback.state, &job, &signature));
    return signature;
  };
  auto* sky = static_cast<owsky::OWSkyObject*>(owsky::SkyDesc.Create(FALSE));
  GetCOREInterface()->CreateObjectNode(sky);
  auto* tone = static_cast<ToneOperatorInterface*>(GetCOREInterface()->GetInterface(TONE_OPERATOR_INTERFACE));
  ToneOperator* control = tc::CreateExposureControl(L"Physical Camera Exposure Control",
                                                    {{0, L"globalEV", TYPE_FLOAT, AColor(12.0f, 0, 0)}});
  control->SetActive(TRUE, 0);
  tone->SetToneOperator(control);
  // With camExposure on, the exposure control's EV enters the job's exposure, so the EV edit below
  // can move the signature.
  GlobalRenderSettings().camExposure = 1;

  uint64_t last = snapshot();
  // Two snapshots of an unchanged scene must match, or every tick would re-bake.
  EXPECT_EQ(snapshot(), last) << "an unchanged scene";
  const struct {
    const char* edit;
    std::function<void()> apply;
  } edits[] = {
      {"the sky helper's exposure", [&] { sky->pblock->SetValue(owsky::sky_exposure, 0, 2.5f); }},
      {"the sky helper's haze", [&] { sky->pblock->SetValue(owsky::sky_hazeAmount, 0, 0.7f); }},
      {"the sky helper's lightning", [&] { sky->pblock->SetValue(owsky::sky_lightningBrightness, 0, 3.0f); }},
      {"the cloud material's albedo", [&] { tc::SetParam(cloudMaterial, L"albedo", AColor(0.2f, 0.4f, 0.6f)); }},
      {"the exposure control's EV", [&] { control->GetParamBlock(0)->SetValue(0, 0, 10.0f); }},
      {"the host background", [&] { GetCOREInterface()->SetBackGround(0, Point3(0.2f, 0.3f, 0.4f)); }},
  };
  // The edits accumulate; each new signature is compared with the one before it, so every edit on
  // its own must move it.
  for (const auto& edit : edits) {
    edit.apply();
    const uint64_t now = snapshot();
    EXPECT_NE(now, last) << edit.edit;
    last = now;
  }
}

TEST_F(PlaybackSnapshotTest, TheJobFollowsTheViewportAndTheWindow) {
  // A 100 x 50 client at previewScale 0.5 asks for 50 x 25, which the snapshot raises to 64 x 36.
  DetachedPlayback small(100, 50);
  GlobalRenderSettings().background = 0;  // transparent
  GlobalRenderSettings().previewScale = 0.5f;
  LookAt(Point3(3.0f, -60.0f, 12.0f), Point3(3.0f, 0.0f, 12.0f), 1.2f);
  // At 4800 ticks a second, 320 ticks give timeSeconds 1/15.
  GetCOREInterface()->SetTime(320, FALSE);
  RenderJob job;
  uint64_t signature = 0;
  ASSERT_TRUE(SnapshotPlaybackJob(small.state, &job, &signature));
  // The signature the snapshot reports equals the one computed from its job at the scene's time.
  EXPECT_EQ(signature, PlaybackSignature(job, 320));
  EXPECT_EQ(job.width, 64) << "50 pixels clamp to 64";
  EXPECT_EQ(job.height, 36) << "25 pixels clamp to 36";
  EXPECT_EQ(job.settings.background, 1) << "a transparent background shows the sky";
  // The transparent background becomes 1 only in the job's copy of the settings.
  EXPECT_EQ(GlobalRenderSettings().background, 0);
  EXPECT_EQ(job.preview, 1);
  // With no earlier camera marked valid, prevCamera repeats the current camera.
  EXPECT_EQ(job.prevCameraValid, 0);
  EXPECT_EQ(job.prevCamera, job.camera);
  EXPECT_NEAR(job.camera[0], 3.0f, 1e-4f);
  EXPECT_NEAR(job.camera[1], -60.0f, 1e-4f);
  EXPECT_NEAR(job.camera[10], -1.0f, 1e-4f) << "the view looks along +y";
  EXPECT_EQ(job.ortho, 0);
  EXPECT_FLOAT_EQ(job.fov, 1.2f);
  EXPECT_FLOAT_EQ(job.orthoWidth, 1000.0f);
  EXPECT_FLOAT_EQ(job.timeSeconds, 320.0f / 4800.0f);
  ASSERT_NE(job.meshScene, nullptr);

  // At scale 1.0 a 2000 x 1000 client is taken whole, with no upper clamp at this size.
  DetachedPlayback large(2000, 1000);
  GlobalRenderSettings().previewScale = 1.0f;
  LookAt(Point3(0.0f, -60.0f, 12.0f), Point3(0.0f, 0.0f, 0.0f), 3.2f);
  ASSERT_TRUE(SnapshotPlaybackJob(large.state, &job, &signature));
  EXPECT_EQ(job.width, 2000);
  EXPECT_EQ(job.height, 1000);
  EXPECT_FLOAT_EQ(job.fov, 0.9f) << "a field of view of 3.2 is no usable perspective";

  // A parallel view shows twice its half width at the origin.
  LookAt(Point3(0.0f, -60.0f, 12.0f), Point3(0.0f, 0.0f, 12.0f), 0.9f, false, 240.0f);
  // The parallel view carries the viewport's 240 as its width and sets ortho.
  ASSERT_TRUE(SnapshotPlaybackJob(large.state, &job, &signature));
  EXPECT_EQ(job.ortho, 1);
  EXPECT_FLOAT_EQ(job.orthoWidth, 240.0f);

  // Without the host interface the snapshot fails; the interface is restored for TearDown.
  tc::SetCoreInterfacePresent(false);
  EXPECT_FALSE(SnapshotPlaybackJob(large.state, &job, &signature));
  tc::SetCoreInterfacePresent(true);
}

TEST_F(PlaybackSnapshotTest, TheViewportCamerasExposureAppliesItsEv) {
  auto* tone = static_cast<ToneOperatorInterface*>(GetCOREInterface()->GetInterface(TONE_OPERATOR_INTERFACE));
  ToneOperator* control = tc::CreateExposureControl(L"Physical Camera Exposure Control",
                                                    {{0, L"globalEV", TYPE_FLOAT, AColor(12.0f, 0, 0)}});
  control->SetActive(TRUE, 0);
  tone->SetToneOperator(control);
  // Looking through this camera makes the job take the camera's field of view and position instead
  // of the fixture's view.
  INode* camera = AddCamera(Point3(0.0f, -50.0f, 10.0f), 0.7f);
  tc::LookThroughCamera(GetCOREInterface()->GetActiveViewExp(), camera, 0);
  const float exposure = GlobalRenderSettings().exposure;
  DetachedPlayback playback(64, 36);
  RenderJob job;
  uint64_t signature = 0;
  ASSERT_TRUE(SnapshotPlaybackJob(playback.state, &job, &signature));
  // With camExposure off, the exposure control's EV is ignored.
  EXPECT_FLOAT_EQ(job.settings.exposure, exposure) << "camExposure off";
  EXPECT_FLOAT_EQ(job.fov, 0.7f) << "the camera's field of view";
  EXPECT_NEAR(job.camera[1], -50.0f, 1e-4f);

  GlobalRenderSettings().camExposure = 1;
  ASSERT_TRUE(SnapshotPlaybackJob(playback.state, &job, &signature));
  // The factor is 2^(15 - 12) = 8.
  EXPECT_FLOAT_EQ(job.settings.exposure, exposure * 8.0f) << "EV 12 is three stops over 15";
  EXPECT_FLOAT_EQ(GlobalRenderSettings().exposure, exposure) << "only the job's copy";
}

}  // namespace
}  // namespace whtest
