// Modifier stacks: the derived object a node gets with its first modifier, the
// bottom-up evaluation on a mesh copy kept while valid, per-node local data,
// undoable adding, and reference loops through a modifier's parameters.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_block.h"
#include "platform/host/scene/derived_object.h"
#include "platform/host/undo/hold.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

constexpr ParamID kLift = 0;
constexpr ParamID kWatch = 1;

ParamBlockDesc2& LiftDesc() {
  static ParamBlockDesc2* desc = [] {
    auto* d = new ParamBlockDesc2(0, L"lift", 0, nullptr, 0, 0);
    d->AddParam(kLift, L"lift", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f).Range(-100.0f, 100.0f);
    d->AddParam(kWatch, L"watch", TYPE_INODE, 0);
    return d;
  }();
  return *desc;
}

struct Runs : LocalModData {
  int count = 0;
  LocalModData* Clone() override { return new Runs(*this); }
};

// Raises every vertex by its `lift` and appends one vertex (so its place in the
// stack shows); counts its runs per application in the local data.
class Lift : public Modifier {
public:
  Lift() { ReplaceReference(0, CreateParameterBlock2(&LiftDesc(), this)); }
  ~Lift() override { DeleteAllRefs(); }
  Class_ID ClassID() override { return Class_ID(0x4C1F7, 1); }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pb : nullptr; }
  void SetReference(int i, RefTargetHandle r) override {
    if (i == 0) pb = static_cast<IParamBlock2*>(r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Interval LocalValidity(TimeValue t) override {
    Interval valid = FOREVER;
    pb->GetValidity(t, valid);
    return valid;
  }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override {
    if (!mc.localData) mc.localData = new Runs();
    ++static_cast<Runs*>(mc.localData)->count;
    lastNode = node;
    auto* tri = static_cast<TriObject*>(os->obj);
    Mesh& mesh = tri->GetMesh();
    for (Point3& p : mesh.verts) p.z += pb->GetFloat(kLift, t);
    mesh.setNumVerts(mesh.getNumVerts() + 1, TRUE);
    tri->UpdateValidity(GEOM_CHAN_NUM, LocalValidity(t));
  }
  IParamBlock2* pb = nullptr;
  INode* lastNode = nullptr;
};

// An object whose block can name a node, as a plant object names its targets.
class Watcher : public SimpleObject2 {
public:
  Watcher() { ReplaceReference(0, CreateParameterBlock2(&LiftDesc(), this)); }
  Class_ID ClassID() override { return Class_ID(0x4C1F7, 2); }
  void BuildMesh(TimeValue) override { ivalid = FOREVER; }
};

class ModifierStackTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }

  INode* AddMesh(const MCHAR* name) {
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh().setNumVerts(1);
    return GetCOREInterface()->CreateObjectNode(tri, name);
  }
  static float TopZ(INode* node, TimeValue t = 0) {
    const Mesh& m = static_cast<TriObject*>(node->EvalWorldState(t).obj)->GetMesh();
    return m.verts[0].z;
  }
  static int Runs(INode* node, int index = 0) {
    auto* stack = static_cast<IDerivedObject*>(node->GetObjectRef());
    auto* runs = static_cast<struct Runs*>(stack->GetModContext(index)->localData);
    return runs ? runs->count : 0;
  }
};

TEST_F(ModifierStackTest, StackRunsBottomUpOnACopyAndKeepsItsResultWhileValid) {
  INode* node = AddMesh(L"box");
  Object* base = node->GetObjectRef();
  auto* lower = new Lift();
  auto* upper = new Lift();
  upper->pb->SetValue(kLift, 0, 10.0f);
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*node, *lower), 1);
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*node, *upper, 0), 1);

  auto* stack = static_cast<IDerivedObject*>(node->GetObjectRef());
  ASSERT_EQ(stack->SuperClassID(), GEN_DERIVOB_CLASS_ID);
  EXPECT_EQ(stack->ClassID(), derivObjClassID);
  EXPECT_EQ(stack->GetObjRef(), base);
  EXPECT_EQ(stack->FindBaseObject(), base);
  ASSERT_EQ(stack->NumModifiers(), 2);
  EXPECT_EQ(stack->GetModifier(0), upper);

  EXPECT_FLOAT_EQ(TopZ(node), 11.0f);
  EXPECT_EQ(static_cast<TriObject*>(base)->GetMesh().getNumVerts(), 1) << "the base object is untouched";
  EXPECT_EQ(static_cast<TriObject*>(node->EvalWorldState(0).obj)->GetMesh().getNumVerts(), 3);
  EXPECT_EQ(upper->lastNode, node);
  EXPECT_EQ(tc::PipelineRuns(), 1);
  TopZ(node, 4800);
  EXPECT_EQ(tc::PipelineRuns(), 1) << "constant parameters: valid forever";

  // A parameter change, or one of the base object, empties the kept result.
  lower->pb->SetValue(kLift, 0, 2.0f);
  EXPECT_FLOAT_EQ(TopZ(node), 12.0f);
  static_cast<TriObject*>(base)->GetMesh().verts[0].z = 1.0f;
  base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  EXPECT_FLOAT_EQ(TopZ(node), 13.0f);
  EXPECT_EQ(tc::PipelineRuns(), 3);
  EXPECT_EQ(Runs(node, 0), 3);

  // An animated value narrows the result to the instant.
  AnimateOn();
  upper->pb->SetValue(kLift, 4800, 20.0f);
  AnimateOff();
  TopZ(node, 2400);
  TopZ(node, 2400);
  TopZ(node, 2401);
  EXPECT_EQ(tc::PipelineRuns(), 5);
}

