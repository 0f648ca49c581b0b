// Measuring and planning drivers: units, water, thinning, status texts, the
// target hash, object space, node lookups and the info line.
#include "plant_scene.h"

#include "growth/measure/sample_steps.h"
#include "plants/measure_steps.h"
#include "platform/host/core/units.h"

#include <cmath>
#include <new>
#include <vector>

using namespace plant_test;

namespace {

// The size check comes first because the sizes are unsigned: for s = L"ab" and tail = L"abc",
// s.size() - tail.size() would wrap around instead of going negative. An empty tail always
// matches.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Another plug-in's procedural object: converting it makes a new mesh object.
class QuadObject : public SimpleObject2 {
public:
  // The class id differs from StarvedObject's, so the two test objects never share an id.
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
  // Setting ivalid to FOREVER keeps the built mesh valid for every time. The host then reuses it
  // until a test empties ivalid.
  void BuildMesh(TimeValue) override {
    FillGrid(mesh, 2, 1.0f, 0.0f, 3);
    ivalid = FOREVER;
  }
};

// A target whose mesh cannot be made once `starved` is set: memory runs out.
class StarvedObject : public SimpleObject2 {
public:
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5679); }
  // Each time the mesh is rebuilt, the test can switch this object to failing without changing the
  // node or the target list.
  void BuildMesh(TimeValue) override {
    // The throw comes before FillGrid and before ivalid is set, so a starved build leaves the
    // object still needing a rebuild.
    if (starved) throw std::bad_alloc();
    FillGrid(mesh, 2, 1.0f, 0.0f, 3);
    ivalid = FOREVER;
  }
  // The test flips this flag between measurements, each time followed by ivalid.SetEmpty().
  // Without that, the mesh cached at FOREVER would be reused and BuildMesh would not run again.
  bool starved = false;
};

// The fixture adds nothing to PlantScene; it only groups these tests under one name.
class Drivers : public PlantScene {};

// Each case sets the units choice, whether the target is a city, and the system unit scale, then
// checks the units per metre and the status tail that result.
TEST_F(Drivers, UnitsFollowTheSettingAndTheCityTargets) {
  struct Case {
    int units;
    bool city;
    double metresPerUnit;
    float upm;
    const wchar_t* tail;
  };
  // A trace of the cases: with units 0 and a city, upm is 1. With units 0, no city and 0.01 m per
  // unit, upm is 1 / 0.01 = 100. Units 1 always gives 1. Units 2 takes the system scale even for a
  // city, giving 100. A system scale of 0 or NaN falls back to metres, giving 1.
  const Case cases[] = {
      {0, true, 0.01, 1.0f, L"OstluneCity: 1 unit = 1 m"},
      {0, false, 0.01, 100.0f, L"system units"},
      {1, false, 0.01, 1.0f, L"system units"},
      {2, true, 0.01, 100.0f, L"OstluneCity: 1 unit = 1 m"},
      {2, false, 0.0, 1.0f, L"system units"},  // no usable unit scale: metres
      {2, false, std::nan(""), 1.0f, L"system units"},
  };
  for (const Case& c : cases) {
    // The scene is reset for each case so that nodes from earlier cases cannot become extra
    // targets.
    tc::ResetScene();
    tc::SetSystemUnitScaleMeters(c.metresPerUnit);
    // The third argument is scaled by the expected upm, so the ground has the same size in metres
    // in every case. That keeps samples non-empty whichever scale applies.
    WildholdObj* obj = AddPlant({AddGround(c.city, 4, 2.0f * c.upm)});
    obj->pblock2->SetValue(pb_units, 0, c.units);
    obj->MeasureSurfaces(0);
    // An exact float comparison is acceptable here because 1 and 100 are exactly representable.
    EXPECT_EQ(obj->measuredUnitsPerMetre, c.upm) << c.units << " " << c.city;
    EXPECT_TRUE(EndsWith(obj->statusText, c.tail)) << std::string(obj->statusText.begin(), obj->statusText.end());
    EXPECT_FALSE(obj->samples.empty());
  }
}

