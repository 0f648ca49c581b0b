// Scene lights as MeshLight records, and a physical camera's exposure and lens.
#include "renderer/lights/physical_camera.h"
#include "renderer/lights/scene_lights.h"

#include "common/developer_folder_test_control.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/lights_cameras_test_control.h"
#include "tests/renderer/mesh/mesh_fixtures.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace tc = whtest::tc;
using tc::ParamSpec;
using tc::PhotometricSetup;

// Single-precision pi. The standard-light cases expect intensity times kPi per channel: the
// default omni expects kPi, and the spot of intensity 2 and colour (1, 0.5, 0.25) expects (2π, π,
// 0.5π).
constexpr float kPi = 3.14159265f;
// Degrees to radians, used for the half angles of spot cones and emitter spreads, whose cosines
// the records carry.
constexpr float kDeg = kPi / 180.0f;

class SceneLightsTest : public whtest::MeshSceneTest {};

// Shorthand for the host's core interface, through which every node in these tests is created.
Interface* ip() { return GetCOREInterface(); }

// Wraps a light object in a new scene node and sets its transform at time 0. The node stays in the
// scene, so a later CollectRenderNodes on the root finds it, in creation order.
INode* LightNode(LightObject* light, const Matrix3& tm = Matrix3(), const MCHAR* name = L"light") {
  INode* node = ip()->CreateObjectNode(light, name);
  node->SetNodeTM(0, tm);
  return node;
}

// Fills a three-float array, used for the record's position, direction, colour and axes.
void Set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Compares every record field. Floats may differ by 1e-4 times the expected magnitude, but never
// by less than 1e-4. For example, an expected 1e4 times candela, about 1413.7, allows a difference
// of about 0.14. The integer flags and the shape must match exactly. Each failure names the field
// and its index.
void ExpectLightNear(const owgpu::MeshLight& a, const owgpu::MeshLight& e) {
  const auto near = [](const char* field, const float* x, const float* y, int n) {
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], y[i], 1e-4f * std::max(1.0f, std::abs(y[i]))) << field << "[" << i << "]";
  };
  near("position", a.position, e.position, 3);
  near("direction", a.direction, e.direction, 3);
  near("color", a.color, e.color, 3);
  near("cosHotspot", &a.cosHotspot, &e.cosHotspot, 1);
  near("cosFalloff", &a.cosFalloff, &e.cosFalloff, 1);
  near("range", &a.range, &e.range, 1);
  near("decayRadius", &a.decayRadius, &e.decayRadius, 1);
  near("axisU", a.axisU, e.axisU, 3);
  near("axisV", a.axisV, e.axisV, 3);
  near("cosSpread", &a.cosSpread, &e.cosSpread, 1);
  EXPECT_EQ(a.decay, e.decay);
  EXPECT_EQ(a.castShadows, e.castShadows);
  EXPECT_EQ(a.shape, e.shape);
  EXPECT_EQ(a.oneSided, e.oneSided);
  EXPECT_EQ(a.visibleToCamera, e.visibleToCamera);
  EXPECT_EQ(a.specular, e.specular);
}

// The record a light below the origin pointing down gets by default: photometric
// decay, the given colour.
owgpu::MeshLight Expected(float r, float g, float b, int decay = 2) {
  // A default-constructed record, so every field the caller leaves alone keeps the record's own
  // default: position, axes, range, spread and visibility.
  owgpu::MeshLight e;
  // The node with the identity transform points down its -z. The negative zeros compare equal to
  // zero under EXPECT_NEAR anyway.
  Set3(e.direction, -0.0f, -0.0f, -1.0f);
  Set3(e.color, r, g, b);
  e.decay = decay;
  // Shadows are off unless a case turns them on, as the shadow case does.
  e.castShadows = 0;
  return e;
}

// A 2 x 1 rectangle centred on the origin, in object space.
PhotometricSetup Rectangle2x1(int points = 4) {
  // Default photometric setup with only the emitter type and the four corners set. The corners run
  // in order around the rectangle, 2 units wide in x and 1 unit high in y.
  PhotometricSetup setup;
  setup.emitterType = 536;
  setup.shapePoints = {Point3(-1.0f, -0.5f, 0.0f), Point3(1.0f, -0.5f, 0.0f), Point3(1.0f, 0.5f, 0.0f),
                      Point3(-1.0f, 0.5f, 0.0f)};
  // Keeps the first `points` corners. The "too few points" case passes 3 and expects a plain point
  // record.
  setup.shapePoints.resize(static_cast<size_t>(points));
  return setup;
}

