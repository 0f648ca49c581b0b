// The plant object on the simulated host: dirty flags, which stage a change
// re-runs, the mesh kind around renders, clone, bounds, creation and rollouts.
#include "plant_scene.h"

#include "growth/bvh/bvh_test_control.h"
#include "plants/wildhold_dialogs.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/core/notifications.h"
#include "platform/host/scene/object_display.h"

#include <cmath>
#include <memory>

using namespace plant_test;

namespace {

// One row of the table below: the parameter written, the value written, and what measureDirty,
// planDirty, presetPending and the follower-notice count must read afterwards.
struct FlagCase {
  ParamID id;
  float value;  // written as int for int parameters
  int measure, plan, preset, followers;
};

// An empty subclass, so these tests run with PlantScene's setup and teardown under their own group
// name.
class FlagTable : public PlantScene {};

// Each row writes one parameter on a fresh object whose flags start cleared, and checks which
// stages that single write marked. Every row expects displayDirty at 1 and grownYear reset to -1,
// so only the measure, plan, preset and follower columns tell the rows apart. For example, the
// pb_yearsAtEnd row expects plan 1, measure 0, preset 0 and one follower notice.
TEST_F(FlagTable, EachParameterMarksItsStages) {
  const FlagCase cases[] = {
      {pb_pointsPerSqMetre, 2.0f, 1, 1, 0, 0}, {pb_maxPoints, 5000.0f, 1, 1, 0, 0},
      {pb_units, 1.0f, 1, 1, 0, 0},            {pb_areaRadius, 10.0f, 0, 1, 0, 0},
      {pb_areaFalloff, 1.0f, 0, 1, 0, 0},      {pb_weeds, 2.0f, 0, 1, 0, 0},
      {pb_shrubs, 2.0f, 0, 1, 0, 0},           {pb_budget, 3.0f, 0, 1, 0, 0},
      {pb_yearsAtEnd, 30.0f, 0, 1, 0, 1},      {pb_pace, 2.0f, 0, 1, 0, 1},
      {pb_seed, 3.0f, 0, 1, 0, 1},             {pb_frozenYear, 12.0f, 0, 1, 0, 1},
      {pb_preset, 4.0f, 0, 1, 1, 0},           {pb_timeMode, 1.0f, 0, 0, 0, 1},
      {pb_startFrame, 5.0f, 0, 0, 0, 1},       {pb_yearsAtStart, 3.0f, 0, 0, 0, 1},
      {pb_years, 5.0f, 0, 0, 0, 0},            {pb_show, 2.0f, 0, 0, 0, 0},
      {pb_plantDisplay, 0.0f, 0, 0, 0, 0},     {pb_windSpeed, 9.0f, 0, 0, 0, 0},
      {pb_cloudPoints, 3.0f, 0, 0, 0, 0},
  };
  for (const FlagCase& c : cases) {
    // Each row gets a fresh object, created straight from the class descriptor, so marks left by
    // one row cannot leak into the next.
    auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
    // Clearing the flags after creation means anything set below can only come from the single
    // write in this row.
    obj->measureDirty = obj->planDirty = obj->presetPending = obj->displayDirty = 0;
    // Seven is just a value other than -1, so the reset to -1 by the write can be seen.
    obj->grownYear = 7.0f;
    // The counters are zeroed so that followerNotices counts only this row's write.
    DriverCounts().Reset();
    // An int parameter must be written through the int overload. The float column is truncated for
    // those rows, so pb_preset gets 4 and pb_timeMode gets 1.
    if (obj->pblock2->GetParameterType(c.id) == TYPE_FLOAT) obj->pblock2->SetValue(c.id, 0, c.value);
    else obj->pblock2->SetValue(c.id, 0, static_cast<int>(c.value));
    EXPECT_EQ(obj->measureDirty, c.measure) << c.id;
    EXPECT_EQ(obj->planDirty, c.plan) << c.id;
    EXPECT_EQ(obj->presetPending, c.preset) << c.id;
    EXPECT_EQ(obj->grownYear, -1.0f) << c.id;
    EXPECT_EQ(obj->displayDirty, 1) << c.id;
    // Only the rows for yearsAtEnd, pace, seed, frozenYear, timeMode, startFrame and yearsAtStart
    // expect a follower notice.
    EXPECT_EQ(DriverCounts().followerNotices, c.followers) << c.id;
    obj->DeleteThis();
  }
}

// pb_logoSize has no accessor on its parameter definition, so writing it marks no stage and leaves
// grownYear at 4. Appending a target node, by contrast, marks measuring, planning and display, and
// resets grownYear.
TEST_F(FlagTable, LogoSizeHasNoAccessorAndTargetEditsMarkEverything) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  obj->measureDirty = obj->planDirty = obj->displayDirty = 0;
  obj->grownYear = 4.0f;
  obj->pblock2->SetValue(pb_logoSize, 0, 3.0f);
  EXPECT_EQ(obj->measureDirty + obj->planDirty + obj->displayDirty, 0);
  EXPECT_EQ(obj->grownYear, 4.0f);