TEST_F(Drivers, StatusTextOfAMeasuredCity) {
  // Ten cells of 2 units give 20 x 20 = 400 m2, split into 2 triangles per cell.
  WildholdObj* obj = AddPlant({AddGround(true, 10, 2.0f)});  // 400 m2, 200 triangles
  obj->pblock2->SetValue(pb_pointsPerSqMetre, 0, 100.0f);
  obj->pblock2->SetValue(pb_maxPoints, 0, 1000);
  obj->MeasureSurfaces(0);
  // The density is lowered to the point limit over the area before scattering.
  const std::wstring head = L"1 object(s), 0.0 M triangles\n0.00 M points (2.50/m2), ";
  EXPECT_EQ(obj->statusText.compare(0, head.size(), head), 0)
      << std::string(obj->statusText.begin(), obj->statusText.end());
  EXPECT_TRUE(EndsWith(obj->statusText, L" s\nOstluneCity: 1 unit = 1 m"));
  EXPECT_NEAR(obj->measuredDensity, static_cast<float>(obj->samples.size()) / 400.0f, 1e-4f);
  EXPECT_EQ(obj->fields.size(), obj->samples.size());
  EXPECT_EQ(obj->targetTriangles.materialIds, std::vector<uint32_t>(200, 1u));
  // Every triangle carries material id 1, and SurfaceClassOf(1) is 3 in the table further down, so
  // every sample is class 3.
  EXPECT_EQ(obj->sampleClasses, std::vector<uint8_t>(obj->samples.size(), 3));
  // After a successful measurement, both the dirty flag and the in-progress flag are back to 0 and
  // a target hash is stored.
  EXPECT_EQ(obj->measureDirty, 0);
  EXPECT_EQ(obj->measuring, 0);
  EXPECT_NE(obj->targetHash, 0u);
}

TEST_F(Drivers, StatusTextsWhenNothingCanBeMeasured) {
  WildholdObj* obj = AddPlant({});
  obj->MeasureSurfaces(0);
  EXPECT_EQ(obj->statusText, L"Add a OstluneCity (or any mesh) to the list.");

  // A new TriObject has no faces. This separates "no targets" from "targets without faces".
  INode* empty = ip()->CreateObjectNode(CreateNewTriObject(), L"Empty");
  obj->pblock2->Append(pb_targets, 1, &empty);
  obj->MeasureSurfaces(0);
  EXPECT_EQ(obj->statusText, L"Nothing to measure: the objects have no faces.");
  EXPECT_TRUE(obj->samples.empty());
  // The measure counter stays at 0, showing that neither message came from an actual measurement.
  EXPECT_EQ(DriverCounts().measures, 0);
}

TEST_F(Drivers, StatusSaysWhyATargetListGaveNothingToMeasure) {
  struct Case {
    const char* what;
    double metresPerUnit;
    float cell;
    MtlID matId;
    float nodeScale;
    const wchar_t* status;
  };
  // Case one: a cell of 2 units at 0.01 m per unit is 0.02 m, so each triangle is 0.02 * 0.02 / 2
  // = 0.0002 m2, which is 2 cm2. Case two uses id 40, the water id from the water test below. Case
  // three scales the 10 x 10 grid by 3e38, which drives all 200 faces' positions out of float
  // range.
  const Case cases[] = {
      {"faces of 2 cm^2 at 100 units per metre", 0.01, 2.0f, 0, 1.0f,
       L"Nothing to measure: every face is smaller than 0.01 m2 (100 units = 1 m)."},
      {"all water", 1.0, 2.0f, 40, 1.0f, L"Nothing to measure: every sample lies on water."},
      {"world positions beyond float range", 1.0, 2.0f, 0, 3e38f,
       L"Nothing to measure: 200 face(s) lie where world positions are not finite numbers."},
  };
  for (const Case& c : cases) {
    tc::ResetScene();
    tc::SetSystemUnitScaleMeters(c.metresPerUnit);
    INode* ground = AddGround(true, 10, c.cell, c.matId);
    ground->SetNodeTM(0, ScaleMatrix(Point3(c.nodeScale, c.nodeScale, c.nodeScale)));
    WildholdObj* obj = AddPlant({ground});
    // Units 2 makes the system scale apply even to the city ground, which is what case one relies
    // on.
    obj->pblock2->SetValue(pb_units, 0, 2);  // the system units, also for a city
    obj->MeasureSurfaces(0);
    EXPECT_EQ(obj->statusText, c.status) << c.what;
    EXPECT_TRUE(obj->samples.empty()) << c.what;
  }
}