// A photometric setup with an emitter type, a radius and shape points. The type numbers are passed
// through as given, and 999 appears as a type with no shape of its own.
PhotometricSetup Emitter(int type, float radius = 0.0f, std::vector<Point3> points = {}) {
  PhotometricSetup setup;
  setup.emitterType = type;
  setup.radius = radius;
  setup.shapePoints = std::move(points);
  return setup;
}

// Builds a light whose photometric part is separate from its owner. The owner carries the given
// ParamSpecs, such as "spread" or "visibleToCamera", which the conversion reads from the owner.
GenLight* PartLight(const PhotometricSetup& setup, std::vector<ParamSpec> owner) {
  return tc::CreatePartPhotometricLight(L"Fancy Light", setup, owner);
}

// Appends one camera-visibility custom attribute. Calling it twice stacks two attributes. The
// silent case passes answers false and expects the record's visibleToCamera to stay 0 despite
// visible being true.
void AttachVisibility(Animatable* part, bool visible, bool answers = true) {
  part->AllocCustAttribContainer();
  part->GetCustAttribContainer()->AppendCustAttrib(tc::CreateCameraVisibilityAttrib(visible, answers));
}

TEST_F(SceneLightsTest, LightsBecomeRecordsAsTheirKindAndUnitsSay) {
  // 1500 × 3e-5 × kPi ≈ 0.14137 is the per-channel colour a default photometric light expects. The
  // debug list test prints the same 0.14137.
  const float candela = 1500.0f * 3e-5f * kPi;
  const struct {
    const char* what;
    double unitScale;  // metres per system unit
    // With unitMode 1 the loop passes unitScale as sigma; with any other mode it passes 1.
    int unitMode;
    // Builds one case's scene. The expected records are listed in the order their lights are
    // created.
    std::function<void()> make;
    std::vector<owgpu::MeshLight> expected;
  } cases[] = {
      {"1500 cd in centimetres, unitMode 1", 0.01, 1,
       [] { LightNode(tc::CreatePhotometricLight(PhotometricSetup{})); },
       {Expected(candela, candela, candela)}},
      {"1500 cd in centimetres, unitMode 0", 0.01, 0,
       [] { LightNode(tc::CreatePhotometricLight(PhotometricSetup{})); },
       {Expected(candela * 1e4f, candela * 1e4f, candela * 1e4f)}},
      {"a photometric class name without the interface takes the multiplier", 1.0, 1,
       [] {
         // Only the class name marks this standard light as photometric. Its record has decay 2
         // even though DECAY_INV is set, and its colour is 1000 × 3e-5 × kPi ≈ 0.0942 per channel.
         GenLight* light = tc::CreateStandardLight(OMNI_LGT, L"Target Light");
         light->SetIntensity(0, 1000.0f);
         light->SetDecayType(DECAY_INV);
         LightNode(light);
       },
       {Expected(1000.0f * 3e-5f * kPi, 1000.0f * 3e-5f * kPi, 1000.0f * 3e-5f * kPi)}},
      {"lights of the sky, off, directional, ambient or broken are skipped", 1.0, 1,
       [] {
         // Three lights are skipped by name: "Sun", "SkyLight" and "My SUNLIGHT", the last in
         // capitals.
         LightNode(tc::CreateStandardLight(OMNI_LGT, L"Sun"));
         LightNode(tc::CreateStandardLight(OMNI_LGT, L"SkyLight"));
         LightNode(tc::CreatePhotometricLight(PhotometricSetup{}, L"My SUNLIGHT"));
         // Per the case label, the next four are an off light, a directional light, an ambient
         // light and a broken light. The tri-object node is no light at all, so the expected list
         // is empty.
         LightNode(tc::CreateLight(OMNI_LGT, false));
         LightNode(tc::CreateLight(DIRECT_LGT, true));
         LightNode(tc::CreateLight(AMBIENT_LGT, true));
         LightNode(tc::CreateLight(OMNI_LGT, true, false));
         ip()->CreateObjectNode(CreateNewTriObject(), L"not a light");
       },
       {}},
      {"a spot of 40 and 60 degrees and an omni light", 1.0, 1,
       [] {
         GenLight* spot = tc::CreateStandardLight(SPOT_LGT, L"Target Spot");
         // Hotspot 40 and falloff 60 are full cone angles. The record keeps the cosines of the
         // half angles: cos 20° ≈ 0.9397 and cos 30° ≈ 0.8660.
         spot->SetHotspot(0, 40.0f);
         spot->SetFallsize(0, 60.0f);
         spot->SetRGBColor(0, Point3(1.0f, 0.5f, 0.25f));
         spot->SetIntensity(0, 2.0f);
         LightNode(spot);
         LightNode(tc::CreateStandardLight(OMNI_LGT));
       },
       {[&] {
          // The colour (1, 0.5, 0.25) times intensity 2 times kPi gives (2π, π, 0.5π). Decay is 0
          // because no decay type is set.
          owgpu::MeshLight e = Expected(2 * kPi, kPi, 0.5f * kPi, 0);
          e.cosHotspot = std::cos(20.0f * kDeg);
          e.cosFalloff = std::cos(30.0f * kDeg);
          return e;
        }(),
        Expected(kPi, kPi, kPi, 0)}},
      {"inverse-square decay of 40 cm with unitMode 1", 0.01, 1,
       [] {
         GenLight* light = tc::CreateStandardLight(OMNI_LGT);
         light->SetDecayType(DECAY_INVSQ);
         light->SetDecayRadius(0, 40.0f);
         LightNode(light);
       },
       {[] {
          // A decay radius of 40 units at 0.01 m per unit is 0.4 m. Inverse-square decay is
          // recorded as 2.
          owgpu::MeshLight e = Expected(kPi, kPi, kPi, 2);
          e.decayRadius = 0.4f;
          return e;
        }()}},
      {"inverse decay with a tiny radius, far attenuation, shadows and no specular", 0.01, 1,
       [] {
         GenLight* light = tc::CreateStandardLight(OMNI_LGT);
         light->SetDecayType(DECAY_INV);
         // 0.01 cm is 0.0001 m, but the record expects 0.001, so a radius this small comes out
         // raised to 0.001 m.
         light->SetDecayRadius(0, 0.01f);
         light->SetUseAtten(TRUE);
         // The far attenuation end of 500 cm becomes a range of 5 m.
         light->SetAtten(0, ATTEN_END, 500.0f);
         light->SetShadow(TRUE);
         light->SetAffectSpecular(FALSE);
         LightNode(light);
       },
       {[] {
          // Inverse decay is recorded as 1. The shadow flag gives castShadows 1, and the specular
          // switch gives specular 0.
          owgpu::MeshLight e = Expected(kPi, kPi, kPi, 1);
          e.decayRadius = 0.001f;
          e.range = 5.0f;
          e.castShadows = 1;
          e.specular = 0;
          return e;
        }()}},
      {"a 2 x 1 m rectangle with a spread of 90, placed and turned", 1.0, 1,
       [] {
         // Turned a quarter about z, then moved to (5, 6, 7).
         const Matrix3 tm(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(5, 6, 7));
         // The rotation takes object x to world +y and object y to world -x, and the light sits at
         // (5, 6, 7) in metres.
         LightNode(PartLight(Rectangle2x1(), {{0, L"spread", TYPE_FLOAT, AColor(90.0f, 0, 0)}}), tm);
       },
       {[&] {
          owgpu::MeshLight e = Expected(candela, candela, candela);
          Set3(e.position, 5, 6, 7);
          // The axes carry the rectangle's half extents in metres. The half-width 1 along object x
          // turns to (0, 1, 0), and the half-height 0.5 along object y turns to (-0.5, 0, 0).
          Set3(e.axisU, 0, 1, 0);
          Set3(e.axisV, -0.5f, 0, 0);
          e.shape = owgpu::kLightRectangle;
          e.oneSided = 1;
          // A spread of 90 is stored as the cosine of its half angle, cos 45° ≈ 0.7071. A
          // rectangle is one-sided.
          e.cosSpread = std::cos(45.0f * kDeg);
          return e;
        }()}},
      {"emitters with too few points stay points; no owner, no spread", 1.0, 1,
       [] {
         // Three corners are too few for a rectangle. A single point and the type 999 also give
         // plain point records. None of the three has an owner, so none gets a spread.
         LightNode(tc::CreatePhotometricLight(Rectangle2x1(3)));
         LightNode(tc::CreatePhotometricLight(Emitter(534, 0, {Point3(0, 0, 0)})));
         LightNode(tc::CreatePhotometricLight(Emitter(999)));
       },
       {Expected(candela, candela, candela), Expected(candela, candela, candela),
        Expected(candela, candela, candela)}},
      {"disc, sphere and cylinder emitters in centimetres", 0.01, 1,
       [] {
         // The radius of 50 cm gives 0.5 m along both axes. A spread of 0.5 is expected as
         // cos(0.5°), so per the comment at the expected record it is raised to 1 degree before
         // being halved.
         LightNode(PartLight(Emitter(538, 50.0f), {{0, L"spread", TYPE_FLOAT, AColor(0.5f, 0, 0)}}));
         // The sphere's spread of 60 does not appear in its record: cosSpread and oneSided keep
         // their defaults.
         LightNode(PartLight(Emitter(541, 50.0f), {{0, L"spread", TYPE_FLOAT, AColor(60.0f, 0, 0)}}));
         // The cylinder runs from (0, 0, 0) to (0, 0, 200) cm. Its record centres at (0, 0, 1) m,
         // and axisU is the half-length of 1 m along z.
         LightNode(tc::CreatePhotometricLight(Emitter(543, 0, {Point3(0, 0, 0), Point3(0, 0, 200)})));
       },
       {[&] {
          owgpu::MeshLight e = Expected(candela, candela, candela);
          Set3(e.axisU, 0.5f, 0, 0);
          Set3(e.axisV, 0, 0.5f, 0);
          e.shape = owgpu::kLightDisc;
          e.oneSided = 1;
          e.cosSpread = std::cos(0.5f * kDeg);  // at least 1 degree
          return e;
        }(),
        [&] {
          owgpu::MeshLight e = Expected(candela, candela, candela);
          Set3(e.axisU, 0.5f, 0, 0);
          Set3(e.axisV, 0, 0.5f, 0);
          e.shape = owgpu::kLightSphere;
          return e;
        }(),
        [&] {
          owgpu::MeshLight e = Expected(candela, candela, candela);
          Set3(e.position, 0, 0, 1);
          Set3(e.axisU, 0, 0, 1);
          e.shape = owgpu::kLightCylinder;
          return e;
        }()}},
      {"visibility from the part's attribute, then the owner's parameter", 1.0, 1,
       [] {
         // Attribute only, visible. Expected record 0 has visibleToCamera 1.
         GenLight* attribOnly = PartLight(Emitter(0), {});
         AttachVisibility(tc::PhotometricPart(attribOnly), true);
         LightNode(attribOnly);
         // The owner's false parameter wins over the part's true attribute, so record 1 stays 0.
         GenLight* ownerWins = PartLight(Emitter(0), {{0, L"visibleToCamera", TYPE_BOOL, AColor(0, 0, 0)}});
         AttachVisibility(tc::PhotometricPart(ownerWins), true);
         LightNode(ownerWins);
         // The owner's int 2 counts as visible, under a name spelled with a capital V, and beats
         // the part's false attribute. Record 2 gets 1.
         GenLight* ownerOn = PartLight(Emitter(0), {{0, L"VisibleToCamera", TYPE_INT, AColor(2, 0, 0)}});
         AttachVisibility(tc::PhotometricPart(ownerOn), false);
         LightNode(ownerOn);
         // A false and then a true attribute on the light itself give record 3 visibility 1.
         GenLight* ownPart = tc::CreatePhotometricLight(Emitter(0));
         AttachVisibility(ownPart, false);
         AttachVisibility(ownPart, true);
         LightNode(ownPart);
         GenLight* silent = tc::CreatePhotometricLight(Emitter(0));
         // A true attribute that does not answer leaves record 4 at 0.
         AttachVisibility(silent, true, false);
         LightNode(silent);
       },
       [&] {
         // All five records start from the default photometric record, and only indices 0, 2 and 3
         // are set visible.
         std::vector<owgpu::MeshLight> lights(5, Expected(candela, candela, candela));
         lights[0].visibleToCamera = 1;
         lights[2].visibleToCamera = 1;
         lights[3].visibleToCamera = 1;
         return lights;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the host scene and state, so each case converts only the nodes it makes itself.
    tc::ResetAll();
    tc::SetSystemUnitScaleMeters(c.unitScale);
    c.make();
    std::vector<INode*> meshes, lights;
    // Splits the root's subtree at time 0 into mesh nodes and light nodes. Only the lights are
    // converted here.
    CollectRenderNodes(ip()->GetRootNode(), 0, 1, meshes, lights);
    // The two centimetre cases differ only in unitMode, and so in this sigma (0.01 against 1).
    // Their expected colours differ by a factor of 1e4.
    const float sigma = c.unitMode == 1 ? static_cast<float>(c.unitScale) : 1.0f;
    owgpu::MeshScene scene;
    AddSceneLights(lights, 0, sigma, whtest::MeshSettings(c.unitMode), scene);
    // ASSERT ends this case if the counts differ, so the loop below never indexes past the
    // records.
    ASSERT_EQ(scene.lights.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectLightNear(scene.lights[i], c.expected[i]);
    }
  }
}

TEST_F(SceneLightsTest, PositionAndDirectionComeFromTheTransformInMetres) {
  // At 0.01 m per unit, the node's translation (100, 200, 300) must come out as (1, 2, 3) m.
  tc::SetSystemUnitScaleMeters(0.01);
  // Tilted a quarter about x: the light's -z becomes +y.
  LightNode(tc::CreateStandardLight(OMNI_LGT), Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -2, 0),
                                                       Point3(100, 200, 300)));
  whtest::GridNode(1, 1);
  owgpu::MeshScene scene;
  whtest::Extract(scene, 1, 0, whtest::MeshSettings(1));
  // Only the light becomes a light record; the grid node adds none.
  ASSERT_EQ(scene.lights.size(), 1u);
  EXPECT_NEAR(scene.lights[0].position[0], 1.0f, 1e-6f);
  EXPECT_NEAR(scene.lights[0].position[1], 2.0f, 1e-6f);
  EXPECT_NEAR(scene.lights[0].position[2], 3.0f, 1e-6f);
  // The node's -z is (0, 2, 0) because of the scale in the third row. An exact 1 in y shows the
  // direction is normalised.
  EXPECT_EQ(scene.lights[0].direction[1], 1.0f);
}

