// The simulated viewports: projection, hit regions and polyline picking, render
// item containers, redraw callbacks, lights, and the viewport pass rasterised.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/light_object.h"
#include "platform/host/scene/object_display.h"
#include "platform/host/viewport/redraw_callback.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;
using namespace MaxSDK::Graphics;

namespace {

class Viewports : public ::testing::Test {
protected:
  // Resetting before and after each test keeps state left by one test from reaching the next.
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

// 10 pixels per unit, looking down at the origin, which lands on pixel (50, 50).
ViewCamera TopDown() {
  ViewCamera c;
  c.perspective = false;
  // The eye sits 50 units above the origin with +y up, so world +x goes right and world +y goes
  // toward smaller pixel rows.
  c.viewTm = LookAtViewTm(Point3(0, 0, 50), Point3(0, 0, 0), Point3(0, 1, 0));
  // Ten units across 100 pixels gives 10 pixels per unit.
  c.orthoWidth = 10.0f;
  c.width = 100;
  c.height = 100;
  return c;
}

TEST_F(Viewports, ProjectionOfBothCameraKinds) {
  ViewExp vp;
  tc::SetViewCamera(vp, TopDown());
  GraphicsWindow* gw = vp.getGW();
  ASSERT_NE(gw, nullptr);
  gw->setTransform(TransMatrix(Point3(1, 0, 0)));
  IPoint3 s;
  const Point3 p(1.0f, 2.0f, 0.0f);
  // Worked: (1,2,0) moved by the transform to (2,2,0) lands at 50 + 2*10 = 70 across and 50 - 2*10
  // = 30 down; z is 50, the distance from the eye. A return of 0 means the point was not flagged.
  EXPECT_EQ(gw->transPoint(&p, &s), 0u);
  EXPECT_EQ(s.x, 70);
  EXPECT_EQ(s.y, 30);
  EXPECT_EQ(s.z, 50);
  EXPECT_FALSE(vp.IsPerspView());

  // Perspective, 90 degrees across: x = depth lands on the right edge; a point
  // behind the eye is flagged.
  ViewCamera persp;
  persp.fov = 1.5707963f;
  persp.width = 200;
  persp.height = 100;
  tc::SetViewCamera(vp, persp);
  gw->setTransform(Matrix3());
  const Point3 edge(4.0f, 2.0f, -4.0f), behind(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(gw->transPoint(&edge, &s), 0u);
  // Across 200 pixels x/depth = 4/4 = 1 reaches the right edge. The same scale spans half as much
  // over 100 rows, so y/depth = 0.5 reaches row 0.
  EXPECT_EQ(s.x, 200);
  EXPECT_EQ(s.y, 0);
  // A default camera looks down -z, so positive z is behind the eye and transPoint returns 1.
  EXPECT_EQ(gw->transPoint(&behind, &s), 1u);
  Matrix3 view;
  EXPECT_TRUE(vp.IsPerspView());
  // A default ViewCamera has an identity view transform.
  EXPECT_TRUE(vp.GetAffineTM(view).IsIdentity());
}

TEST_F(Viewports, PolylinesOutsidePickModeAreRecordedInWorldSpace) {
  ViewExp vp;
  GraphicsWindow* gw = vp.getGW();
  // Recorded points are in world space, so the translation of 5 in x moves (0,0,0) to (5,0,0).
  gw->setTransform(TransMatrix(Point3(5, 0, 0)));
  gw->setColor(LINE_COLOR, 0.5f, 0.25f, 1.0f);
  Point3 pts[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
  // A closed flag of 1 records the first polyline as closed.
  gw->polyline(3, pts, nullptr, nullptr, 1, nullptr);
  gw->setColor(FILL_COLOR, Point3(0, 0, 0));  // not the line colour
  gw->polyline(2, pts, nullptr, nullptr, 0, nullptr);
  HitRegion hr;
  IPoint2 click{50, 50};
  // With GW_PICK and a hit region set, the third polyline is hit-tested and not recorded, which is
  // why only two are listed.
  MakeHitRegion(hr, POINT_RGN, 1, 4, &click);
  gw->setHitRegion(&hr);
  gw->setRndLimits(gw->getRndLimits() | GW_PICK);
  gw->polyline(2, pts, nullptr, nullptr, 0, nullptr);
  gw->setHitRegion(nullptr);

  const std::vector<DrawnPolyline> drawn = tc::DrawnPolylines(vp);
  ASSERT_EQ(drawn.size(), 2u) << "picking records nothing";
  EXPECT_TRUE(drawn[0].closed);
  EXPECT_EQ(drawn[0].points, (std::vector<Point3>{Point3(5, 0, 0), Point3(6, 0, 0), Point3(6, 1, 0)}));
  EXPECT_EQ(drawn[0].colour, Point3(0.5f, 0.25f, 1.0f));
  // Only LINE_COLOR sets the recorded colour, so the second line keeps the first one's.
  EXPECT_EQ(drawn[1].colour, Point3(0.5f, 0.25f, 1.0f));
  tc::ClearDrawnPolylines(vp);
  EXPECT_TRUE(tc::DrawnPolylines(vp).empty());
}

TEST_F(Viewports, PolylinePickingAgainstEachRegion) {
  ViewExp vp;
  tc::SetViewCamera(vp, TopDown());
  GraphicsWindow& gw = *vp.getGW();
  // A unit segment from (0, 0) to (1, 0): pixels (50, 50) to (60, 50).
  Point3 seg[2] = {Point3(0, 0, 0), Point3(1, 0, 0)};
  // what labels a failing case; type, crossing and points go to MakeHitRegion; hit is the expected
  // outcome.
  struct Case {
    const char* what;
    int type, crossing;
    std::vector<IPoint2> points;
    bool hit;
  } cases[] = {
      {"point within epsilon", POINT_RGN, 0, {{55, 53}}, true},
      {"point beyond epsilon", POINT_RGN, 0, {{55, 55}}, false},
      {"crossing rectangle over the middle", RECT_RGN, 1, {{54, 40}, {56, 60}}, true},
      {"window rectangle over the middle", RECT_RGN, 0, {{54, 40}, {56, 60}}, false},
      {"window rectangle round it", RECT_RGN, 0, {{60, 60}, {45, 45}}, true},
      {"crossing circle touching", CIRCLE_RGN, 1, {{55, 45}, {55, 40}}, true},
      {"window circle touching", CIRCLE_RGN, 0, {{55, 45}, {55, 40}}, false},
      {"window circle round it", CIRCLE_RGN, 0, {{55, 50}, {62, 50}}, true},
      // A U-shaped fence whose notch cuts the segment's middle: both ends are
      // inside, the middle is not.
      {"window fence with a notch", FENCE_RGN, 0, {{40, 40}, {53, 40}, {53, 55}, {57, 55}, {57, 40}, {70, 40},
                                                     {70, 60}, {40, 60}, {-1, -1}}, false},
      {"crossing fence with a notch", FENCE_RGN, 1, {{40, 40}, {53, 40}, {53, 55}, {57, 55}, {57, 40}, {70, 40},
                                                       {70, 60}, {40, 60}, {-1, -1}}, true},
      {"window fence round it", FENCE_RGN, 0, {{40, 40}, {70, 40}, {70, 60}, {40, 60}, {-1, -1}}, true},
  };
  // Epsilon is 4 pixels: (55,53) is 3 rows from the segment and hits, and (55,55) is 5 away and
  // misses. Crossing 1 needs only a touch, while crossing 0 needs the whole polyline inside. A
  // circle is given by its centre and a point on its rim, and a fence ends at (-1,-1).
  for (Case& c : cases) {
    HitRegion hr;
    MakeHitRegion(hr, c.type, c.crossing, 4, c.points.data());
    gw.setHitRegion(&hr);
    // Clearing first makes each case start without a hit.
    gw.clearHitCode();
    gw.setRndLimits(gw.getRndLimits() | GW_PICK);
    gw.polyline(2, seg, nullptr, nullptr, 0, nullptr);
    // checkHitCode gives a nonzero value on a hit, and != FALSE makes it a bool for the
    // comparison.
    EXPECT_EQ(gw.checkHitCode() != FALSE, c.hit) << c.what;
  }

  // In window mode one polyline outside spoils the hit of the others.
  HitRegion hr;
  // The rectangle spans 45..65 by 45..55 and holds the whole segment from (50,50) to (60,50).
  std::vector<IPoint2> rect = {{45, 45}, {65, 55}};
  MakeHitRegion(hr, RECT_RGN, 0, 4, rect.data());
  gw.setHitRegion(&hr);
  gw.clearHitCode();
  gw.polyline(2, seg, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(gw.checkHitCode());
  // y = 3 projects to row 20, outside the rectangle, so this window test clears the hit the first
  // segment set.
  Point3 outside[2] = {Point3(0, 3, 0), Point3(1, 3, 0)};
  gw.polyline(2, outside, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(gw.checkHitCode());
  // Without GW_PICK nothing is tested.
  gw.clearHitCode();
  // Replacing the limits drops GW_PICK, so the segment is not tested and the cleared code stays
  // false.
  gw.setRndLimits(GW_Z_BUFFER);
  gw.polyline(2, seg, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(gw.checkHitCode());
}

// Counts its own destruction through the caller's int, so a test can see when the last reference
// goes.
class CountedItem : public ICustomRenderItem {
public:
  explicit CountedItem(int* deleted) : deleted_(deleted) {}
  ~CountedItem() override { ++*deleted_; }
  void Realize(DrawContext&) override {}
  void Display(DrawContext&) override {}
  std::size_t GetPrimitiveCount() const override { return 0; }

private:
  int* deleted_;
};

TEST_F(Viewports, ContainersHoldTheirItemsUntilCleared) {
  int deleted = 0;
  auto* item = new CountedItem(&deleted);
  // The test holds its own reference, so the container's reference makes the count two.
  item->AddRef();
  {
    IRenderItemContainer container;
    container.AddRenderItem(item, RenderItemVisible_Gizmo);
    // A null item is not added: the count stays at 1.
    container.AddRenderItem(nullptr, RenderItemVisible_Shaded);
    EXPECT_EQ(container.GetNumberOfRenderItems(), 1u);
    EXPECT_EQ(container.GetVisibilityGroup(0), RenderItemVisible_Gizmo);
    EXPECT_EQ(item->RefCount(), 2);
    item->Release();  // the owner lets go first
    EXPECT_EQ(deleted, 0);
  }
  // Destroying the container at the end of the scope drops the last reference and deletes the
  // item.
  EXPECT_EQ(deleted, 1);
}

class CountingCallback : public RedrawViewsCallback {
public:
  void proc(Interface*) override { ++calls; }
  int calls = 0;
};

TEST_F(Viewports, RedrawsRunTheCallbacksAcrossSceneResets) {
  CountingCallback cb;
  GetCOREInterface()->RegisterRedrawViewsCallback(&cb);
  // The second registration of the same pointer adds nothing, so each redraw runs the callback
  // once.
  GetCOREInterface()->RegisterRedrawViewsCallback(&cb);  // once only
  GetCOREInterface()->RedrawViews(0);
  tc::ResetScene();
  GetCOREInterface()->SetTime(160);
  // Two calls across RedrawViews, ResetScene and SetTime show that the registration outlives a
  // scene reset.
  EXPECT_EQ(cb.calls, 2);
  GetCOREInterface()->UnRegisterRedrawViewsCallback(&cb);
  GetCOREInterface()->RedrawViews(0);
  // After unregistering, a redraw leaves the count unchanged.
  EXPECT_EQ(cb.calls, 2);
}

TEST_F(Viewports, LightsTellTheirState) {
  // A light made with false as its second argument reports on as false.
  LightObject* light = tc::CreateLight(DIRECT_LGT, false);
  INode* node = GetCOREInterface()->CreateObjectNode(light, L"Sun");
  LightState ls;
  Interval valid;
  EXPECT_EQ(light->EvalLightState(0, valid, &ls), REF_SUCCEED);
  EXPECT_EQ(ls.type, DIRECT_LGT);
  EXPECT_FALSE(ls.on);
  // The node evaluates to the light object itself, so its super class is LIGHT_CLASS_ID.
  EXPECT_EQ(node->EvalWorldState(0).obj->SuperClassID(), LIGHT_CLASS_ID);
  LightObject* broken = tc::CreateLight(OMNI_LGT, true, false);
  GetCOREInterface()->CreateObjectNode(broken);
  // The light made with a third argument of false fails evaluation with REF_FAIL.
  EXPECT_EQ(broken->EvalLightState(0, valid, &ls), REF_FAIL);
}

// Two triangles across the whole view, one at z = 0 and one at z = 1, drawn
// far one last: the near one shows where they overlap.
class Quads : public ICustomRenderItem {
public:
  void Realize(DrawContext&) override {
    // Six vertices: the first three at z = 1 and the last three at z = 0, each triangle in one
    // colour.
    const float p[] = {-4, -4, 1, 4, -4, 1, 0, 4, 1, -4, -4, 0, 4, -4, 0, 0, 4, 0};
    const uint32_t c[] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    // pos holds 6 vertices of 12 bytes (three floats) and col 6 of 4 bytes. Streams 0 and 1
    // declare position and diffuse colour in the same order that Display appends the buffers.
    pos.Initialize(12, 6, const_cast<float*>(p));
    col.Initialize(4, 6, const_cast<uint32_t*>(c));
    streams.AddStream(MaterialRequiredStreamElement(VertexFieldFloat3, VertexFieldUsagePosition, 0));
    streams.AddStream(MaterialRequiredStreamElement(VertexFieldColor, VertexFieldUsageDiffuse, 1));
    material.Initialize();
  }
  void Display(DrawContext& dc) override {
    IVirtualDevice& d = dc.GetVirtualDevice();
    d.SetStreamRequirement(streams);
    VertexBufferHandleArray buffers;
    buffers.append(pos);
    buffers.append(col);
    d.SetVertexStreams(buffers);
    material.Activate(dc);
    // Two triangles from vertex 0. The far one is drawn second, so only depth testing keeps the
    // near one on top.
    d.Draw(PrimitiveTriangleList, 0, 2);
    material.PassesFinished(dc);
  }
  std::size_t GetPrimitiveCount() const override { return 2; }
  VertexBufferHandle pos, col;
  MaterialRequiredStreams streams;
  VertexColorMaterialHandle material;
};

class QuadObject : public GeomObject, public IObjectDisplay2 {
public:
  Class_ID ClassID() override { return Class_ID(0x5151, 0x5151); }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  void* GetInterface(Interface_ID id) override {
    // Only IOBJECT_DISPLAY2_INTERFACE_ID gets an interface; any other id gets null.
    return id == IOBJECT_DISPLAY2_INTERFACE_ID ? static_cast<IObjectDisplay2*>(this) : nullptr;
  }
  bool UpdatePerNodeItems(const UpdateDisplayContext&, UpdateNodeContext&, IRenderItemContainer& target) override {
    auto* q = new Quads();
    q->AddRef();
    target.AddRenderItem(q, RenderItemVisible_Shaded);
    // Dropping the local reference right after adding leaves the container as the item's only
    // holder.
    q->Release();
    return true;
  }
};

TEST_F(Viewports, TheViewportPassDrawsEveryVisibleNodeDepthTested) {
  Interface* ip = GetCOREInterface();
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->GetMesh();
  m.setNumVerts(3);
  m.setNumFaces(1);
  // The mesh triangle lies at z = 0.5, between the two quads.
  m.setVert(0, -4, -4, 0.5f);
  m.setVert(1, 4, -4, 0.5f);
  m.setVert(2, -4, 4, 0.5f);
  m.faces[0].setVerts(0, 1, 2);
  INode* meshNode = ip->CreateObjectNode(tri, L"Mesh");
  meshNode->SetWireColor(0x00FF0000);  // blue in COLORREF order
  INode* quads = ip->CreateObjectNode(new QuadObject(), L"Quads");

  const ViewCamera camera = TopDown();
  // Each sample runs a full viewport pass and rasterises what it recorded with the same TopDown
  // camera. It then packs red, green and blue as 0xBBGGRR.
  auto pixel = [&](int x, int y) {
    tc::DrawActiveViewport(0);
    std::vector<uint8_t> rgba;
    tc::RasteriseDraws(camera, rgba);
    // Rows are 100 pixels of 4 bytes, so pixel (40,60) starts at byte 4*(60*100 + 40) = 24160.
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x));
    return uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16;
  };
  // At (-1, -1) all three overlap: the red quad at z = 1 is nearest to the eye above.
  EXPECT_EQ(pixel(40, 60), 0x0000FFu);
  // With the quads hidden, the mesh is the nearest surface at that pixel.
  quads->Hide(TRUE);
  const uint32_t meshColour = pixel(40, 60);
  EXPECT_EQ(meshColour & 0xFFFF, 0u) << "the mesh in its wire colour";
  EXPECT_GT(meshColour >> 16, 0x80u);
  // One draw recorded means the hidden node contributed none.
  EXPECT_EQ(tc::RecordedDraws().size(), 1u);
  meshNode->Hide(TRUE);
  // (0,60) is world (-5,-1), left of every triangle, so it shows only the background.
  EXPECT_EQ(pixel(40, 60), pixel(0, 60)) << "background only";
}

}  // namespace