  INode* ground = AddGround(false);
  obj->pblock2->Append(pb_targets, 1, &ground);
  EXPECT_EQ(obj->measureDirty, 1);
  EXPECT_EQ(obj->planDirty, 1);
  EXPECT_EQ(obj->displayDirty, 1);
  EXPECT_EQ(obj->grownYear, -1.0f);
  obj->DeleteThis();
}

// An empty subclass, so these tests run with PlantScene's setup and teardown under their own group
// name.
class Stages : public PlantScene {};

// The counters are cumulative from the first evaluation. Each step's expected values are therefore
// running totals: for example, "weeds" raises plans from 1 to 2 and grows from 2 to 3 while
// measures stays at 1. "points per m2" is the first step that re-measures.
TEST_F(Stages, ChangesReRunOnlyTheirStages) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  obj->pblock2->SetValue(pb_timeMode, 0, 1);  // frozen: one mesh for every time
  auto& n = DriverCounts();
  // The first evaluation runs every stage once; the table below builds on these counts.
  plantNode->EvalWorldState(0);
  ASSERT_EQ(n.measures, 1);
  ASSERT_EQ(n.plans, 1);
  // On failure the object's statusText is printed beside the assertion.
  ASSERT_GT(obj->plan.plants.size(), 0u) << obj->statusText;
  ASSERT_EQ(n.grows, 1);

  struct Step {
    const char* what;
    // The lambdas in the table capture nothing, so each one converts to this plain function
    // pointer.
    void (*change)(IParamBlock2*);
    int measures, plans, grows;
  };
  // The "nothing changed" row proves that a re-evaluation with no edit runs no stage at all.
  const Step steps[] = {
      {"nothing changed", [](IParamBlock2*) {}, 1, 1, 1},
      {"years", [](IParamBlock2* pb) { pb->SetValue(pb_years, 0, 9.0f); }, 1, 1, 2},
      {"weeds", [](IParamBlock2* pb) { pb->SetValue(pb_weeds, 0, 2.0f); }, 1, 2, 3},
      {"frozen year", [](IParamBlock2* pb) { pb->SetValue(pb_frozenYear, 0, 8.0f); }, 1, 3, 4},
      {"points per m2", [](IParamBlock2* pb) { pb->SetValue(pb_pointsPerSqMetre, 0, 2.0f); }, 2, 4, 5},
      {"preset", [](IParamBlock2* pb) { pb->SetValue(pb_preset, 0, 3); }, 2, 5, 6},
  };
  // The steps run in table order on the same object, since each row's totals include every row
  // before it.
  for (const Step& s : steps) {
    s.change(obj->pblock2);
    plantNode->EvalWorldState(0);
    EXPECT_EQ(n.measures, s.measures) << s.what;
    EXPECT_EQ(n.plans, s.plans) << s.what;
    EXPECT_EQ(n.grows, s.grows) << s.what;
  }
  // The pending preset was applied before planning.
  EXPECT_EQ(obj->presetPending, 0);
  // The value of pb_weeds written in the "weeds" step is still 2 after the preset was applied.
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_weeds), 2.0f);
}