TEST_F(SceneLightsTest, AtMost64LightsAreAdded) {
  // Seventy lights, placed at x = 0 to 69.
  for (int i = 0; i < 70; ++i) LightNode(tc::CreateStandardLight(OMNI_LGT), TransMatrix(Point3(i, 0, 0)));
  owgpu::MeshScene scene;
  whtest::Extract(scene);
  ASSERT_EQ(scene.lights.size(), owgpu::kMaxMeshLights);
  // The last kept record sits at x = 63. Lights are kept in the order they are collected, and the
  // ones past kMaxMeshLights are dropped.
  EXPECT_EQ(scene.lights.back().position[0], 63.0f);
}

TEST_F(SceneLightsTest, TheDebugListHasALinePerLightWhenAskedFor) {
  namespace fs = std::filesystem;
  // The folder name carries the process id, so concurrent runs do not share it. It is wiped before
  // use and again at the end.
  const fs::path dir = fs::temp_directory_path() / ("wh_lights_debug_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The debug list is written into the developer folder.
  wh::testcontrol::SetDeveloperFolder(dir.string());
  GenLight* spot = tc::CreateStandardLight(SPOT_LGT, L"Free Spot");
  spot->SetIntensity(0, 0.5f);
  LightNode(spot, TransMatrix(Point3(1, 2, 3)));
  LightNode(tc::CreatePhotometricLight(Rectangle2x1(), L"Photometric Ünit"));
  owgpu::MeshScene scene;
  std::vector<INode*> meshes, lights;
  CollectRenderNodes(ip()->GetRootNode(), 0, 1, meshes, lights);
  // Without OW_DEBUG_LIGHTS set, no list file is written.
  AddSceneLights(lights, 0, 1.0f, whtest::MeshSettings(), scene);
  EXPECT_FALSE(fs::exists(dir / "lights_debug.txt"));

  ::setenv("OW_DEBUG_LIGHTS", "1", 1);
  // The same lights are added again, this time with the variable set. Only the file is checked,
  // not the scene's record count.
  AddSceneLights(lights, 0, 1.0f, whtest::MeshSettings(), scene);
  ::unsetenv("OW_DEBUG_LIGHTS");
  std::ifstream in(dir / "lights_debug.txt");
  std::stringstream text;
  text << in.rdbuf();
  // Each line gives the lowercased name, "free spot" for "Free Spot", then the intensity. The
  // spot's colour is 0.5 × kPi ≈ 1.57080 at (1, 2, 3), and the photometric colour is the 0.14137
  // derived for candela above.
  EXPECT_EQ(text.str(),
            "light free spot intens 0.5000 col 1.57080 1.57080 1.57080 pos 1.00 2.00 3.00 shape 0 decay 0 R 1.000 "
            "photo 0 type 1 on 1\n"
            "light photometric \xC3\x9Cnit intens 1.0000 col 0.14137 0.14137 0.14137 pos 0.00 0.00 0.00 shape 1 "
            "decay 2 R 1.000 photo 1 type 0 on 1\n");
  // Resets the developer folder, so later tests write nothing into the removed directory.
  wh::testcontrol::SetDeveloperFolder("");
  fs::remove_all(dir);
}

// The physical camera's parameters as the host's camera names them.
std::vector<ParamSpec> PhysicalCamera(float gainType, float ev, float fNumber, float shutter, float iso) {
  // The ISO entry uses 1 in its first field where the others use 0.
  return {{0, L"exposure_gain_type", TYPE_INT, AColor(gainType, 0, 0)},
          {0, L"exposure_value", TYPE_FLOAT, AColor(ev, 0, 0)},
          {0, L"f_number", TYPE_FLOAT, AColor(fNumber, 0, 0)},
          {0, L"shutter_length_seconds", TYPE_FLOAT, AColor(shutter, 0, 0)},
          {1, L"iso", TYPE_FLOAT, AColor(iso, 0, 0)}};
}

void SetExposureControl(const MCHAR* className, std::vector<ParamSpec> params, bool active = true) {
  // Creates an exposure control of the given class and parameters, sets it active or inactive at
  // time 0, and installs it as the scene's tone operator.
  auto* tone = static_cast<ToneOperatorInterface*>(ip()->GetInterface(TONE_OPERATOR_INTERFACE));
  ToneOperator* control = tc::CreateExposureControl(className, params);
  control->SetActive(active ? TRUE : FALSE, 0);
  tone->SetToneOperator(control);
}

TEST_F(SceneLightsTest, ExposureComesFromThePhysicalCameraElseFromItsControl) {
  // globalEV 11 is the value every fallback case reports.
  const std::vector<ParamSpec> globalEv = {{0, L"globalEV", TYPE_FLOAT, AColor(11.0f, 0, 0)}};
  // With gain type 1 the camera's exposure_value is the EV (8). With gain type 0 the EV is
  // derived: f/8 at 1/125 s gives log2(8² × 125) = log2(8000) ≈ 12.97, and ISO 400 takes log2(400
  // / 100) = 2 stops off that. A zero shutter or a missing gain type falls back to the control's
  // 11. In the zero-shutter case the class name is given in other letter case and shortened.
  const struct {
    const char* what;
    std::function<void()> control;
    std::vector<ParamSpec> camera;  // none: no camera
    bool hasCamera;
    // A control with no EV, an inactive control, another control or no control gives false. In
    // each of these cases ev stays at its start value of 15, even beside a usable camera.
    bool ok;
    float ev;
  } cases[] = {
      {"gain type 1 and EV 8", [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv); },
       PhysicalCamera(1, 8, 8, 1.0f / 125.0f, 100), true, true, 8.0f},
      {"f/8, 1/125 s, ISO 100", [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv); },
       PhysicalCamera(0, 8, 8, 1.0f / 125.0f, 100), true, true, std::log2(64.0f * 125.0f)},
      {"ISO 400 takes two stops", [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv); },
       PhysicalCamera(0, 8, 8, 1.0f / 125.0f, 400), true, true, std::log2(64.0f * 125.0f) - 2.0f},
      {"a zero shutter falls back to the control", [&] { SetExposureControl(L"physical CAMERA exp", globalEv); },
       PhysicalCamera(0, 8, 8, 0.0f, 100), true, true, 11.0f},
      {"a camera without a gain type", [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv); },
       {{0, L"f_number", TYPE_FLOAT, AColor(2.0f, 0, 0)}}, true, true, 11.0f},
      {"no camera", [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv); }, {}, false, true,
       11.0f},
      {"a control without an EV", [] { SetExposureControl(L"Physical Camera Exposure Control", {}); }, {}, false,
       false, 15.0f},
      {"an inactive control",
       [&] { SetExposureControl(L"Physical Camera Exposure Control", globalEv, false); },
       PhysicalCamera(1, 8, 8, 1.0f / 125.0f, 100), true, false, 15.0f},
      {"another control", [&] { SetExposureControl(L"Logarithmic Exposure Control", globalEv); },
       PhysicalCamera(1, 8, 8, 1.0f / 125.0f, 100), true, false, 15.0f},
      {"no control", [] {}, PhysicalCamera(1, 8, 8, 1.0f / 125.0f, 100), true, false, 15.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tc::ResetAll();
    c.control();
    // The camera is built on its own, without a node, and deleted at the end of each iteration.
    CameraObject* camera = c.hasCamera ? tc::CreateCamera(L"Physical", CameraState{}, c.camera) : nullptr;
    // Preset to 15, so the failing cases can expect it untouched.
    float ev = 15.0f;
    EXPECT_EQ(GetSceneExposure(camera, 0, ev), c.ok);
    EXPECT_NEAR(ev, c.ev, 1e-4f);
    if (camera) camera->DeleteThis();
  }
  // With the core interface absent, GetSceneExposure fails even with no camera given.
  tc::SetCoreInterfacePresent(false);
  float ev = 15.0f;
  EXPECT_FALSE(GetSceneExposure(nullptr, 0, ev));
  tc::SetCoreInterfacePresent(true);
}

