// A plant object growing with the timeline over a building whose tower its
// follower ruins: the ruins grow with the years, the plant object's targets do not.
#include "aging_scene.h"

using namespace aging_test;

namespace {

class FollowerHashTest : public AgingScene {};

TEST_F(FollowerHashTest, AFollowersRuinsDoNotMakeTheGrowingPlantMeasureAgain) {
  INode* city = AddMeshNode(L"City", [](MeshBuilder& b) {
    b.Ground(-30.0f, -30.0f, 40.0f, 40.0f);
    b.Building(0.0f, 0.0f, 10.0f, 10.0f, 45.0f);
  });
  INode* plantNode = nullptr;
  WildholdObj* plant = AddPlant({city}, &plantNode);
  ASSERT_EQ(plant->pblock2->GetInt(pb_timeMode), 0);
  AgedMaterialsScriptLoaded() = true;
  ASSERT_EQ(AgeTargets(plantNode), 1);
  WildholdAgingMod* mod = AgingModifiersOf(city).front();
  mod->pblock->SetValue(ag_ruinEvery, 0, 1);

  const TimeValue frame = GetTicksPerFrame();
  Box3 boxes[3];
  for (int i = 0; i < 3; ++i) {
    const TimeValue t = frame * 100 * (i + 1);
    plantNode->EvalWorldState(t);
    Eval(city, t)->GetDeformBBox(t, boxes[i]);
    EXPECT_EQ(mod->ruinedCount, 1) << t;
  }
  ASSERT_TRUE(plant->GrowthAnimates()) << "the plant object rebuilds at every frame";
  EXPECT_NE(boxes[0].pmin, boxes[2].pmin) << "the rubble spreads with the years";
  EXPECT_EQ(DriverCounts().measures, 1);
  EXPECT_EQ(DriverCounts().plans, 1);

  // Moving the building is a change of the targets.
  city->SetNodeTM(0, TransMatrix(Point3(5.0f, 0.0f, 0.0f)));
  plantNode->EvalWorldState(frame * 150);
  EXPECT_EQ(DriverCounts().measures, 2);
  EXPECT_EQ(DriverCounts().plans, 2);
}

}  // namespace