// A change to the plant's own transform must not re-measure, while a change to a target's
// transform must both re-measure and re-plan.
TEST_F(Stages, MovingATargetReMeasuresButMovingThePlantDoesNot) {
  INode* ground = AddGround(true);
  WildholdObj* obj = AddPlant({ground});
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  auto& n = DriverCounts();
  ASSERT_EQ(n.measures, 1);

  plantNode->SetNodeTM(0, TransMatrix(Point3(5.0f, 0.0f, 0.0f)));
  // Emptying the validity interval forces the next EvalWorldState to rebuild, so the counters can
  // only stay still because no stage was marked.
  obj->ivalid.SetEmpty();
  plantNode->EvalWorldState(0);
  EXPECT_EQ(n.measures, 1);
  EXPECT_EQ(n.plans, 1);

  ground->SetNodeTM(0, TransMatrix(Point3(0.0f, 0.0f, 1.0f)));
  obj->ivalid.SetEmpty();
  plantNode->EvalWorldState(0);
  EXPECT_EQ(n.measures, 2);
  EXPECT_EQ(n.plans, 2);
}

// The Measure again button measures at once, bringing measures to 2, yet leaves planDirty at 0. As
// a result, the next evaluation keeps the existing plan. The status line in the rollout shows the
// object's statusText.
TEST_F(Stages, MeasureAgainKeepsThePlan) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  plantNode->EvalWorldState(0);
  // The rollouts must be open before EditedRollout can return the main dialog.
  obj->BeginEditParams(ip(), 0, nullptr);
  HWND main = EditedRollout(obj, map_main);
  ASSERT_NE(main, nullptr);
  simwin::testcontrol::ClickButton(main, IDC_MEASURE_AGAIN);
  EXPECT_EQ(DriverCounts().measures, 2);
  EXPECT_EQ(obj->planDirty, 0);
  obj->ivalid.SetEmpty();
  plantNode->EvalWorldState(0);
  EXPECT_EQ(DriverCounts().plans, 1);
  EXPECT_EQ(simwin::testcontrol::ItemText(main, IDC_STATUS_TEXT), obj->statusText);
  obj->EndEditParams(ip(), 0, nullptr);
}

// GrownPlant adds a plant with one ground target, switches it to frozen time and evaluates it
// once. The grown mesh then exists, while the host mesh is still in its light form.
class RenderKind : public PlantScene {
protected:
  WildholdObj* GrownPlant() {
    WildholdObj* obj = AddPlant({AddGround(true)});
    obj->pblock2->SetValue(pb_timeMode, 0, 1);
    plantNode->EvalWorldState(0);
    return obj;
  }
};

// Outside a render the host mesh stays empty even though the grown mesh has triangles.
// NOTIFY_PRE_RENDER empties the validity interval, so the next evaluation builds the full mesh.
// NOTIFY_POST_RENDER followed by an evaluation empties it again.
TEST_F(RenderKind, FullMeshOnlyBetweenPreAndPostRender) {
  WildholdObj* obj = GrownPlant();
  const int grown = static_cast<int>(obj->GrownTriangleCount());
  ASSERT_GT(grown, 0);
  EXPECT_EQ(obj->meshFull, 0);
  EXPECT_EQ(obj->mesh.getNumFaces(), 0);

  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_TRUE(obj->ivalid.Empty());
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->meshFull, 1);
  ASSERT_EQ(obj->mesh.getNumFaces(), grown);
  // Faces carry the plant parts as material ids, three fresh vertices each.
  for (int f = 0; f < grown; ++f) {
    const Face& face = obj->mesh.faces[static_cast<std::size_t>(f)];
    EXPECT_EQ(face.getMatID(), obj->grownMesh.parts[static_cast<std::size_t>(f)]);
    // Only the first index is checked: face 2 starts at vertex 6, so no two faces share a vertex.
    EXPECT_EQ(face.v[0], static_cast<DWORD>(3 * f));
  }
  // needDelete starts TRUE so that reading FALSE afterwards shows the object set it. During a
  // render the object's own mesh is returned and stays owned by the object.
  BOOL needDelete = TRUE;
  View view;
  EXPECT_EQ(obj->GetRenderMesh(0, plantNode, view, needDelete), &obj->mesh);
  EXPECT_FALSE(needDelete);

  BroadcastNotification(NOTIFY_POST_RENDER);
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->meshFull, 0);
  EXPECT_EQ(obj->mesh.getNumFaces(), 0);
}