TEST_F(SceneLightsTest, TheLensGivesApertureInSceneUnitsFocusAndShutter) {
  // Aperture is the focal length over the f-number, halved, in scene units: 50 mm at f/2 is 0.05 /
  // 2 / 2 = 0.0125 m. An f-number below 0.5 counts as 0.5. Focus comes from focus_distance when
  // specify_focus is on and the distance is nonzero; otherwise it is the target distance passed
  // in, 7.
  const struct {
    const char* what;
    double unitScale;
    std::vector<ParamSpec> params;
    // ok is false when the first dof switch present is off and no motion blur is on. Here use_dof
    // 0 overrides dof_enabled 1.
    bool ok;
    float aperture, focus;
    // With motion blur on, blur is 1 and the shutter comes from shutter_length_frames. An input of
    // 3 gives 2.0 and -1 gives 0, and with no shutter it is 0.5.
    int blur;
    float shutter;
  } cases[] = {
      {"50 mm at f/2 in metres", 1.0,
       {{0, L"use_dof", TYPE_BOOL, AColor(1, 0, 0)},
        {0, L"f_number", TYPE_FLOAT, AColor(2, 0, 0)},
        {0, L"focal_length_mm", TYPE_FLOAT, AColor(50, 0, 0)}},
       true, 0.0125f, 7.0f, 0, 0.5f},
      {"the defaults in centimetres, focus of its own", 0.01,
       {{0, L"dof_enabled", TYPE_INT, AColor(1, 0, 0)},
        {0, L"specify_focus", TYPE_BOOL, AColor(1, 0, 0)},
        {0, L"focus_distance", TYPE_FLOAT, AColor(300, 0, 0)}},
       true, 0.25f, 300.0f, 0, 0.5f},
      {"a focus of 0 falls back on the target, a tiny f-number is 0.5", 1.0,
       {{0, L"use_dof", TYPE_BOOL, AColor(1, 0, 0)},
        {0, L"f_number", TYPE_FLOAT, AColor(0.1f, 0, 0)},
        {0, L"specify_focus", TYPE_BOOL, AColor(1, 0, 0)},
        {0, L"focus_distance", TYPE_FLOAT, AColor(0, 0, 0)}},
       true, 0.04f, 7.0f, 0, 0.5f},
      {"the first present switch decides", 1.0,
       {{0, L"use_dof", TYPE_BOOL, AColor(0, 0, 0)}, {0, L"dof_enabled", TYPE_BOOL, AColor(1, 0, 0)}}, false, 0, 0,
       0, 0.5f},
      {"motion blur over 3 frames", 1.0,
       {{0, L"motion_blur_enabled", TYPE_BOOL, AColor(1, 0, 0)},
        {0, L"shutter_length_frames", TYPE_FLOAT, AColor(3, 0, 0)}},
       true, 0, 0, 1, 2.0f},
      {"motion blur over a negative shutter", 1.0,
       {{0, L"mb_enabled", TYPE_INT, AColor(1, 0, 0)}, {0, L"shutter_length_frames", TYPE_FLOAT, AColor(-1, 0, 0)}},
       true, 0, 0, 1, 0.0f},
      {"motion blur without a shutter", 1.0, {{0, L"mb_enabled", TYPE_INT, AColor(1, 0, 0)}}, true, 0, 0, 1, 0.5f},
      {"nothing on", 1.0, {{0, L"f_number", TYPE_FLOAT, AColor(2, 0, 0)}}, false, 0, 0, 0, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tc::SetSystemUnitScaleMeters(c.unitScale);
    CameraObject* camera = tc::CreateCamera(L"Physical", CameraState{}, c.params);
    // The -1 presets show that every output is written, even when the call fails.
    float aperture = -1, focus = -1, shutter = -1;
    int blur = -1;
    EXPECT_EQ(GetCameraLens(camera, 0, 7.0f, aperture, focus, blur, shutter), c.ok);
    EXPECT_NEAR(aperture, c.aperture, 1e-6f);
    EXPECT_NEAR(focus, c.focus, 1e-6f);
    EXPECT_EQ(blur, c.blur);
    // Exact compare, since the expected shutters are the stored 0, 0.5 and 2.0 values.
    EXPECT_EQ(shutter, c.shutter);
    camera->DeleteThis();
  }
  float aperture = -1, focus = -1, shutter = -1;
  int blur = -1;
  // A null camera fails and resets the outputs to 0, 0 and 0, with a shutter of 0.5.
  EXPECT_FALSE(GetCameraLens(nullptr, 0, 7.0f, aperture, focus, blur, shutter));
  EXPECT_EQ(aperture, 0.0f);
  EXPECT_EQ(focus, 0.0f);
  EXPECT_EQ(blur, 0);
  EXPECT_EQ(shutter, 0.5f);
}

TEST_F(SceneLightsTest, CamerasTellTheirState) {
  CameraState state;
  state.fov = 1.2f;
  state.isOrtho = TRUE;
  state.tdist = 42.0f;
  CameraObject* camera = tc::CreateCamera(L"Physical", state, {});
  INode* node = ip()->CreateObjectNode(camera, L"camera");
  // The node evaluates at time 0 to an object of the camera superclass.
  ASSERT_EQ(node->EvalWorldState(0).obj->SuperClassID(), CAMERA_CLASS_ID);
  CameraState read;
  Interval valid = FOREVER;
  // The state is read back through EvalCameraState with a FOREVER interval.
  ASSERT_EQ(camera->EvalCameraState(0, valid, &read), REF_SUCCEED);
  EXPECT_EQ(read.fov, 1.2f);
  EXPECT_TRUE(read.isOrtho);
  EXPECT_EQ(read.tdist, 42.0f);
  // A false fourth argument builds a camera whose EvalCameraState returns REF_FAIL.
  CameraObject* broken = tc::CreateCamera(L"Physical", state, {}, false);
  EXPECT_EQ(broken->EvalCameraState(0, valid, &read), REF_FAIL);
  broken->DeleteThis();
}

}  // namespace
