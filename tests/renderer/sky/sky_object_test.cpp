/*
 * Tests the sky helper object: its identity and single parameter block, how ReadSkyHelper copies
 * block values into RenderSettings, animation validity, bounding boxes, the creation mouse
 * callback, the rollout, cloning, and a full CPU render driven by the helper. Data flows from the
 * parameter block through ReadSkyHelper, or through GatherScene when the helper sits in the scene,
 * into RenderSettings. From there it goes to RenderFrameCpu and WriteFinalImage. The fixture
 * resets the host test controls and the global render settings around every test, so nodes,
 * dialogs and settings from one test cannot leak into the next.
 */
#include "renderer/sky/sky_object.h"

#include "engines/cpu/cpu_renderer.h"
#include "engines/finish/host_bitmaps.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_map.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/scene/inode.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "renderer/scene/scene_walk.h"
#include "renderer/sky/sky_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tc = simhost::testcontrol;
using namespace owsky;

namespace {

// Shared fixture; ip() gives tests the host interface used to create nodes and open rollouts.
class SkyHelperTest : public ::testing::Test {
protected:
  // Resetting before as well as after guards against state left by tests outside this fixture.
  void SetUp() override {
    tc::ResetAll();
    InitRenderSettings(&GlobalRenderSettings());
  }
  void TearDown() override {
    tc::ResetAll();
    InitRenderSettings(&GlobalRenderSettings());
  }
  Interface* ip() { return GetCOREInterface(); }
};

TEST_F(SkyHelperTest, IsAHelperWithOneBlockOfNineteenParameters) {
  OWSkyObject* sky = static_cast<OWSkyObject*>(SkyDesc.Create(FALSE));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->SuperClassID(), HELPER_CLASS_ID);
  EXPECT_EQ(sky->ClassID(), Class_ID(0x5E2C1A02, 0x3D8B7F42));
  MSTR name;
  sky->GetClassName(name);
  EXPECT_EQ(name, L"Wildhold Sky");
  EXPECT_STREQ(sky->GetObjectName(), L"Wildhold Sky");
  EXPECT_EQ(sky->SubAnimName(0), L"Parameters");
  IParamBlock2* pb = sky->GetParamBlockByID(0);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(sky->GetParamBlock(0), pb);
  EXPECT_EQ(sky->SubAnim(0), pb);
  EXPECT_EQ(sky->GetReference(0), pb);
  EXPECT_EQ(sky->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(pb->GetDesc()->int_name, L"Parameters");
  // The count is the fifteen float parameters listed in the next test plus skyFollowsSun,
  // lightning, lightningColor and iconSize: 15 + 4 = 19.
  EXPECT_EQ(pb->NumParams(), 19);
  // Eval returns the object itself, so there is no separate pipeline result to check.
  EXPECT_EQ(sky->Eval(0).obj, sky);
  INode* node = ip()->CreateObjectNode(sky);
  EXPECT_STREQ(node->GetName(), L"WildholdSky");
}

// Each parameter, a value inside its range, and where ReadSkyHelper puts it.
TEST_F(SkyHelperTest, EveryParameterReachesItsSetting) {
  OWSkyObject sky;
  IParamBlock2* pb = sky.pblock;
  // Pairs a parameter with its default, a test value, and the RenderSettings member it must land
  // in, so one loop checks every mapping.
  struct Row {
    SkyParamId id;
    float def;
    float value;
    float RenderSettings::*field;
  };
  const Row rows[] = {
      {sky_sunAzimuth, 200.0f, -700.0f, &RenderSettings::sunAzimuth},
      {sky_sunElevation, 30.0f, -20.0f, &RenderSettings::sunElevation},
      {sky_sunIntensity, 1.0f, 19.0f, &RenderSettings::sunIntensity},
      {sky_sunWarmth, 0.0f, -0.5f, &RenderSettings::sunWarmth},
      {sky_exposure, 1.0f, 0.02f, &RenderSettings::exposure},
      {sky_hazeAmount, 0.6f, 0.9f, &RenderSettings::hazeAmount},
      {sky_hazeDistance, 60000.0f, 9.0e7f, &RenderSettings::hazeDistance},
      {sky_skyLight, 1.0f, 7.5f, &RenderSettings::giStrength},
      {sky_cloudDensity, 1.0f, 9.0f, &RenderSettings::densityMul},
      {sky_strikesPerMinute, 8.0f, 550.0f, &RenderSettings::ltPerMinute},
      {sky_lightningBrightness, 1.0f, 45.0f, &RenderSettings::ltIntensity},
      {sky_branches, 0.6f, 0.1f, &RenderSettings::ltBranches},
      {sky_reachGround, 0.6f, 0.95f, &RenderSettings::ltGroundRatio},
      {sky_glowInCloud, 1.5f, 0.06f, &RenderSettings::ltGlow},
      {sky_slowMotion, 1.0f, 90000.0f, &RenderSettings::ltSlowMo},
  };
  RenderSettings s;
  InitRenderSettings(&s);
  // Set to 1 so the read can be seen to clear it.
  s.useSceneSun = 1;
  sky.ReadSkyHelper(0, &s);
  // A fresh block must hand its defaults through unchanged; the parameter's internal name labels
  // any failure.
  for (const Row& r : rows) EXPECT_EQ(s.*r.field, r.def) << pb->GetParamDef(r.id).int_name;
  EXPECT_EQ(s.skyAuto, 1);
  EXPECT_EQ(s.ltOn, 0);
  EXPECT_EQ(s.ltColor[0], 0.78f);
  EXPECT_EQ(s.ltColor[1], 0.84f);
  EXPECT_EQ(s.ltColor[2], 1.0f);
  EXPECT_EQ(s.useSceneSun, 0) << "the helper's sun replaces the scene's";

  for (const Row& r : rows) pb->SetValue(r.id, 0, r.value);
  pb->SetValue(sky_skyFollowsSun, 0, 0);
  pb->SetValue(sky_lightning, 0, 1);
  pb->SetValue(sky_lightningColor, 0, AColor(0.1f, 0.2f, 0.3f));
  // iconSize has no setting, so changing it must leave the whole struct as expected.
  pb->SetValue(sky_iconSize, 0, 42.0f);
  // Snapshot taken after the default read, so the comparison below isolates what the second read
  // changes.
  const RenderSettings before = s;
  sky.ReadSkyHelper(0, &s);
  for (const Row& r : rows) EXPECT_EQ(s.*r.field, r.value) << pb->GetParamDef(r.id).int_name;
  EXPECT_EQ(s.skyAuto, 0);
  EXPECT_EQ(s.ltOn, 1);
  EXPECT_EQ(s.ltColor[1], 0.2f);
  // Nothing else moves.
  RenderSettings expected = before;
  for (const Row& r : rows) expected.*r.field = r.value;
  expected.skyAuto = 0;
  expected.ltOn = 1;
  expected.ltColor[0] = 0.1f;
  expected.ltColor[1] = 0.2f;
  expected.ltColor[2] = 0.3f;
  // Comparing the whole struct catches any member outside the listed mappings that the read
  // touched.
  EXPECT_EQ(std::memcmp(&expected, &s, sizeof s), 0);
}

TEST_F(SkyHelperTest, AnimatedExposureChangesPerFrameAndNarrowsTheValidity) {
  OWSkyObject sky;
  // An unanimated block is valid for all time.
  EXPECT_EQ(sky.ObjectValidity(100), FOREVER);
  AnimateOn();
  sky.pblock->SetValue(sky_exposure, 0, 1.0f);
  // Keys at 0 and 4800; the test expects the midpoint, 1 + (5 - 1) * 0.5 = 3.0, at 2400.
  sky.pblock->SetValue(sky_exposure, 4800, 5.0f);
  AnimateOff();
  RenderSettings s;
  InitRenderSettings(&s);
  sky.ReadSkyHelper(2400, &s);
  EXPECT_FLOAT_EQ(s.exposure, 3.0f);
  sky.ReadSkyHelper(4800, &s);
  EXPECT_FLOAT_EQ(s.exposure, 5.0f);
  // Once a key exists, validity must shrink from FOREVER but still contain the queried time.
  const Interval valid = sky.ObjectValidity(2400);
  EXPECT_TRUE(valid.InInterval(2400));
  EXPECT_NE(valid, FOREVER);
}

TEST_F(SkyHelperTest, BoundsFollowTheIconSizeAndTheNodePositionOnly) {
  OWSkyObject* sky = static_cast<OWSkyObject*>(SkyDesc.Create(FALSE));
  sky->pblock->SetValue(sky_iconSize, 0, 100.0f);
  EXPECT_EQ(sky->IconSize(0), 100.0f);
  Box3 local;
  sky->GetLocalBoundBox(0, nullptr, nullptr, local);
  EXPECT_EQ(local.pmin, Point3(-460, -460, -460));
  EXPECT_EQ(local.pmax, Point3(460, 460, 460));
  INode* node = ip()->CreateObjectNode(sky);
  // Rotated, scaled and moved: only the move counts.
  node->SetNodeTM(0, Matrix3(Point3(0, 2, 0), Point3(-2, 0, 0), Point3(0, 0, 2), Point3(10, 20, 30)));
  Box3 world;
  sky->GetWorldBoundBox(0, node, nullptr, world);
  // The world box is the local box shifted by the translation alone: -460 + 10 = -450, -460 + 20 =
  // -440, -460 + 30 = -430, and the maxima are 470, 480, 490. Applying the scale would have
  // doubled the extent.
  EXPECT_EQ(world.pmin, Point3(-450, -440, -430));
  EXPECT_EQ(world.pmax, Point3(470, 480, 490));

  // Built without a parameter block: IconSize falls back to 500, and ReadSkyHelper must be a
  // no-op.
  OWSkyObject bare(false);
  EXPECT_EQ(bare.IconSize(0), 500.0f);
  RenderSettings s;
  InitRenderSettings(&s);
  const RenderSettings before = s;
  bare.ReadSkyHelper(0, &s);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0) << "without a block nothing happens";
}