// The pre-render notice reaches every live plant, not just one. The two light plants lose their
// validity, while the "Mesh, always" plant is already full and keeps its validity.
TEST_F(RenderKind, ARenderFlipsEveryLiveObject) {
  WildholdObj* first = GrownPlant();
  // plantNode always points at the most recently added plant, so the first plant's node is saved
  // before more plants are added.
  INode* firstNode = plantNode;
  WildholdObj* second = GrownPlant();
  WildholdObj* always = GrownPlant();
  always->pblock2->SetValue(pb_plantDisplay, 0, 0);  // "Mesh, always": already full
  // plantNode is now the node of the third plant, so this evaluation applies its new display mode.
  plantNode->EvalWorldState(0);
  ASSERT_EQ(always->meshFull, 1);

  BroadcastNotification(NOTIFY_PRE_RENDER);
  EXPECT_TRUE(first->ivalid.Empty());
  EXPECT_TRUE(second->ivalid.Empty());
  EXPECT_FALSE(always->ivalid.Empty());
  firstNode->EvalWorldState(0);
  EXPECT_EQ(first->mesh.getNumFaces(), static_cast<int>(first->GrownTriangleCount()));
  BroadcastNotification(NOTIFY_POST_RENDER);
  EXPECT_TRUE(first->ivalid.Empty());
  // The second plant was invalidated but never evaluated, so its mesh was never filled.
  EXPECT_EQ(second->meshFull, 0);  // never rebuilt during the render: still the empty mesh
  EXPECT_FALSE(always->ivalid.Empty());
}

// RenderBegin with a second argument of 1 is ignored. With 0, it sets inRenderBegin, and the next
// evaluation gives the full mesh. RenderEnd clears inRenderBegin and empties the validity
// interval, so the following evaluation drops back to an empty mesh.
TEST_F(RenderKind, RenderBeginAndEndOutsideTheMaterialEditor) {
  WildholdObj* obj = GrownPlant();
  obj->RenderBegin(0, 1);  // material editor: nothing changes
  EXPECT_EQ(obj->inRenderBegin, 0);
  EXPECT_FALSE(obj->ivalid.Empty());

  obj->RenderBegin(0, 0);
  EXPECT_EQ(obj->inRenderBegin, 1);
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->meshFull, 1);
  obj->RenderEnd(0);
  EXPECT_EQ(obj->inRenderBegin, 0);
  EXPECT_TRUE(obj->ivalid.Empty());
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->mesh.getNumFaces(), 0);
}

// Outside a render, GetRenderMesh returns a newly built mesh that the caller must delete, which is
// why needDelete is set and a unique_ptr holds it. The object itself stays light. In "Mesh,
// always" mode the object also keeps a full mesh of the same size.
TEST_F(RenderKind, RenderMeshOutsideARenderIsACopyAndTheObjectLetsGo) {
  WildholdObj* obj = GrownPlant();
  BOOL needDelete = FALSE;
  View view;
  std::unique_ptr<Mesh> copy(obj->GetRenderMesh(0, plantNode, view, needDelete));
  ASSERT_TRUE(needDelete);
  EXPECT_EQ(copy->getNumFaces(), static_cast<int>(obj->GrownTriangleCount()));
  EXPECT_EQ(obj->meshFull, 0);
  EXPECT_EQ(obj->mesh.getNumFaces(), 0);

  // "Mesh, always": the object keeps its full mesh.
  obj->pblock2->SetValue(pb_plantDisplay, 0, 0);
  copy.reset(obj->GetRenderMesh(0, plantNode, view, needDelete));
  EXPECT_EQ(obj->meshFull, 1);
  EXPECT_EQ(obj->mesh.getNumFaces(), copy->getNumFaces());
}

