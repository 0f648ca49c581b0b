// The frame's job as Render builds it: the camera or view, the material editor's
// sun, the exposure control, the units, the environment and the frame's time.
#include "tests/renderer/render/render_fixture.h"

#include "platform/host/materials/materials_test_control.h"
#include "platform/host/render/tone_operator.h"
#include "renderer/environment/environment.h"
#include "renderer/render/frame_job.h"
#include "renderer/render/render_record.h"

#include <cmath>

namespace whtest {
namespace {

class FrameJobTest : public RenderTest {
protected:
  // The job of one frame through viewNode (or view) at t, as Render would build it.
  FrameJob Build(INode* viewNode, ViewParams* view = nullptr, bool materialEditor = false, TimeValue t = 0,
                 int width = 16, int height = 8) {
    // Open, ChooseRenderView, BuildFrameJob and Close run in this order while the renderer is
    // open, and each call closes it again so every Build starts from a closed renderer.
    OLCloudRenderer& r = Renderer();
    RendParams params;
    params.inMtlEdit = materialEditor ? TRUE : FALSE;
    r.Open(GetCOREInterface()->GetRootNode(), viewNode, view, params, nullptr);
    RenderView chosen;
    // If no view can be chosen the test fails, but the build still runs on a default RenderView.
    EXPECT_TRUE(ChooseRenderView(r, t, view, &chosen));
    FrameJob frame;
    RenderRecord record;
    // Only the frame is returned; the record filled beside it is dropped.
    BuildFrameJob(r, t, width, height, chosen, &frame, &record);
    r.Close(nullptr);
    return frame;
  }
};

TEST_F(FrameJobTest, TheMaterialEditorSunFollowsTheCamera) {
  INode* camera = AddCamera();  // axes X (1, 0, 0), Y (0, 0, 1), Z (0, -1, 0)
  GlobalRenderSettings().camExposure = 1;
  const float exposure = GlobalRenderSettings().exposure;
  const FrameJob frame = Build(camera, nullptr, true);
  EXPECT_EQ(frame.job.materialEditor, 1);
  // The sun follows the camera's axes given above, while sunElevation reads 45 degrees and the
  // background is forced to 1.
  EXPECT_NEAR(frame.job.sunDir[0], -0.4534f, 1e-4f);
  EXPECT_NEAR(frame.job.sunDir[1], -0.6046f, 1e-4f);
  EXPECT_NEAR(frame.job.sunDir[2], 0.6549f, 1e-4f);
  EXPECT_EQ(frame.settings.sunElevation, 45.0f);
  EXPECT_EQ(frame.settings.background, 1);
  EXPECT_EQ(frame.settings.exposure, exposure) << "no exposure control in the material editor";
  EXPECT_EQ(frame.job.envImage, nullptr);
}

TEST_F(FrameJobTest, TheCameraGivesRowsLensAndFrameTimeAndTheViewItsOwn) {
  SetFrameRate(30);
  INode* camera = AddCamera(Point3(3.0f, -50.0f, 10.0f), 0.6f, false, 200.0f);
  FrameJob frame = Build(camera, nullptr, false, 320);
  const RenderJob& job = frame.job;
  EXPECT_FLOAT_EQ(job.camera[0], 3.0f);
  EXPECT_FLOAT_EQ(job.camera[1], -50.0f);
  EXPECT_FLOAT_EQ(job.camera[11], 0.0f);
  EXPECT_FLOAT_EQ(job.camera[10], -1.0f) << "Z axis";
  EXPECT_EQ(job.prevCameraValid, 1);
  EXPECT_FLOAT_EQ(job.fov, 0.6f);
  // The width is 2 tan(fov / 2) times the target distance: 2 x tan(0.3) x 200 is about 123.7.
  EXPECT_NEAR(job.orthoWidth, 2.0f * std::tan(0.3f) * 200.0f, 1e-3f);
  EXPECT_FLOAT_EQ(job.frameTime, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(job.velocityScale, 1.0f);
  // Time 320 ticks gives 320 / 4800 s, about 0.0667 s, while at 30 frames a second the frame time
  // is 1/30 s.
  EXPECT_FLOAT_EQ(job.timeSeconds, 320.0f / 4800.0f);
  EXPECT_EQ(job.width, 16);
  // Two samples come from aa = 2, set in the fixture's SetUp.
  EXPECT_EQ(frame.samples, 2);

  // Without a camera the view's own time scale: 1/2400 s and half the frame's ticks.
  ViewParams view;
  view.projType = PROJ_PARALLEL;
  view.zoom = 0.5f;
  view.affineTM = Inverse(NorthCameraTM(Point3(0.0f, -10.0f, 1.0f)));
  view.prevAffineTM = view.affineTM;
  frame = Build(nullptr, &view);
  EXPECT_FLOAT_EQ(frame.job.frameTime, 1.0f / 2400.0f);
  // 80 equals (1/30) / (1/2400): the frame at 30 frames a second measured in the view's time
  // steps.
  EXPECT_FLOAT_EQ(frame.job.velocityScale, 80.0f);
  EXPECT_EQ(frame.job.ortho, 1);
  EXPECT_FLOAT_EQ(frame.job.fov, 0.9f);
  EXPECT_FLOAT_EQ(frame.job.orthoWidth, 200.0f);
}

TEST_F(FrameJobTest, AnExposureOfEv12BrightensThreeStops) {
  auto* tone = static_cast<ToneOperatorInterface*>(GetCOREInterface()->GetInterface(TONE_OPERATOR_INTERFACE));
  ToneOperator* control = tc::CreateExposureControl(L"Physical Camera Exposure Control",
                                                    {{0, L"globalEV", TYPE_FLOAT, AColor(12.0f, 0, 0)}});
  control->SetActive(TRUE, 0);
  tone->SetToneOperator(control);
  INode* camera = AddCamera();
  const float exposure = GlobalRenderSettings().exposure;
  EXPECT_FLOAT_EQ(Build(camera).settings.exposure, exposure) << "camExposure off";
  GlobalRenderSettings().camExposure = 1;
  // Three stops is a factor of 2 x 2 x 2 = 8 on the settings' exposure.
  EXPECT_FLOAT_EQ(Build(camera).settings.exposure, exposure * 8.0f);
  EXPECT_FLOAT_EQ(GlobalRenderSettings().exposure, exposure) << "only the job's copy";
}

TEST_F(FrameJobTest, SceneUnitsScaleTheCameraAndLensToMetres) {
  INode* camera = AddCamera(Point3(100.0f, -500.0f, 20.0f), 0.9f, true, 400.0f);
  // Built at the default unit scale; each case scales a copy of this job and then also builds
  // afresh under the case's scale.
  const FrameJob metres = Build(camera);
  const struct {
    const char* what;
    double scale;
    int unitMode;
    float expected;
  } cases[] = {
      {"centimetres", 0.01, 1, 0.01f},
      {"unit mode 0 keeps scene units", 0.01, 0, 1.0f},
      {"a scale of 0 is not taken", 0.0, 1, 1.0f},
      {"nor one that is not a number", std::nan(""), 1, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tc::SetSystemUnitScaleMeters(c.scale);
    GlobalRenderSettings().unitMode = c.unitMode;
    RenderJob job = metres.job;
    // The mode is set both globally and in the job's copy before ScaleJobUnits runs on that copy.
    job.settings.unitMode = c.unitMode;
    job.aperture = 2.0f;
    job.focusDistance = 50.0f;
    ScaleJobUnits(&job);
    EXPECT_FLOAT_EQ(job.camera[0], 100.0f * c.expected);
    EXPECT_FLOAT_EQ(job.camera[1], -500.0f * c.expected);
    EXPECT_FLOAT_EQ(job.prevCamera[2], 20.0f * c.expected);
    EXPECT_FLOAT_EQ(job.camera[3], 1.0f) << "axes keep their length";
    EXPECT_FLOAT_EQ(job.orthoWidth, metres.job.orthoWidth * c.expected);
    EXPECT_FLOAT_EQ(job.aperture, 2.0f * c.expected);
    EXPECT_FLOAT_EQ(job.focusDistance, 50.0f * c.expected);
    // Render applies it to its own job.
    EXPECT_FLOAT_EQ(Build(camera).job.camera[0], 100.0f * c.expected);
  }
}

TEST_F(FrameJobTest, TheMapsSunTurnsWithTheEnvironmentRotation) {
  // A grey map with one bright texel: the analysis finds it as the sun.
  auto* map = new tc::LambdaMap([](ShadeContext&, const Point3& p) {
    // The bright texel is column 70, row 40 of a 256 x 128 lattice, rows counted from the top
    // since p.y is flipped first; it reads 100 against 1 everywhere else.
    const bool spot = static_cast<int>((1.0f - p.y) * 128.0f) == 40 && static_cast<int>(p.x * 256.0f) == 70;
    const float c = spot ? 100.0f : 1.0f;
    return AColor(c, c, c, 1.0f);
  });
  GetCOREInterface()->SetEnvironmentMap(map);
  const auto image = AnalyseEnvironment(0);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->sunFound, 1);
  RenderSettings& s = GlobalRenderSettings();
  s.envUse = 1;
  s.envSun = 1;
  s.envRot = 90.0f;
  s.envMul = -2.0f;
  INode* camera = AddCamera();
  FrameJob frame = Build(camera);
  ASSERT_EQ(frame.job.envImage, image) << "the cached analysis";
  // A 90 degree turn maps (x, y, z) to (-y, x, z), and 90 degrees is 1.5707963 radians in
  // envRotation.
  EXPECT_NEAR(frame.job.sunDir[0], -image->sunDir[1], 1e-5f);
  EXPECT_NEAR(frame.job.sunDir[1], image->sunDir[0], 1e-5f);
  EXPECT_NEAR(frame.job.sunDir[2], image->sunDir[2], 1e-5f);
  EXPECT_NEAR(frame.job.envRotation, 1.5707963f, 1e-6f);
  // The negative multiplier of -2 comes out as 0 in the job.
  EXPECT_EQ(frame.job.envMul, 0.0f);

  // The sun of the settings when the map's is not asked for, and no map when it is off.
  s.envSun = 0;
  frame = Build(camera);
  // 0.017453292 is pi / 180, which turns the settings' degrees into radians.
  const float a = s.sunAzimuth * 0.017453292f, e = s.sunElevation * 0.017453292f;
  EXPECT_NEAR(frame.job.sunDir[0], std::sin(a) * std::cos(e), 1e-5f);
  s.envUse = 0;
  // Switching envUse off drops the map from the job even though it is still set in the
  // environment.
  EXPECT_EQ(Build(camera).job.envImage, nullptr);
  GetCOREInterface()->SetEnvironmentMap(nullptr);
  // The map is removed from the environment before it is deleted.
  map->DeleteThis();
}

}  // namespace
}  // namespace whtest