TEST_F(Drivers, RunningOutOfMemoryWhileMeasuringIsTheStatus) {
  auto* starved = new StarvedObject();
  WildholdObj* obj = AddPlant({ip()->CreateObjectNode(starved, L"Starved"), AddGround(true)});
  // The first measurement succeeds, so there are samples to lose when memory runs out.
  obj->MeasureSurfaces(0);
  ASSERT_FALSE(obj->samples.empty());
  starved->starved = true;
  starved->ivalid.SetEmpty();
  // The bad_alloc leaves MeasureSurfaces, yet the checks that follow show that the status, the
  // out-of-memory mark, the cleared samples and the reset measuring flag are all in place by then.
  EXPECT_THROW(obj->MeasureSurfaces(0), std::bad_alloc);
  EXPECT_EQ(obj->statusText, L"Measuring failed: out of memory.");
  EXPECT_TRUE(obj->measureFailure.outOfMemory) << "marked, for the job to say what to lower";
  EXPECT_TRUE(obj->samples.empty());
  // If measuring stayed at 1 after the throw, the object would be stuck mid-measurement.
  EXPECT_EQ(obj->measuring, 0);
  // Measured again with the memory back, the mark goes.
  starved->starved = false;
  starved->ivalid.SetEmpty();
  obj->MeasureSurfaces(0);
  EXPECT_FALSE(obj->samples.empty());
  EXPECT_FALSE(obj->measureFailure.outOfMemory);
}

TEST_F(Drivers, AVastTargetIsSampledWithinThePointLimit) {
  // A node scaled by 1e13: edges of 2e13 units, whose cross product a float cannot hold.
  INode* ground = AddGround(true, 2, 2.0f);
  // Two cells of 2 units scaled by 1e13 make a square 4e13 units on a side.
  ground->SetNodeTM(0, ScaleMatrix(Point3(1e13f, 1e13f, 1e13f)));
  WildholdObj* obj = AddPlant({ground});
  obj->pblock2->SetValue(pb_maxPoints, 0, 1000);
  obj->MeasureSurfaces(0);
  ASSERT_FALSE(obj->samples.empty()) << std::string(obj->statusText.begin(), obj->statusText.end());
  EXPECT_LE(obj->samples.size(), 1000u);
  // The weights are summed in double because their total, about 1.6e27, is checked to within 1e22.
  double weight = 0.0;
  for (const wh::Sample& sample : obj->samples) weight += sample.weight;
  EXPECT_NEAR(weight, 16e26, 1e22);  // the whole area, (4e13)^2
  EXPECT_GT(obj->measuredDensity, 0.0f);
}

TEST_F(Drivers, GpuFailureReachesTheStatusAndLeavesNoSamples) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  // With no device, GPU measurement cannot run. Time mode 1 makes EvalWorldState measure and plan,
  // as it does in the later tests.
  cpu::testcontrol::SetDeviceCount(0);
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->statusText.rfind(L"GPU measurement failed: ", 0), 0u);
  // Besides the fixed prefix, the status also carries a reason.
  EXPECT_GT(obj->statusText.size(), std::wstring(L"GPU measurement failed: ").size());
  EXPECT_FALSE(obj->measureFailure.outOfMemory) << "no device is no memory running out";
  EXPECT_TRUE(obj->samples.empty());
  EXPECT_TRUE(obj->fields.empty());
  EXPECT_TRUE(obj->plan.plants.empty());
  // The failure still clears planDirty; the later recovery comes from calling RebuildGrowthPlan
  // directly.
  EXPECT_EQ(obj->planDirty, 0);

  // With the device back, the next plan measures again.
  cpu::testcontrol::Reset();
  obj->RebuildGrowthPlan(0);
  EXPECT_FALSE(obj->samples.empty());
  EXPECT_FALSE(obj->plan.plants.empty());
}

