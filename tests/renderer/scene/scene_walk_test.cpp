/*
 * Walks small scenes built with the fixture's helpers and checks the GatheredScene that comes
 * back. The tests cover which light sets the sun direction and whether it locks it, and how hidden
 * and unrenderable nodes are skipped yet still descended into. They also cover which nodes count
 * as meshes, what the first sky helper writes into the walk's own settings copy, and the
 * background. The fixture resets the host, the node caches and the global settings around each
 * test.
 */
#include "renderer/scene/scene_walk.h"

#include "engines/records/render_settings.h"
#include "platform/host/params/param_block.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "renderer/sky/sky_object.h"
#include "renderer/sky/sky_params.h"
#include "tests/renderer/scene/walk_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SceneWalkTest = WalkTest;

// Directions built through trigonometry are compared per component within 1e-6.
void ExpectDir(const std::array<float, 3>& got, const Point3& want) {
  EXPECT_NEAR(got[0], want.x, 1e-6f);
  EXPECT_NEAR(got[1], want.y, 1e-6f);
  EXPECT_NEAR(got[2], want.z, 1e-6f);
}

// The settings' sun: azimuth 35, elevation 40 by default.
Point3 SettingsSun(float azimuthDeg, float elevationDeg) {
  // Degrees to radians; azimuth turns from +y toward +x, so azimuth 90 and elevation 0 give (1, 0,
  // 0).
  const float a = azimuthDeg * 0.017453292519943295f, e = elevationDeg * 0.017453292519943295f;
  return Point3(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e));
}

// The sun-named light comes after an omni yet wins, with its axis (0, 3, 0) normalized, and the
// later light does not replace it.
TEST_F(SceneWalkTest, TheFirstSunNamedLightLocksTheSun) {
  AddLight(L"Omni", Point3(0, 0, 2));
  AddLight(L"Sun Positioner", Point3(0, 3, 0));
  AddLight(L"Target Direct", Point3(4, 0, 0));
  const GatheredScene scene = Walk();
  EXPECT_TRUE(scene.sunFound);
  EXPECT_TRUE(scene.sunLocked);
  ExpectDir(scene.sunDir, Point3(0, 1, 0));
}

// With useSceneSun off, the sun light is still found and locked, but the direction comes from the
// settings' default azimuth and elevation.
TEST_F(SceneWalkTest, SunRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<const wchar_t*, Point3>> lights;
    bool useSceneSun;
    bool found, locked;
    Point3 sun;
  };
  const Point3 settingsSun = SettingsSun(35.0f, 40.0f);
  const Case cases[] = {
      {"an omni alone gives its z axis", {{L"Omni", Point3(0, 0, -5)}}, true, true, false, Point3(0, 0, -1)},
      {"a later daylight overrides the first light",
       {{L"Omni", Point3(0, 0, 1)}, {L"DaylightAssembly", Point3(1, 0, 0)}}, true, true, true, Point3(1, 0, 0)},
      {"a later omni does not override the first", {{L"Omni", Point3(0, 2, 0)}, {L"Spot", Point3(1, 0, 0)}}, true,
       true, false, Point3(0, 1, 0)},
      {"class names compare in lower case", {{L"SUNLIGHT", Point3(0, 0, 3)}}, true, true, true, Point3(0, 0, 1)},
      {"a zero axis points up", {{L"Omni", Point3(0, 0, 0)}}, true, true, false, Point3(0, 0, 1)},
      {"no light: the settings' sun", {}, true, false, false, settingsSun},
      {"scene sun off: the settings' sun over a sun light", {{L"Sun", Point3(1, 0, 0)}}, false, true, true,
       settingsSun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture resets only once per test, so each case clears the scene itself.
    simhost::testcontrol::ResetScene();
    for (const auto& [name, z] : c.lights) AddLight(name, z);
    GlobalRenderSettings().useSceneSun = c.useSceneSun ? 1 : 0;
    const GatheredScene scene = Walk();
    EXPECT_EQ(scene.sunFound, c.found);
    EXPECT_EQ(scene.sunLocked, c.locked);
    ExpectDir(scene.sunDir, c.sun);
  }
}

