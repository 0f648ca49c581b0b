// Following the camera: the redraw watch restarts the rest timer on every eye
// change, and the timer rebuilds only the clouds whose eye moved too far.
#include "display_scene.h"

using namespace display_test;
using plant_test::DisplayWatcher;

namespace {

class CloudEye : public DisplayScene {
protected:
  WildholdObj* CloudObject(float x) {
    WildholdObj* obj = AddBarePlant();
    obj->planDirty = 0;
    obj->pblock2->SetValue(pb_plantDisplay, 0, 1);
    obj->paintedMesh = Blades(20);
    for (std::size_t i = 0; i < obj->paintedMesh.positions.size(); i += 3) obj->paintedMesh.positions[i] += x;
    ++obj->meshCounter;
    const wh::PlantMesh* meshes[2] = {&obj->paintedMesh, &obj->grownMesh};
    obj->FillCloud(obj->plantCloudItem.Ensure(), meshes, 2, 0, true);
    return obj;
  }
  void LookFrom(const Point3& eye) {
    tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(eye, eye + Point3(0, 100, 0)));
    ip()->RedrawViews(0);
  }
};

TEST_F(CloudEye, TheTimerRebuildsOnlyTheCloudsWhoseEyeMoved) {
  LookFrom(Point3(10, -100, 1));
  // Plants near the eye and plants 10,000 units away: a 10-unit move is more
  // than 5% of the distance to the first, less than that to the second.
  WildholdObj* nearObj = CloudObject(0.0f);
  WildholdObj* farObj = CloudObject(10000.0f);
  WildholdObj* meshObj = CloudObject(0.0f);
  meshObj->pblock2->SetValue(pb_plantDisplay, 0, 0);  // the mesh modes follow no eye
  DisplayWatcher nearWatch(nearObj), farWatch(farObj), meshWatch(meshObj);

  // The camera moves on in steps; the timer restarts at each and fires 450 ms
  // after the last.
  LookFrom(Point3(12, -100, 1));
  ASSERT_NE(PendingCloudEyeTimer(), 0u);
  simwin::testcontrol::AdvanceTime(300);
  LookFrom(Point3(20, -100, 1));
  const UINT_PTR timer = PendingCloudEyeTimer();
  simwin::testcontrol::AdvanceTime(300);
  LookFrom(Point3(20, -100, 1));  // the same eye again restarts nothing
  EXPECT_EQ(PendingCloudEyeTimer(), timer);
  const int redraws = ip()->RedrawCount(REDRAW_NORMAL);
  simwin::testcontrol::AdvanceTime(149);
  EXPECT_EQ(nearWatch.displayChanges, 0) << "449 ms after the last move";
  simwin::testcontrol::AdvanceTime(1);
  EXPECT_EQ(PendingCloudEyeTimer(), 0u);
  EXPECT_EQ(nearWatch.displayChanges, 1);
  EXPECT_EQ(farWatch.displayChanges, 0);
  EXPECT_EQ(meshWatch.displayChanges, 0);
  EXPECT_EQ(ip()->RedrawCount(REDRAW_NORMAL), redraws + 1);
  simwin::testcontrol::AdvanceTime(5000);
  EXPECT_EQ(nearWatch.displayChanges, 1) << "the timer fires once";

  // Without a perspective viewport the timer does nothing.
  LookFrom(Point3(40, -100, 1));
  tc::SetViewCamera(ip()->GetActiveViewExp(), TopDown(Point3(0, 0, 0), 100, 100, 1.0f));
  simwin::testcontrol::AdvanceTime(450);
  EXPECT_EQ(nearWatch.displayChanges, 1);
}

TEST_F(CloudEye, TheLastObjectGoneKillsThePendingTimer) {
  LookFrom(Point3(10, -100, 1));
  WildholdObj* obj = CloudObject(0.0f);
  LookFrom(Point3(30, -100, 1));
  ASSERT_NE(PendingCloudEyeTimer(), 0u);
  ip()->DeleteNode(plantNode);
  (void)obj;  // deleted with its node
  EXPECT_EQ(PendingCloudEyeTimer(), 0u);
  simwin::testcontrol::AdvanceTime(1000);
}

}  // namespace