TEST_F(Drivers, WaterSamplesAreDropped) {
  // Face id 40 shows as 41: water. Only the second target is water.
  WildholdObj* obj = AddPlant({AddGround(true, 4, 2.0f, 0), AddGround(true, 4, 2.0f, 40)});
  obj->MeasureSurfaces(0);
  ASSERT_FALSE(obj->samples.empty());
  EXPECT_GT(obj->waterDropped, 0u);
  // Each surviving sample's triangle index is looked up in materialIds, and none of them may be
  // water.
  for (const wh::Sample& s : obj->samples)
    EXPECT_NE(obj->targetTriangles.materialIds[static_cast<std::size_t>(s.triangle)], wh::kWaterMaterialId);

  // This target is only water, so every sample is dropped and nothing is planned or grown.
  WildholdObj* wet = AddPlant({AddGround(true, 4, 2.0f, 40)});
  wet->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  EXPECT_TRUE(wet->samples.empty());
  EXPECT_GT(wet->waterDropped, 0u);
  EXPECT_TRUE(wet->plan.plants.empty());
  EXPECT_EQ(wet->GrownTriangleCount(), 0u);
}

TEST_F(Drivers, ThinningKeepsExactlyTheLimit) {
  // 1,800 triangles of 0.02 m2: every one gets a sample, so 1,800 samples for a limit of 1,000.
  TriObject* tri = tc::CreateNamedTriObject(L"OstluneCity");
  FillGrid(tri->GetMesh(), 30, 0.2f, 0.0f, 0);
  WildholdObj* obj = AddPlant({ip()->CreateObjectNode(tri)});
  obj->pblock2->SetValue(pb_maxPoints, 0, 1000);
  obj->MeasureSurfaces(0);
  ASSERT_EQ(obj->samples.size(), 1000u);
  float weight = 0.0f;
  for (const wh::Sample& s : obj->samples) weight += s.weight;
  EXPECT_NEAR(weight, 36.0f, 0.5f);  // the whole area is still accounted for
  // 1000 / 36 is about 27.78 samples per m2.
  EXPECT_NEAR(obj->measuredDensity, 1000.0f / 36.0f, 0.01f);
}

TEST_F(Drivers, SurfaceClassesOfIds) {
  // Each pair is a material id and its expected class. Ids 40 and 41 sit next to each other but
  // fall into different classes, 5 and 7.
  const std::pair<uint32_t, uint8_t> classes[] = {{4, 0},  {30, 0}, {55, 0}, {60, 0}, {13, 1}, {14, 1},
                                                  {5, 2},  {1, 3},  {8, 3},  {12, 3}, {2, 4},  {9, 4},
                                                  {69, 4}, {39, 5}, {40, 5}, {18, 6}, {0, 7},  {41, 7}};
  for (auto [id, cls] : classes) EXPECT_EQ(SurfaceClassOf(id), cls) << id;
}

TEST_F(Drivers, ConvertedTargetsAreFreedAndPlainMeshesCarryNoIds) {
  auto* quad = new QuadObject();
  INode* quadNode = ip()->CreateObjectNode(quad, L"Quad");
  WildholdObj* obj = AddPlant({quadNode, AddGround(false, 2, 2.0f, 7)});
  const int created = tc::TriObjectsCreated(), deleted = tc::TriObjectsDeleted();
  obj->MeasureSurfaces(0);
  // Equal counts mean that every TriObject created while measuring, including the quad's converted
  // mesh, was also deleted.
  EXPECT_EQ(tc::TriObjectsCreated() - created, tc::TriObjectsDeleted() - deleted);
  // Two 2 x 2 grids give 8 + 8 = 16 triangles. Their ids are all 0 even though the second ground
  // was built with id 7, because neither target is a city.
  EXPECT_EQ(obj->targetTriangles.materialIds, std::vector<uint32_t>(16, 0u));
  EXPECT_TRUE(EndsWith(obj->statusText, L"system units"));
  EXPECT_EQ(obj->statusText.rfind(L"2 object(s)", 0), 0u);
}