TEST_F(RenderKind, TheHostGetsOnlyFiniteVertices) {
  // A plant node scaled by 1e-13 keeps its plan in object space, 1e13 times larger:
  // the inverse of its transform must be right, though its determinant has no float
  // reciprocal.
  WildholdObj* obj = AddPlant({AddGround(true)});
  // A scale of 1e-13 on each axis gives a determinant of 1e-39. Its reciprocal, 1e39, is beyond
  // the largest float of about 3.4e38.
  plantNode->SetNodeTM(0, ScaleMatrix(Point3(1e-13f, 1e-13f, 1e-13f)));
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  ASSERT_GT(obj->GrownTriangleCount(), 0u);
  for (float v : obj->grownMesh.positions) ASSERT_TRUE(std::isfinite(v));
  // A triangle that is not finite, whatever made it, stays out of the host's mesh.
  const float nan = std::nanf("");
  // These are two painted triangles of nine floats each, and the second has NaN as its first x.
  // Only the first triangle may reach the host mesh.
  obj->paintedMesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 0, 1, 0, 0, 0, 1, 0};
  obj->paintedMesh.colours = {1, 1, 1, 1, 1, 1};
  obj->paintedMesh.parts = {1, 2};
  BOOL needDelete = FALSE;
  View view;
  std::unique_ptr<Mesh> mesh(obj->GetRenderMesh(0, plantNode, view, needDelete));
  ASSERT_TRUE(needDelete);
  // The count is the grown triangles plus the one finite painted triangle. The material id of face
  // 0 is the first painted part, so painted triangles come before grown ones.
  EXPECT_EQ(mesh->getNumFaces(), static_cast<int>(obj->GrownTriangleCount()) + 1);
  EXPECT_EQ(mesh->faces[0].getMatID(), 1);
  for (const Point3& p : mesh->verts)
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// Conversion creates exactly one TriObject holding the full mesh, and the object stays light
// afterwards. The caller owns the result and deletes it.
TEST_F(RenderKind, ConvertingGivesTheFullMeshAndFreesItAfter) {
  WildholdObj* obj = GrownPlant();
  const int before = tc::TriObjectsCreated();
  Object* tri = obj->ConvertToType(0, triObjectClassID);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tc::TriObjectsCreated(), before + 1);
  EXPECT_EQ(static_cast<TriObject*>(tri)->GetMesh().getNumFaces(), static_cast<int>(obj->GrownTriangleCount()));
  EXPECT_EQ(obj->meshFull, 0);
  tri->DeleteThis();
}

// In mode 0 ("Mesh, always") PrepareDisplay hands the display the full grown mesh. In mode 1
// ("Cloud, always") it hands on no faces.
TEST_F(RenderKind, PrepareDisplayFollowsTheModeAndHandsTheMeshOn) {
  WildholdObj* obj = GrownPlant();
  auto* display = static_cast<MaxSDK::Graphics::IObjectDisplay2*>(obj->GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID));
  ASSERT_NE(display, nullptr);
  obj->pblock2->SetValue(pb_plantDisplay, 0, 0);
  EXPECT_TRUE(display->PrepareDisplay(MaxSDK::Graphics::UpdateDisplayContext(0)));
  EXPECT_EQ(tc::LastPreparedFaces(), static_cast<int>(obj->GrownTriangleCount()));
  obj->pblock2->SetValue(pb_plantDisplay, 0, 1);
  display->PrepareDisplay(MaxSDK::Graphics::UpdateDisplayContext(0));
  EXPECT_EQ(tc::LastPreparedFaces(), 0);
}

// An empty subclass, so these tests run with PlantScene's setup and teardown under their own group
// name.
class ObjectLife : public PlantScene {};