TEST_F(SkyHelperTest, OneClickPlacesIt) {
  OWSkyObject sky;
  CreateMouseCallBack* cb = sky.GetCreateMouseCallBack();
  ASSERT_NE(cb, nullptr);
  ViewExp view(true, 2.0f, 0.0f);
  Matrix3 mat;
  // A free move before any click leaves the matrix translation at the origin and keeps creation
  // going.
  EXPECT_EQ(cb->proc(&view, MOUSE_FREEMOVE, 0, 0, IPoint2{3, 4}, mat), CREATE_CONTINUE);
  EXPECT_EQ(mat.GetTrans(), Point3(0, 0, 0));
  EXPECT_EQ(cb->proc(&view, MOUSE_MOVE, 0, 0, IPoint2{1, 1}, mat), CREATE_CONTINUE);
  // Traced from the two moves: screen (1, 1) gives (2, -2, 0) and (5, 6) gives (10, -12, 0), so x
  // is scaled by 2 and y by -2 on the ground plane.
  EXPECT_EQ(mat.GetTrans(), Point3(2, -2, 0));
  // The first click finishes creation, so the helper is a single-click object.
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 0, 0, IPoint2{5, 6}, mat), CREATE_STOP);
  EXPECT_EQ(mat.GetTrans(), Point3(10, -12, 0));
  EXPECT_EQ(cb->proc(&view, MOUSE_ABORT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
  ViewExp dead(false);
  // An invalid view or a null view aborts instead of placing the helper.
  EXPECT_EQ(cb->proc(&dead, MOUSE_POINT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
  EXPECT_EQ(cb->proc(nullptr, MOUSE_POINT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
}

TEST_F(SkyHelperTest, TheRolloutEditsTheBlock) {
  auto* sky = static_cast<OWSkyObject*>(SkyDesc.Create(FALSE));
  // A node is created first so the helper is in the scene when its rollout opens.
  ip()->CreateObjectNode(sky);
  sky->BeginEditParams(ip(), 0, nullptr);
  IParamMap2* map = SkyDesc.GetParamMap(kSkyParamsId);
  ASSERT_NE(map, nullptr);
  HWND dialog = map->GetHWnd();
  EXPECT_EQ(simwin::DialogResourceId(dialog), 8200);
  namespace wtc = simwin::testcontrol;
  EXPECT_EQ(wtc::ItemText(dialog, 8210), L"200");
  wtc::TypeText(dialog, 8212, L"-45");
  // Typing -45 leaves -30, which the later render test also uses as the lowest elevation.
  EXPECT_EQ(sky->pblock->GetFloat(sky_sunElevation), -30.0f) << "the block clamps to its range";
  wtc::ClickButton(dialog, 8229);
  EXPECT_EQ(sky->pblock->GetInt(sky_lightning), 1);
  HWND swatch = GetDlgItem(dialog, 8234);
  ASSERT_NE(swatch, nullptr);
  // UI to block: a picked swatch colour is written into lightningColor.
  tc::PickSwatchColour(swatch, AColor(0.5f, 0.25f, 0.125f));
  const AColor picked = sky->pblock->GetAColor(sky_lightningColor);
  EXPECT_EQ(Point3(picked.r, picked.g, picked.b), Point3(0.5f, 0.25f, 0.125f));
  sky->pblock->SetValue(sky_lightningColor, 0, AColor(1.0f, 0.0f, 0.0f));
  // Block to UI: after a direct SetValue, Invalidate makes the map redraw, so 1.0 red shows as
  // 255.
  map->Invalidate();
  IColorSwatch* shown = GetIColorSwatch(swatch);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetColor(), RGB(255, 0, 0));
  ReleaseIColorSwatch(shown);
  // The remaining controls of the rollout must exist; any missing id is reported.
  for (int id : {8214, 8216, 8219, 8221, 8223, 8225, 8227, 8230, 8232, 8235, 8237, 8239, 8241, 8243})
    EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  sky->EndEditParams(ip(), 0, nullptr);
  EXPECT_EQ(SkyDesc.GetParamMap(kSkyParamsId), nullptr);
  // Closing the rollout drops the map, and every control interface it acquired must have been
  // released.
  EXPECT_EQ(tc::LiveControlInterfaces(), 0);
}

TEST_F(SkyHelperTest, ACloneHasItsOwnBlockWithTheSameValues) {
  OWSkyObject sky;
  sky.pblock->SetValue(sky_hazeAmount, 0, 0.25f);
  RemapDir remap;
  auto* copy = static_cast<OWSkyObject*>(sky.Clone(remap));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->pblock, nullptr);
  // The clone gets its own block, owned by the copy, with values copied rather than shared.
  EXPECT_NE(copy->pblock, sky.pblock);
  EXPECT_EQ(copy->pblock->GetOwner(), copy);
  EXPECT_EQ(copy->pblock->GetFloat(sky_hazeAmount), 0.25f);
  // Clone allocates the copy, so it is released here through DeleteThis.
  copy->DeleteThis();
}

// A frame under the helper's extremes: the sun 30 degrees below the horizon, haze
// at 100,000 km, everything else at its limit; every pixel stays a number.
TEST_F(SkyHelperTest, AJobAtTheHelpersExtremesRendersFinitePixels) {
  auto* sky = static_cast<OWSkyObject*>(SkyDesc.Create(FALSE));
  IParamBlock2* pb = sky->pblock;
  pb->SetValue(sky_sunElevation, 0, -30.0f);
  pb->SetValue(sky_hazeDistance, 0, 1.0e8f);
  pb->SetValue(sky_hazeAmount, 0, 1.0f);
  pb->SetValue(sky_sunIntensity, 0, 20.0f);
  pb->SetValue(sky_sunWarmth, 0, -1.0f);
  pb->SetValue(sky_exposure, 0, 64.0f);
  pb->SetValue(sky_cloudDensity, 0, 10.0f);
  pb->SetValue(sky_skyLight, 0, 8.0f);
  ip()->CreateObjectNode(sky);
  GatheredScene scene;
  // Walks the scene from the root; skyHelperRead confirms that the helper node was found and read.
  GatherScene(ip()->GetRootNode(), 0, true, &scene);
  ASSERT_TRUE(scene.skyHelperRead);

  RenderJob job;
  job.settings = scene.settings;
  job.settings.gridMillions = 1;  // a small grid keeps the frame quick
  job.settings.gi = 0;
  job.sunDir = scene.sunDir;
  job.background = scene.background;
  job.width = 24;
  job.height = 12;
  const float h = 0.70710678f;  // looking up at 45 degrees along +y
  // h is sqrt(1/2), so the two direction vectors are unit vectors at 45 degrees; the camera sits
  // at z = 100, below the deck.
  job.camera = {0, 0, 100, 1, 0, 0, 0, -h, h, 0, -h, -h};
  job.prevCamera = job.camera;
  CloudVolume volume;
  CloudDeck deck;
  // Deck spans 6000 by 6000 horizontally between heights 900 and 1600; the centre z 1250 is the
  // midpoint of that range.
  deck.boxMin = {-3000, -3000, 900};
  deck.boxMax = {3000, 3000, 1600};
  deck.boxCentre = {0, 0, 1250};
  deck.params.extentX = deck.params.extentY = 3000;
  volume.decks.push_back(deck);
  job.volumes.push_back(volume);

  RenderResult result;
  std::string error;
  ASSERT_TRUE(owcpu::RenderFrameCpu(job, 1, &result, nullptr, nullptr, &error, 2)) << error;
  float alpha = 0.0f;
  // Pixels are stored as four floats, so every fourth value from index 3 is alpha; any non-zero
  // alpha means the deck was hit.
  for (size_t i = 3; i < result.image.size(); i += 4) alpha = std::max(alpha, result.image[i]);
  EXPECT_GT(alpha, 0.0f) << "the deck is in view";
  Bitmap bitmap(job.width, job.height);
  // Finishing applies the helper's extreme exposure and haze settings to the image.
  WriteFinalImage(&bitmap, job, result, job.settings, false);
  for (int y = 0; y < job.height; ++y)
    for (int x = 0; x < job.width; ++x) {
      // Each finished pixel is checked for finite values; the first failure stops the test and
      // reports its coordinates.
      const BMM_Color_fl c = tc::ReadPixel(bitmap, x, y);
      ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a))
          << x << ", " << y;
    }
}

}  // namespace