TEST_F(Drivers, BrokenTargetFacesAreLeftOutAndNothingCrashes) {
  TriObject* tri = tc::CreateNamedTriObject(L"OstluneCity");
  Mesh& mesh = tri->GetMesh();
  FillGrid(mesh, 10, 2.0f, 0.0f, 0);
  // A 10 x 10 grid has 200 faces.
  mesh.faces[0].setVerts(0, 1, 9999);           // names a vertex the mesh lacks
  mesh.setVert(60, std::nanf(""), 10.0f, 0.0f);  // a corner of six faces
  WildholdObj* obj = AddPlant({ip()->CreateObjectNode(tri)});
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  // The bad face and the six faces around the NaN corner are left out; the rest
  // measures and plans as usual.
  EXPECT_EQ(obj->targetTriangles.materialIds.size(), 193u);
  EXPECT_FALSE(obj->samples.empty()) << std::string(obj->statusText.begin(), obj->statusText.end());
  EXPECT_NEAR(obj->measuredDensity, static_cast<float>(obj->samples.size()) / (400.0f - 14.0f), 1e-3f);
  EXPECT_EQ(obj->planDirty, 0);
  EXPECT_FALSE(obj->plan.plants.empty());
}

TEST_F(Drivers, EmptyingTheTargetListClearsTheSamples) {
  INode* ground = AddGround(true);
  WildholdObj* obj = AddPlant({ground});
  plantNode->EvalWorldState(0);
  ASSERT_FALSE(obj->samples.empty());
  // Removing the only target and evaluating again must clear every derived result, not just the
  // samples.
  obj->pblock2->Delete(pb_targets, 0, 1);
  plantNode->EvalWorldState(0);
  EXPECT_TRUE(obj->samples.empty());
  EXPECT_TRUE(obj->fields.empty());
  EXPECT_TRUE(obj->samplesBox.IsEmpty());
  EXPECT_TRUE(obj->plan.plants.empty());
  EXPECT_EQ(obj->GrownTriangleCount(), 0u);
}

TEST_F(Drivers, TargetHashFollowsTargetsAndTheirMoves) {
  INode* ground = AddGround(true);
  WildholdObj* obj = AddPlant({ground});
  EXPECT_FALSE(obj->TargetsChanged(0));  // the first call only stores
  EXPECT_FALSE(obj->TargetsChanged(0));
  ground->SetNodeTM(0, TransMatrix(Point3(0.0f, 1.0f, 0.0f)));
  EXPECT_TRUE(obj->TargetsChanged(0));
  EXPECT_FALSE(obj->TargetsChanged(0));
  // The deleted node leaves an empty entry in the target list, so the hash changes even though the
  // entry count stays the same.
  ip()->DeleteNode(ground);  // an empty entry hashes differently
  EXPECT_TRUE(obj->TargetsChanged(0));
}

TEST_F(Drivers, PlanWaitsForTheObjectToBeInTheScene) {
  // The object is made without a node, so it is not yet in the scene.
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  INode* ground = AddGround(true);
  obj->pblock2->Append(pb_targets, 1, &ground);
  obj->UpdateMesh(0);
  // With no node in the scene, planning is deferred: the flag stays at 1 and no plan runs.
  EXPECT_EQ(obj->planDirty, 1);
  EXPECT_EQ(DriverCounts().plans, 0);
  plantNode = ip()->CreateObjectNode(obj);
  // ivalid is emptied so that UpdateMesh does the work again instead of keeping the earlier
  // validity.
  obj->ivalid.SetEmpty();
  obj->UpdateMesh(0);
  EXPECT_EQ(obj->planDirty, 0);
  EXPECT_EQ(DriverCounts().plans, 1);
}

TEST_F(Drivers, PlanIsKeptInObjectSpace) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  Matrix3 tm = ScaleMatrix(Point3(2.0f, 1.0f, 1.0f));
  tm.SetTrans(Point3(3.0f, 4.0f, 0.0f));
  // The node is stretched 2x along x and moved by (3, 4). Plans stored in object space must map
  // back to the ground through this matrix.
  plantNode->SetNodeTM(0, tm);
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  ASSERT_FALSE(obj->plan.plants.empty());
  // Ground plants stood on z = 0 facing up in the world; so they do in object space.
  for (const wh::PlannedPlant& p : obj->plan.plants) {
    const Point3 world = Point3(p.position.x, p.position.y, p.position.z) * tm;
    EXPECT_NEAR(world.z, 0.0f, 1e-3f);
    EXPECT_GE(world.x, -1.0f);  // the planner scatters a little around each sample
    EXPECT_LE(world.x, 21.0f);
  }
}