TEST_F(ModifierStackTest, EachNodeHasItsOwnContextForAnInstancedModifier) {
  INode* a = AddMesh(L"a");
  INode* b = AddMesh(L"b");
  auto* lift = new Lift();
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*a, *lift), 1);
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*b, *lift), 1);
  TopZ(a);
  TopZ(b);
  lift->pb->SetValue(kLift, 0, 3.0f);  // both stacks hear of it
  TopZ(a);
  EXPECT_EQ(Runs(a), 2);
  EXPECT_EQ(Runs(b), 1);
  EXPECT_EQ(lift->lastNode, a);
  GetCOREInterface()->DeleteNode(a);
  EXPECT_FLOAT_EQ(TopZ(b), 3.0f) << "the other node keeps the modifier";
}

TEST_F(ModifierStackTest, AddingIsOneUndoStepThatTakesTheStackAwayAgain) {
  INode* node = AddMesh(L"box");
  Object* base = node->GetObjectRef();
  auto* lift = new Lift();
  theHold.Begin();
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*node, *lift), 1);
  lift->pb->SetValue(kLift, 0, 5.0f);
  theHold.Accept(L"Lift it");
  EXPECT_FLOAT_EQ(TopZ(node), 5.0f);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(node->GetObjectRef(), base);
  EXPECT_FLOAT_EQ(TopZ(node), 0.0f);
  EXPECT_FLOAT_EQ(lift->pb->GetFloat(kLift), 1.0f);
  ASSERT_TRUE(theHold.Redo());
  ASSERT_NE(node->GetObjectRef(), base);
  EXPECT_FLOAT_EQ(TopZ(node), 5.0f);
  ASSERT_TRUE(theHold.Undo());
  // The record owns the modifier and the stack while undone, and frees them with itself.
  const int deleted = tc::TriObjectsDeleted();
  theHold.Reset();
  EXPECT_EQ(tc::TriObjectsDeleted(), deleted + 1) << "the stack's kept result goes with it";
  EXPECT_EQ(node->GetObjectRef(), base);

  // A second modifier on an existing stack undoes without touching the first.
  auto* first = new Lift();
  auto* second = new Lift();
  GetCOREInterface7()->AddModifier(*node, *first);
  theHold.Begin();
  GetCOREInterface7()->AddModifier(*node, *second);
  theHold.Accept(L"Second");
  ASSERT_TRUE(theHold.Undo());
  auto* stack = static_cast<IDerivedObject*>(node->GetObjectRef());
  ASSERT_EQ(stack->NumModifiers(), 1);
  EXPECT_EQ(stack->GetModifier(0), first);
}

TEST_F(ModifierStackTest, ModifierParametersTakePartInTheLoopCheck) {
  // `watcher` references `target` through its block, so a modifier on `target`
  // may not name `watcher`: the loop would run through the stack.
  INode* target = AddMesh(L"target");
  auto* watcherObj = new Watcher();
  watcherObj->pblock2->SetValue(kWatch, 0, target);
  INode* watcher = GetCOREInterface()->CreateObjectNode(watcherObj, L"watcher");

  auto* lift = new Lift();
  ASSERT_EQ(GetCOREInterface7()->AddModifier(*target, *lift), 1);
  lift->pb->SetValue(kWatch, 0, watcher);
  EXPECT_EQ(lift->pb->GetINode(kWatch), nullptr) << "the pick is refused";

  // A modifier that already names `watcher` is not added, and the node stays as it was.
  TriObject* plain = CreateNewTriObject();
  INode* other = GetCOREInterface()->CreateObjectNode(plain, L"other");
  auto* named = new Lift();
  named->pb->SetValue(kWatch, 0, watcher);
  watcherObj->pblock2->SetValue(kWatch, 0, other);
  EXPECT_EQ(GetCOREInterface7()->AddModifier(*other, *named), 0);
  EXPECT_EQ(other->GetObjectRef(), plain);
  named->DeleteThis();
}

TEST_F(ModifierStackTest, NodeValuesUndoByHandle) {
  INode* a = AddMesh(L"a");
  auto* lift = new Lift();
  theHold.Begin();
  lift->pb->SetValue(kWatch, 0, a);
  theHold.Accept(L"Watch");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(lift->pb->GetINode(kWatch), nullptr);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(lift->pb->GetINode(kWatch), a);
  ASSERT_TRUE(theHold.Undo());
  GetCOREInterface()->DeleteNode(a);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(lift->pb->GetINode(kWatch), nullptr) << "a node deleted since comes back as none";
  lift->DeleteThis();
}

}  // namespace