// Cloning through RemapDir gives the copy its own parameter block, owned by the copy but pointing
// at the same target. The painted data is carried over. Samples and the plan are not carried over,
// and the copy is marked to measure and plan again.
TEST_F(ObjectLife, CloneKeepsPaintAndBlockButMeasuresAgain) {
  INode* ground = AddGround(true);
  WildholdObj* obj = AddPlant({ground});
  plantNode->EvalWorldState(0);
  obj->paintedMesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  obj->paintedMesh.colours = {1, 1, 1};
  obj->paintedMesh.parts = {1};
  obj->paintedStarts = {0, 1};
  obj->paintedItems.resize(1);

  RemapDir remap;
  auto* copy = static_cast<WildholdObj*>(remap.CloneRef(obj));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock2, obj->pblock2);
  EXPECT_EQ(copy->pblock2->GetOwner(), copy);
  EXPECT_EQ(copy->pblock2->GetINode(pb_targets, 0, 0), ground);
  EXPECT_EQ(copy->paintedMesh.parts, obj->paintedMesh.parts);
  EXPECT_EQ(copy->paintedItems.size(), 1u);
  EXPECT_TRUE(copy->samples.empty());
  EXPECT_TRUE(copy->plan.plants.empty());
  EXPECT_EQ(copy->measureDirty, 1);
  EXPECT_EQ(copy->planDirty, 1);

  // Independent: editing one leaves the other alone.
  copy->pblock2->SetValue(pb_weeds, 0, 2.5f);
  // The original still reads the default of 1, and its plan flag stays clear from its own
  // evaluation, so the copy's edit did not reach it.
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_weeds), 1.0f);
  EXPECT_EQ(obj->planDirty, 0);
  // The painted plants show at once, before any plan.
  copy->pblock2->SetValue(pb_plantDisplay, 0, 0);
  // With an empty plan and "Mesh, always" mode, the painted triangle alone gives the copy at least
  // one face.
  copy->UpdateMesh(0);
  EXPECT_GE(copy->mesh.getNumFaces(), 1);
  copy->DeleteThis();
}

// Each object keeps the buffers of its BVH builds (measuring, planning) for its next
// build, and they go with it: deleted, or the scene reset.
TEST_F(ObjectLife, TheBuffersOfTheTargetBuildsGoWithTheObject) {
  using whbvh::testcontrol::KeptWorkspaceBytes;
  // The kept workspace must start at zero for the later comparisons to mean anything.
  ASSERT_EQ(KeptWorkspaceBytes(), 0u);
  INode* ground = AddGround(true);
  AddPlant({ground});
  plantNode->EvalWorldState(0);
  ASSERT_EQ(DriverCounts().plans, 1);
  const std::size_t first = KeptWorkspaceBytes();
  EXPECT_GT(first, 0u);

  AddPlant({ground});
  plantNode->EvalWorldState(0);
  ASSERT_EQ(DriverCounts().plans, 2);
  EXPECT_GT(KeptWorkspaceBytes(), first);
  // plantNode is the second plant's node here, so only that plant's buffers go and the first
  // plant's bytes remain.
  ip()->DeleteNode(plantNode);
  EXPECT_EQ(KeptWorkspaceBytes(), first);
  // A scene reset releases the buffers of every remaining object.
  tc::ResetScene();
  EXPECT_EQ(KeptWorkspaceBytes(), 0u);
}