TEST_F(Drivers, NormalsToObjectSpaceUseTheInverseTranspose) {
  // The object is stretched 4x along x. A world surface with normal (1, 1, 0)
  // holds the tangent (1, -1, 0); in object space the tangent becomes
  // (0.25, -1, 0) and the normal must stay perpendicular to it.
  const Matrix3 objectTm = ScaleMatrix(Point3(4.0f, 1.0f, 1.0f));
  const Matrix3 inverse = Inverse(objectTm);
  float position[3] = {4.0f, 2.0f, 1.0f};
  const float s = std::sqrt(0.5f);
  float normal[3] = {s, s, 0.0f};
  // Worked numbers: the inverse is diag(0.25, 1, 1), so position (4, 2, 1) becomes (1, 2, 1). The
  // normal (s, s, 0) becomes (4, 1, 0) / sqrt(17), whose dot product with the tangent (0.25, -1,
  // 0) is 1 - 1 = 0.
  WildholdObj::PlanToObjectSpace(inverse, position, normal);
  EXPECT_FLOAT_EQ(position[0], 1.0f);
  EXPECT_FLOAT_EQ(position[1], 2.0f);
  const Point3 n(normal);
  const Point3 tangent = VectorTransform(inverse, Point3(1.0f, -1.0f, 0.0f));
  EXPECT_NEAR(DotProd(n, tangent), 0.0f, 1e-6f);
  // A length of 1 shows that the transformed normal is renormalised.
  EXPECT_NEAR(n.Length(), 1.0f, 1e-6f);
}

TEST_F(Drivers, NodeLookups) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  INode* a = ip()->CreateObjectNode(CreateNewTriObject(), L"a");
  INode* b = ip()->CreateObjectNode(CreateNewTriObject(), L"b");
  INode* deep = ip()->CreateObjectNode(obj, L"deep");
  INode* later = ip()->CreateObjectNode(obj, L"later");
  // deep is a child of a, and b is a sibling of a, so a depth-first search reaches deep before
  // later.
  a->AttachChild(deep);  // a's child comes before b in depth-first order
  EXPECT_EQ(WildholdObj::FindNodeInScene(ip()->GetRootNode(), obj), deep);
  EXPECT_EQ(WildholdObj::FindNodeInScene(deep, obj), nullptr);  // root itself is not tested
  // With nothing selected, FindNodeOfObject finds no node.
  EXPECT_EQ(WildholdObj::FindNodeOfObject(obj), nullptr);
  later->SetSelected(true);
  b->SetSelected(true);
  // b is selected but holds a different object, so the selected node whose object is obj, later,
  // is the one returned.
  EXPECT_EQ(WildholdObj::FindNodeOfObject(obj), later);
  EXPECT_EQ(obj->FindOwnNode(), later);
}

TEST_F(Drivers, InfoString) {
  INode* ground = AddGround(true);
  // Both a null node and a node that is not a plant give the same text.
  EXPECT_EQ(WildholdObj::InfoString(nullptr), L"not a OstluneWildhold");
  EXPECT_EQ(WildholdObj::InfoString(ground), L"not a OstluneWildhold");
  WildholdObj* obj = AddPlant({ground});
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  const std::wstring info = WildholdObj::InfoString(plantNode);
  EXPECT_EQ(info.rfind(L"targets 1 | measured " + std::to_wstring(obj->samples.size()) + L" samples", 0), 0u);
  EXPECT_NE(info.find(L"| year now 20.00 grown-at 20.00 |"), std::wstring::npos);
  EXPECT_NE(info.find(L"| " + obj->planText), std::wstring::npos);
  EXPECT_NE(info.find(L" | viewport mode 3 meshFull 0 meshFaces 0 |"), std::wstring::npos);
  EXPECT_TRUE(EndsWith(info, L"| water samples dropped 0"));

  // A display part longer than its 300-character buffer is cut to 299 characters.
  obj->cloudBuildMs = 1e200;
  const std::wstring cut = WildholdObj::InfoString(plantNode);
  const std::size_t tail = cut.find(L" | viewport mode");
  ASSERT_NE(tail, std::wstring::npos);
  EXPECT_EQ(cut.size() - tail, 299u);
  EXPECT_EQ(cut.compare(0, tail, info, 0, tail), 0);
}

}  // namespace
