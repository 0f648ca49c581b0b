/*
 * Tests the scene core. It covers notification callbacks run per code, dependents notified through
 * a chain of references, refusal of loops, SimpleObject2 rebuilds and conversion to a tri object,
 * the node tree with transforms and deletion, node parameters, node materials, the tone-operator
 * interface and the prompt line. Recorder logs each message it receives as "name:message:part" and
 * returns a chosen answer. Plane builds a two-vertex mesh from its size parameter and takes its
 * validity from the parameter block, so a change in the block is what makes it rebuild.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/render/tone_operator.h"
#include "platform/host/scene/object.h"
#include "platform/host/params/param_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tc = simhost::testcontrol;

namespace {

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

// A target that records the messages it gets and passes them on.
class Recorder : public ReferenceTarget {
public:
  // answer is returned from NotifyRefChanged for every message.
  explicit Recorder(std::vector<std::string>* log, std::string name, RefResult answer = REF_SUCCEED)
      : log_(log), name_(std::move(name)), answer_(answer) {}
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return refs_[i]; }
  void SetReference(int i, RefTargetHandle r) override { refs_[i] = r; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage msg, BOOL) override {
    log_->push_back(name_ + ":" + std::to_string(msg) + ":" + std::to_string(part));
    return answer_;
  }
  void DeleteThis() override {}  // lives on the stack
  RefTargetHandle refs_[2] = {nullptr, nullptr};

private:
  std::vector<std::string>* log_;
  std::string name_;
  RefResult answer_;
};

class Plane : public SimpleObject2 {
public:
  explicit Plane(ParamBlockDesc2* desc) { ReplaceReference(0, CreateParameterBlock2(desc, this)); }
  Class_ID ClassID() override { return Class_ID(77, 0); }
  // Vertex 1 sits at (size,size,0), so the mesh's extent follows the parameter.
  void BuildMesh(TimeValue t) override {
    ++builds;
    const float s = pblock2->GetFloat(0, t);
    mesh.setNumVerts(2);
    mesh.setVert(0, 0.0f, 0.0f, 0.0f);
    mesh.setVert(1, s, s, 0.0f);
    ivalid = FOREVER;
    // The validity starts at FOREVER and is narrowed by the block, so constant parameters never
    // force a rebuild.
    pblock2->GetValidity(t, ivalid);
  }
  int builds = 0;
};

ParamBlockDesc2& PlaneDesc() {
  // Built once and shared by every Plane: parameter 0 is the size and parameter 1 a target node.
  static ParamBlockDesc2* desc = [] {
    auto* d = new ParamBlockDesc2(0, L"plane", 0, nullptr, 0, 0);
    d->AddParam(0, L"size", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f).Range(0.0f, 100.0f);
    d->AddParam(1, L"target", TYPE_INODE, 0);
    return d;
  }();
  return *desc;
}

// A global, because a callback receives only its own pointer and the NotifyInfo.
std::vector<int>* gOrder = nullptr;
// Records the pointed-to int times 100 plus the code, so each entry shows which registration ran
// and for which code.
void First(void* p, NotifyInfo* info) { gOrder->push_back(*static_cast<int*>(p) * 100 + info->intcode); }

}  // namespace

TEST_F(SceneTest, NotificationsRunInRegistrationOrderPerCode) {
  std::vector<int> order;
  gOrder = &order;
  int a = 1, b = 2, c = 3;
  RegisterNotification(First, &b, NOTIFY_PRE_RENDER);
  RegisterNotification(First, &a, NOTIFY_PRE_RENDER);
  RegisterNotification(First, &c, NOTIFY_POST_RENDER);
  // Returns the number of callbacks run: the two PRE_RENDER ones, and none for a code nobody
  // registered.
  EXPECT_EQ(BroadcastNotification(NOTIFY_PRE_RENDER), 2);
  EXPECT_EQ(BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN), 0);
  BroadcastNotification(NOTIFY_POST_RENDER);
  // 220 before 120 shows b, registered first, ran before a.
  EXPECT_EQ(order, (std::vector<int>{220, 120, 321}));
  gOrder = nullptr;
}

TEST_F(SceneTest, DependentsAreNotifiedInOrderAndMessagesPropagate) {
  std::vector<std::string> log;
  Recorder target(&log, "t"), first(&log, "a"), second(&log, "b", REF_DONTCARE), top(&log, "top");
  first.ReplaceReference(0, &target);
  second.ReplaceReference(0, &target);
  top.ReplaceReference(0, &first);
  target.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  // Depth first: first, then its own dependent top, then second.
  EXPECT_EQ(log, (std::vector<std::string>{"a:80:2", "top:80:2", "b:80:2"}));
  // A reference that would close a loop is refused.
  EXPECT_EQ(target.ReplaceReference(0, &top), REF_FAIL);
  EXPECT_EQ(target.GetReference(0), nullptr);
  first.DeleteAllRefs();
  // Once first drops its reference, only second remains a dependent.
  EXPECT_EQ(target.NumDependents(), 1);
  top.DeleteAllRefs();
  second.DeleteAllRefs();
}

TEST_F(SceneTest, SimpleObjectRebuildsOnlyWhenInvalid) {
  auto* plane = new Plane(&PlaneDesc());
  INode* node = GetCOREInterface()->CreateObjectNode(plane, L"plane");
  node->EvalWorldState(0);
  // The validity is FOREVER, so a second time reuses the mesh.
  node->EvalWorldState(160);
  EXPECT_EQ(plane->builds, 1);
  plane->pblock2->SetValue(0, 0, 3.0f);  // a change empties the validity
  node->EvalWorldState(0);
  EXPECT_EQ(plane->builds, 2);
  Box3 box;
  plane->GetDeformBBox(0, box);
  // The deform box comes from the rebuilt mesh, with size 3 putting vertex 1 at x = 3.
  EXPECT_FLOAT_EQ(box.pmax.x, 3.0f);

  // Conversion returns a new TriObject, distinct from the plane, which the caller deletes; the
  // deletion counter confirms it.
  Object* tri = plane->ConvertToType(0, triObjectClassID);
  ASSERT_NE(tri, plane);
  EXPECT_EQ(tri->ClassID(), triObjectClassID);
  EXPECT_EQ(static_cast<TriObject*>(tri)->GetMesh().getNumVerts(), 2);
  tri->DeleteThis();
  EXPECT_EQ(tc::TriObjectsDeleted(), 1);
}

TEST_F(SceneTest, NodeTreeTransformsAndDeletion) {
  Interface* ip = GetCOREInterface();
  auto* plane = new Plane(&PlaneDesc());
  INode* a = ip->CreateObjectNode(plane, L"a");
  INode* b = ip->CreateObjectNode(nullptr, L"b");
  INode* c = ip->CreateObjectNode(nullptr, L"c");
  a->AttachChild(b);
  // b now hangs under a, so the root holds a and c, in creation order.
  EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 2);
  EXPECT_EQ(ip->GetRootNode()->GetChildNode(0), a);
  EXPECT_EQ(ip->GetRootNode()->GetChildNode(1), c);
  EXPECT_EQ(a->GetChildNode(0), b);
  EXPECT_TRUE(ip->GetRootNode()->IsRootNode());
  EXPECT_EQ(ip->GetINodeByHandle(b->GetHandle()), b);

  a->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
  Interval valid = FOREVER;
  const Point3 p = Point3(0, 0, 0) * a->GetObjectTM(0, &valid);
  EXPECT_EQ(p, Point3(1, 2, 3));
  // A plain translation with no animation keeps the validity at FOREVER.
  EXPECT_EQ(valid, FOREVER);

  // A node parameter reads null once its node is deleted.
  plane->pblock2->SetValue(1, 0, c);
  EXPECT_EQ(plane->pblock2->GetINode(1), c);
  const ULONG handle = c->GetHandle();
  ip->DeleteNode(c);
  EXPECT_EQ(plane->pblock2->GetINode(1), nullptr);
  EXPECT_EQ(ip->GetINodeByHandle(handle), nullptr);
  // Deleting a parent keeps its children in the scene.
  plane->pblock2->SetValue(1, 0, b);
  ip->DeleteNode(a);
  EXPECT_EQ(b->GetParentNode(), ip->GetRootNode());
}

TEST_F(SceneTest, NodeMaterialIsAReferenceThatPassesEditsOnAndGoesWithTheNode) {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(CreateNewTriObject(), L"box");
  auto* map = new tc::LambdaMap([](ShadeContext&, const Point3&) { return AColor(1, 0, 0, 1); });
  Mtl* first = tc::MakeBlockMtl(L"Fixture", Class_ID(5, 5), {{0, L"base_color_map", TYPE_TEXMAP, {}, map}});
  Mtl* second = tc::MakeBlockMtl(L"Fixture", Class_ID(5, 5), {});
  std::vector<std::string> log;
  Recorder watcher(&log, "w");
  watcher.ReplaceReference(0, node);

  node->SetMtl(first);
  // The material is held in the node's reference slot 1, which makes first a dependent of the
  // node.
  EXPECT_EQ(node->GetReference(1), first);
  EXPECT_EQ(first->NumDependents(), 1);
  map->SetEval([](ShadeContext&, const Point3&) { return AColor(0, 1, 0, 1); });
  node->SetMtl(second);  // the first, referenced by nothing else, is deleted
  EXPECT_EQ(node->GetMtl(), second);
  // The watcher hears three changes: setting first, the map edit passing up through first, and
  // setting second.
  EXPECT_EQ(log, (std::vector<std::string>{"w:80:8", "w:80:4", "w:80:8"}));

  log.clear();
  ip->DeleteNode(node);
  // Deleting the node sends the watcher a single message with PART_ALL and clears its reference.
  EXPECT_EQ(log, (std::vector<std::string>{"w:32:" + std::to_string(PART_ALL)}));
  EXPECT_EQ(watcher.GetReference(0), nullptr);
}

TEST_F(SceneTest, TheCoreAnswersItsToneOperatorInterface) {
  // Static, so the local struct's destructor can count into it.
  static int deleted = 0;
  struct Control : ToneOperator {
    ~Control() override { ++deleted; }
  };
  Interface* ip = GetCOREInterface();
  // An unknown interface id answers null.
  EXPECT_EQ(ip->GetInterface(Interface_ID(1, 2)), nullptr);
  auto* tone = static_cast<ToneOperatorInterface*>(ip->GetInterface(TONE_OPERATOR_INTERFACE));
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->GetToneOperator(), nullptr);
  auto* a = new Control;
  tone->SetToneOperator(a);
  EXPECT_EQ(tone->GetToneOperator(), a);
  EXPECT_TRUE(a->Active(0));
  a->SetActive(FALSE, 0);
  EXPECT_FALSE(a->Active(0));
  // Setting a new operator deletes the one it replaces.
  tone->SetToneOperator(new Control);
  EXPECT_EQ(deleted, 1);
  tc::ResetScene();  // the scene's control goes with it
  EXPECT_EQ(deleted, 2);
}

TEST_F(SceneTest, PromptLineStackAndTimedMessages) {
  Interface* ip = GetCOREInterface();
  ip->PushPrompt(L"Measuring...");
  ip->PushPrompt(L"Pass 1");
  ip->ReplacePrompt(L"Pass 2");
  EXPECT_EQ(ip->PromptStack(), (std::vector<MSTR>{L"Measuring...", L"Pass 2"}));
  ip->PopPrompt();
  ip->PopPrompt();
  ip->PopPrompt();  // popping an empty stack is harmless
  EXPECT_TRUE(ip->PromptStack().empty());
  ip->DisplayTempPrompt(L"GPU failed", 6000);
  ASSERT_EQ(ip->TempPrompts().size(), 1u);
  EXPECT_EQ(ip->TempPrompts()[0].msec, 6000);
  // With the core interface marked absent, GetCOREInterface returns null.
  tc::SetCoreInterfacePresent(false);
  EXPECT_EQ(GetCOREInterface(), nullptr);
}