// The local box must hold every grown vertex. The world box must hold the local box shifted by the
// node's 100-unit x translation, and also both corners of samplesBox. With no node, the world box
// starts at samplesBox.
TEST_F(ObjectLife, BoundsCoverPlantsAndSamples) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  plantNode->SetNodeTM(0, TransMatrix(Point3(100.0f, 0.0f, 0.0f)));
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  plantNode->EvalWorldState(0);
  Box3 local;
  obj->GetLocalBoundBox(0, plantNode, nullptr, local);
  ASSERT_FALSE(local.IsEmpty());
  // Positions are read as x, y, z triples, and the i + 2 bound stops a trailing partial triple
  // from being read.
  for (std::size_t i = 0; i + 2 < obj->grownMesh.positions.size(); i += 3)
    ASSERT_TRUE(local.Contains(Point3(&obj->grownMesh.positions[i])));

  Box3 world;
  obj->GetWorldBoundBox(0, plantNode, nullptr, world);
  EXPECT_TRUE(world.Contains(local.Min() + Point3(100.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(world.Contains(obj->samplesBox.Min()));
  EXPECT_TRUE(world.Contains(obj->samplesBox.Max()));

  Box3 noNode;
  obj->GetWorldBoundBox(0, nullptr, nullptr, noNode);
  EXPECT_EQ(noNode.Min(), obj->samplesBox.Min());
}

// Moving the mouse continues creation and leaves the matrix at the origin, while the first click
// places the object. A click with point index 1 ends creation. An abort, a view that is not alive,
// or a null view all return CREATE_ABORT.
TEST_F(ObjectLife, CreatedWithOneClick) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  CreateMouseCallBack* cb = obj->GetCreateMouseCallBack();
  ASSERT_NE(cb, nullptr);
  ViewExp view(true, 0.5f, 1.0f);
  Matrix3 mat;
  EXPECT_EQ(cb->proc(&view, MOUSE_FREEMOVE, 0, 0, IPoint2{3, 4}, mat), CREATE_CONTINUE);
  EXPECT_EQ(mat.GetTrans(), Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 0, 0, IPoint2{7, 4}, mat), CREATE_CONTINUE);
  EXPECT_EQ(mat.GetTrans(), Point3(4.0f, -2.0f, 0.0f));  // 3.5 snapped to the 1-unit grid
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 1, 0, IPoint2{7, 4}, mat), CREATE_STOP);
  EXPECT_EQ(cb->proc(&view, MOUSE_ABORT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
  ViewExp dead(false);
  EXPECT_EQ(cb->proc(&dead, MOUSE_POINT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
  EXPECT_EQ(cb->proc(nullptr, MOUSE_POINT, 0, 0, IPoint2{}, mat), CREATE_ABORT);
  obj->DeleteThis();
}

// BeginEditParams opens two rollup pages and records the object as the edited one, in both
// EditedObject and TimeDlgProc. The initial status line asks for a target. EndEditParams undoes
// all three.
TEST_F(ObjectLife, RolloutsOpenAndCloseWithTheEditedObject) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  const int pages = ip()->RollupPageCount();
  obj->BeginEditParams(ip(), 0, nullptr);
  EXPECT_EQ(EditedObject(), obj);
  EXPECT_EQ(TimeDlgProc.obj, obj);
  EXPECT_EQ(ip()->RollupPageCount(), pages + 2);
  HWND main = EditedRollout(obj, map_main);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(simwin::testcontrol::ItemText(main, IDC_STATUS_TEXT), L"Add a OstluneCity (or any mesh) to the list.");

  simwin::testcontrol::ClickButton(main, IDC_AGE_BUILDINGS);
  // With no targets in the list, the aging button reports 0 objects.
  EXPECT_EQ(obj->statusText,
            L"Aging added to 0 object(s): grime, moss and broken glass follow this object's years.");

  obj->EndEditParams(ip(), 0, nullptr);
  EXPECT_EQ(EditedObject(), nullptr);
  EXPECT_EQ(TimeDlgProc.obj, nullptr);
  EXPECT_EQ(ip()->RollupPageCount(), pages);
  obj->DeleteThis();
}

// Deleting the object while it is being edited must clear both edit pointers, close its pages and
// remove it from LiveObjects.
TEST_F(ObjectLife, DeletedWhileEditedLeavesNoPointerBehind) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  const int pages = ip()->RollupPageCount();
  obj->BeginEditParams(ip(), 0, nullptr);
  HWND main = EditedRollout(obj, map_main);
  // The time rollout's window comes from the descriptor's parameter map for map_time, so it can be
  // checked after the object is gone.
  HWND time = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_time)->GetHWnd();
  obj->DeleteThis();
  EXPECT_EQ(EditedObject(), nullptr);
  EXPECT_EQ(TimeDlgProc.obj, nullptr);
  EXPECT_EQ(ip()->RollupPageCount(), pages);
  for (WildholdObj* live : LiveObjects()) EXPECT_NE(live, obj);
  // The descriptor's dialogs are still up: their buttons now do nothing.
  ASSERT_TRUE(IsWindow(main));
  ASSERT_TRUE(IsWindow(time));
  // Each button is clicked after the deletion to show that none of them reaches the deleted
  // object. The descriptor's EndEditParams then closes the dialogs.
  simwin::testcontrol::ClickButton(main, IDC_MEASURE_AGAIN);
  simwin::testcontrol::ClickButton(main, IDC_AGE_BUILDINGS);
  simwin::testcontrol::ClickButton(time, IDC_FREEZE);
  simwin::testcontrol::ClickButton(time, IDC_REBUILD_PLAN);
  WildholdObjClassDesc.EndEditParams(ip(), nullptr, 0, nullptr);
}

}  // namespace