// A final walk skips the hidden node and the unrenderable one but still descends into their
// children, so the mesh and the omni below both count.
TEST_F(SceneWalkTest, HiddenNodesStillWalkTheirChildren) {
  INode* hidden = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)));
  hidden->Hide(TRUE);
  INode* unrenderable = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), hidden);
  unrenderable->SetRenderable(FALSE);
  INode* mesh = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), unrenderable);
  AddLight(L"Omni", Point3(0, 1, 0), unrenderable);

  GatheredScene scene = Walk(true);
  EXPECT_EQ(scene.meshNodes, std::vector<INode*>{mesh});
  ExpectDir(scene.sunDir, Point3(0, 1, 0));
  // Outside final renders only the hidden flag counts.
  scene = Walk(false);
  // A non-final walk keeps the unrenderable box as a mesh.
  EXPECT_EQ(scene.meshNodes, (std::vector<INode*>{unrenderable, mesh}));
}

// Cloud objects, tornado objects and lights are not meshes; a comes before b even though a's
// children were added between them.
TEST_F(SceneWalkTest, MeshNodesAreGeometryInWalkOrder) {
  INode* a = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)));
  AddNode(NewCloudObject(), a);
  AddLight(L"Omni", Point3(0, 0, 1), a);
  INode* b = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)));
  AddNode(NewTornadoObject());
  const GatheredScene scene = Walk();
  EXPECT_EQ(scene.meshNodes, (std::vector<INode*>{a, b}));
}

// Only the first helper, the parent, is read. Its azimuth and elevation reach the walk's settings
// copy, the second helper's exposure of 7 never does, and useSceneSun is turned off there while
// the sun stays locked.
TEST_F(SceneWalkTest, OnlyTheFirstSkyHelperIsRead) {
  auto* first = new owsky::OWSkyObject();
  first->pblock->SetValue(owsky::sky_sunAzimuth, 0, 90.0f);
  first->pblock->SetValue(owsky::sky_sunElevation, 0, -20.0f);
  auto* second = new owsky::OWSkyObject();
  second->pblock->SetValue(owsky::sky_sunAzimuth, 0, 10.0f);
  second->pblock->SetValue(owsky::sky_exposure, 0, 7.0f);
  INode* parent = AddNode(first);
  AddNode(second, parent);
  AddLight(L"Sun", Point3(0, 0, 1));

  const GatheredScene scene = Walk();
  EXPECT_TRUE(scene.skyHelperRead);
  EXPECT_EQ(scene.settings.sunAzimuth, 90.0f);
  EXPECT_EQ(scene.settings.sunElevation, -20.0f) << "not clamped to the settings' range";
  EXPECT_EQ(scene.settings.exposure, 1.0f);
  EXPECT_EQ(scene.settings.useSceneSun, 0);
  EXPECT_TRUE(scene.sunLocked);
  // The helper's sun replaces the light.
  ExpectDir(scene.sunDir, SettingsSun(90.0f, -20.0f));
  EXPECT_EQ(GlobalRenderSettings().sunAzimuth, 35.0f) << "the process-wide settings stay";
}

// Calls GatherScene directly to get its return value, the time-0 background, which is also stored
// in the scene.
TEST_F(SceneWalkTest, ReturnsTheBackground) {
  GetCOREInterface()->SetBackGround(0, Point3(0.1f, 0.2f, 0.3f));
  GatheredScene scene;
  InitGatheredScene(&scene);
  const Point3 bg = GatherScene(GetCOREInterface()->GetRootNode(), 0, true, &scene);
  EXPECT_EQ(bg, Point3(0.1f, 0.2f, 0.3f));
  ExpectDir(scene.background, bg);
}

}  // namespace
