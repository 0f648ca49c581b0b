// Procedural objects and what the host asks of them: mesh rebuilds on validity,
// the display recorder, creation in a viewport, and foreign mesh objects.
#include "platform/host/scene/create_mouse.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/object_display.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

// builds counts BuildMesh calls, and the validity covers only the instant t, so any other time
// forces a rebuild.
class Triangle : public SimpleObject2 {
public:
  Class_ID ClassID() override { return Class_ID(0x77, 0x78); }
  void BuildMesh(TimeValue t) override {
    ++builds;
    mesh.setNumVerts(3);
    mesh.setNumFaces(1);
    mesh.setVert(1, 1.0f, 0.0f, 0.0f);
    mesh.setVert(2, 0.0f, 1.0f, 0.0f);
    mesh.faces[0].setVerts(0, 1, 2);
    ivalid.SetInstant(t);
  }
  int builds = 0;
};

class ObjectsTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

TEST_F(ObjectsTest, MeshPreparesItsDisplayOnlyFromAGeneratedContext) {
  Triangle tri;
  tri.UpdateMesh(0);
  MaxSDK::Graphics::GenerateMeshRenderItemsContext items;
  // A default-constructed context makes PrepareDisplay fail without reaching the mesh preparation
  // the counter tracks.
  EXPECT_FALSE(tri.mesh.PrepareDisplay(items));
  EXPECT_EQ(tc::MeshPrepareDisplayCalls(), 0);
  // The generated context takes its time, 320, from the update context.
  items.GenerateDefaultContext(MaxSDK::Graphics::UpdateDisplayContext(320));
  EXPECT_EQ(items.Time(), 320);
  EXPECT_TRUE(tri.mesh.PrepareDisplay(items));
  EXPECT_EQ(tc::MeshPrepareDisplayCalls(), 1);
  EXPECT_EQ(tc::LastPreparedFaces(), 1);
}

TEST_F(ObjectsTest, UpdateMeshBuildsOnlyOutsideTheValidity) {
  Triangle tri;
  tri.UpdateMesh(0);
  tri.UpdateMesh(0);
  EXPECT_EQ(tri.builds, 1);
  // 160 lies outside the instant 0, so the mesh is built a second time.
  tri.UpdateMesh(160);
  EXPECT_EQ(tri.builds, 2);
  tri.InvalidateUI();  // the base keeps its validity: only a change empties it
  tri.UpdateMesh(160);
  EXPECT_EQ(tri.builds, 2);
  // Only emptying the validity makes the same time rebuild.
  tri.ivalid.SetEmpty();
  tri.UpdateMesh(160);
  EXPECT_EQ(tri.builds, 3);
}

TEST_F(ObjectsTest, ViewportSnapsToItsGridOnTheGround) {
  ViewExp view(true, 0.25f, 0.5f);
  IPoint2 out;
  // (10,3) scaled by 0.25 gives (2.5,0.75) with y flipped, and snapping to the 0.5 grid turns
  // -0.75 into -1.
  EXPECT_EQ(view.SnapPoint(IPoint2{10, 3}, out), Point3(2.5f, -1.0f, 0.0f));  // (2.5, -0.75) snapped
  EXPECT_EQ(out.x, 10);
  ViewExp free(true, 2.0f);
  // Without a grid, (3,-1) scaled by 2 becomes (6,2), with y flipped and no snapping.
  EXPECT_EQ(free.SnapPoint(IPoint2{3, -1}, out), Point3(6.0f, 2.0f, 0.0f));
  EXPECT_TRUE(view.IsAlive());
  EXPECT_FALSE(ViewExp(false).IsAlive());
}

// A named tri object reports its name as its class name and gives it to its node, and converting
// it to a tri object returns the object itself.
TEST_F(ObjectsTest, NamedMeshObjectsStandForOtherPlugInsMeshes) {
  TriObject* city = tc::CreateNamedTriObject(L"OstluneCity");
  INode* node = GetCOREInterface()->CreateObjectNode(city);
  MSTR name;
  node->GetObjectRef()->FindBaseObject()->GetClassName(name, true);
  EXPECT_EQ(name, L"OstluneCity");
  EXPECT_EQ(node->GetObjectRef()->ConvertToType(0, triObjectClassID), city);
  EXPECT_EQ(std::wstring(node->GetName()), L"OstluneCity");
}

}  // namespace
