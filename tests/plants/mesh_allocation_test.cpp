// The plant mesh out of memory: this program fails every allocation of at least a
// chosen size. Whichever stage of BuildMesh runs out, the host gets an empty mesh,
// as before, and the object's status names the stage; with memory again, the next
// build hands over the plants and the status forgets the failure.
#include "plant_scene.h"

#include "../failing_allocations.h"
#include "plants/wildhold_dialogs.h"

using namespace plant_test;
using failing_allocations::failFrom;

namespace {

class MeshAllocation : public PlantScene {
protected:
  void TearDown() override {
    failFrom = 0;
    PlantScene::TearDown();
  }
};

TEST_F(MeshAllocation, EachStageOutOfMemoryHandsOverAnEmptyMeshAndSaysWhich) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  obj->pblock2->SetValue(pb_plantDisplay, 0, 0);  // "Mesh, always"
  plantNode->EvalWorldState(0);
  const std::size_t grown = obj->GrownTriangleCount();
  ASSERT_GT(grown, 1000u);
  ASSERT_EQ(obj->mesh.getNumFaces(), static_cast<int>(grown));
  obj->BeginEditParams(ip(), 0, nullptr);
  HWND main = EditedRollout(obj, map_main);
  ASSERT_NE(main, nullptr);
  const std::wstring status = obj->statusText;

  // Half the grown mesh's positions: the host mesh's vertices and the grown mesh
  // need more, measuring and planning this small ground nothing near it. Planning
  // fails from a few kilobytes, which the status texts stay under.
  const std::size_t large = 9 * sizeof(float) * grown / 2;
  struct Case {
    const char* what;
    void (*stale)(WildholdObj*);  // what the next build has to do again
    std::size_t failFrom;
    const wchar_t* says;
  };
  const Case cases[] = {
      {"host mesh", [](WildholdObj* o) { o->mesh = Mesh(); }, large,
       L"Out of memory while building the plant mesh: the plants are not shown."},
      {"growth", [](WildholdObj* o) { o->grownYear = -1.0f; }, large,
       L"Out of memory while growing the plants: the plants are not shown."},
      {"plan", [](WildholdObj* o) { o->planDirty = 1; }, 4096,
       L"Out of memory while measuring and planning: the plants are not shown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.stale(obj);
    obj->ivalid.SetEmpty();
    failFrom = c.failFrom;
    plantNode->EvalWorldState(0);
    failFrom = 0;
    EXPECT_EQ(obj->meshFull, 0);
    EXPECT_EQ(obj->mesh.getNumFaces(), 0);
    ASSERT_NE(obj->meshFailure, nullptr);
    EXPECT_EQ(std::wstring(obj->meshFailure), c.says);
    EXPECT_EQ(simwin::testcontrol::ItemText(main, IDC_STATUS_TEXT), std::wstring(c.says) + L"\n" + obj->statusText);
    EXPECT_TRUE(obj->ivalid.InInterval(0)) << "valid for this instant only";

    obj->ivalid.SetEmpty();
    plantNode->EvalWorldState(0);
    EXPECT_EQ(obj->meshFailure, nullptr);
    EXPECT_EQ(obj->mesh.getNumFaces(), static_cast<int>(obj->GrownTriangleCount()));
    EXPECT_EQ(simwin::testcontrol::ItemText(main, IDC_STATUS_TEXT), obj->statusText);
  }
  EXPECT_EQ(obj->GrownTriangleCount(), grown);
  obj->EndEditParams(ip(), 0, nullptr);
}

}  // namespace
