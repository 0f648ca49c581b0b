/*
 * Tests the cloud renderer's Open and Close against a small scene of counting objects. Every
 * object, reference, indirect reference and custom attribute below the start node must get exactly
 * one RenderBegin and one RenderEnd, both at the time Open saw. Further tests cover starting from
 * a subtree, the material editor, and the host's render cycle. Others check which render elements
 * the renderer accepts, cloning and resetting the shared global settings, its descriptive strings,
 * and the developer-folder debug log.
 */
#include "renderer/cloud_renderer.h"

#include "common/developer_folder_test_control.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/render/render_cycle.h"
#include "platform/host/scene/custom_attrib.h"
#include "renderer/debug_log.h"
#include "tests/renderer/foreign_element.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace tc = simhost::testcontrol;

namespace {

// Per-name tally of how many begins and ends arrived and the time of the last of each; -1 means
// never called.
struct Calls {
  int begins = 0, ends = 0;
  TimeValue beginAt = -1, endAt = -1;
};
using CallLog = std::map<std::string, Calls>;

// Records the RenderBegin and RenderEnd calls it gets under its name.
template <class Base>
class Counted : public Base {
public:
  // The log is shared with the fixture. Entries are created on the first call through operator[],
  // so a name that is never called has no entry, which calls.count relies on.
  Counted(CallLog* log, std::string name) : log_(log), name_(std::move(name)) {}
  int RenderBegin(TimeValue t, ULONG) override {
    Calls& c = (*log_)[name_];
    ++c.begins;
    c.beginAt = t;
    // Returning 1 reports success to the caller.
    return 1;
  }
  int RenderEnd(TimeValue t) override {
    Calls& c = (*log_)[name_];
    ++c.ends;
    c.endAt = t;
    return 1;
  }

private:
  CallLog* log_;
  std::string name_;
};

class Leaf : public Counted<ReferenceTarget> {
public:
  using Counted::Counted;
  // Instances are fixture members, so DeleteThis does nothing rather than free memory the fixture
  // owns.
  void DeleteThis() override {}  // owned by the test
};

class Attrib : public Counted<CustAttrib> {
public:
  // Keeps its own copies of the log and name because Counted's are private. Clone needs them to
  // build the copy, and the " copy" suffix sends the copy's calls to a separate entry.
  Attrib(CallLog* log, std::string name) : Counted(log, name), log_(log), name_(std::move(name)) {}
  RefTargetHandle Clone(RemapDir&) override { return new Attrib(log_, name_ + " copy"); }

private:
  CallLog* log_;
  std::string name_;
};

// A scene object with two references (the second not kept in scene files) and
// indirect references.
class Prop : public Counted<Object> {
public:
  using Counted::Counted;
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return refs[i]; }
  void SetReference(int i, RefTargetHandle r) override { refs[i] = r; }
  // Only reference 0 is persistent, so "unsaved", reached through reference 1, shows that
  // non-persistent references are visited too.
  bool IsPersistentRef(int i) override { return i == 0; }
  // Indirect references come from a plain vector that SetUp fills.
  int NumIndirectRefs() override { return static_cast<int>(indirect.size()); }
  RefTargetHandle GetIndirectReference(int i) override { return indirect[static_cast<std::size_t>(i)]; }
  RefTargetHandle refs[2] = {nullptr, nullptr};
  std::vector<RefTargetHandle> indirect;
};

void AddAttrib(Animatable* owner, CallLog* log, const char* name) {
  // The container is allocated before the append so the attribute has a container to join.
  owner->AllocCustAttribContainer();
  owner->GetCustAttribContainer()->AppendCustAttrib(new Attrib(log, name));
}

// root (an attribute of its own)
//   a: prop A -> shared, "unsaved" (not kept in files), indirectly "indirect"; an attribute on the node
//     c: prop C -> shared
//   b: prop B -> shared; an attribute on the object
class CloudRendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Host state and render settings are reset before the scene is built, so each test starts at
    // time 0 with default settings, as the expected begin times of 0 show.
    tc::ResetAll();
    InitRenderSettings(&GlobalRenderSettings());
    Interface* ip = GetCOREInterface();
    auto* propA = new Prop(&calls, "A");
    // All three props share this one leaf. Its single expected begin shows that a target reached
    // from several objects is begun once.
    propA->ReplaceReference(0, &shared);
    propA->ReplaceReference(1, &unsaved);
    propA->indirect.push_back(&indirect);
    auto* propB = new Prop(&calls, "B");
    propB->ReplaceReference(0, &shared);
    AddAttrib(propB, &calls, "object attribute");
    auto* propC = new Prop(&calls, "C");
    propC->ReplaceReference(0, &shared);
    a = ip->CreateObjectNode(propA, L"a");
    ip->CreateObjectNode(propB, L"b");
    INode* c = ip->CreateObjectNode(propC, L"c");
    // c becomes a's child, so starting from a reaches C as well.
    a->AttachChild(c);
    AddAttrib(a, &calls, "node attribute");
    // The root's attribute is logged under its own name but left out of all_, because the walk
    // from the root node never reaches it.
    AddAttrib(ip->GetRootNode(), &calls, "root attribute");
  }
  void TearDown() override {
    tc::ResetAll();  // the props go with their nodes before the leaves
    InitRenderSettings(&GlobalRenderSettings());
  }
  // Checks that one begin and one end arrived, both at the given time. calls[name] adds an empty
  // entry for a missing name, which then fails on the counts.
  void ExpectEveryTargetPaired(TimeValue at, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const Calls& c = calls[name];
      EXPECT_EQ(c.begins, 1);
      EXPECT_EQ(c.ends, 1);
      EXPECT_EQ(c.beginAt, at);
      EXPECT_EQ(c.endAt, at);
    }
  }

  CallLog calls;
  // Fixture-owned leaves referenced by the props; they stay alive for the whole test.
  Leaf shared{&calls, "shared"}, unsaved{&calls, "unsaved"}, indirect{&calls, "indirect"};
  INode* a = nullptr;
  const std::vector<std::string> all_ = {"A", "B", "C", "shared", "unsaved", "indirect", "node attribute",
                                         "object attribute"};
};

TEST_F(CloudRendererTest, OpenAndClosePairEveryTargetOnceAtTheOpeningTime) {
  Interface* ip = GetCOREInterface();
  // Open runs at 480 and the time is moved to 960 before Close, yet every end must carry 480, the
  // time Open stored.
  ip->SetTime(480);
  OLCloudRenderer renderer;
  INode* camera = ip->CreateObjectNode(nullptr, L"camera");
  ViewParams view;
  view.fov = 0.5f;
  RendParams params;
  EXPECT_EQ(renderer.Open(ip->GetRootNode(), camera, &view, params, nullptr), 1);
  EXPECT_TRUE(renderer.begun);
  EXPECT_EQ(renderer.openTime, 480);
  EXPECT_EQ(renderer.sceneNode, ip->GetRootNode());
  EXPECT_EQ(renderer.viewNode, camera);
  EXPECT_TRUE(renderer.hasViewParams);
  EXPECT_FLOAT_EQ(renderer.viewParams.fov, 0.5f);
  EXPECT_FALSE(renderer.materialEditor);
  EXPECT_EQ(renderer.elementManager, nullptr);
  // Nothing ends before Close.
  for (const std::string& name : all_) EXPECT_EQ(calls[name].ends, 0) << name;

  ip->SetTime(960);  // the time moves on during the cycle
  renderer.Close(nullptr);
  ExpectEveryTargetPaired(480, all_);
  EXPECT_EQ(calls.count("root attribute"), 0u) << "the scene's root is not visited";
  // Close clears the stored scene node, view node and view parameters.
  EXPECT_FALSE(renderer.begun);
  EXPECT_EQ(renderer.sceneNode, nullptr);
  EXPECT_EQ(renderer.viewNode, nullptr);
  EXPECT_FALSE(renderer.hasViewParams);

  renderer.Close(nullptr);  // a second Close ends nothing more
  ExpectEveryTargetPaired(480, all_);
}

// Opening from node a reaches its object, its child c, their references and a's attribute, but not
// b or the root.
TEST_F(CloudRendererTest, ASubtreeBeginsOnlyWhatLiesBelowIt) {
  OLCloudRenderer renderer;
  RendParams params;
  renderer.Open(a, nullptr, nullptr, params, nullptr);
  renderer.Close(nullptr);
  ExpectEveryTargetPaired(0, {"A", "C", "shared", "unsaved", "indirect", "node attribute"});
  EXPECT_EQ(calls.count("B"), 0u);
  EXPECT_FALSE(renderer.hasViewParams);
}

TEST_F(CloudRendererTest, TheMaterialEditorBeginsNothing) {
  OLCloudRenderer renderer;
  RendParams params;
  // In the material editor, Open sets the flag and begins nothing, and Close then ends nothing, so
  // the log stays empty.
  params.inMtlEdit = TRUE;
  renderer.Open(GetCOREInterface()->GetRootNode(), nullptr, nullptr, params, nullptr);
  EXPECT_TRUE(renderer.materialEditor);
  EXPECT_FALSE(renderer.begun);
  renderer.Close(nullptr);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CloudRendererTest, TheHostsRenderCycleBeginsAndEndsTheScene) {
  OLCloudRenderer renderer;
  Bitmap output(8, 8);
  RenderCycle cycle;
  cycle.output = &output;
  // RunRenderCycle over times 0 to 160 returns 0 with nothing rendered, yet every target is still
  // paired at 0.
  EXPECT_EQ(RunRenderCycle(renderer, cycle, {0, 160}), 0) << "nothing renders before the render path";
  ExpectEveryTargetPaired(0, all_);
}

// The accepted ids run from part A 0x5E2C1A30 to 0x5E2C1A3B with part B 0x6C19E4A7, which gives
// 0x3B - 0x30 + 1 = 12 kinds. The cases check both ends, one past each end, a changed part B, the
// renderer's own id and a zero id.
TEST(CloudRenderer, AcceptsExactlyItsTwelveElements) {
  const struct {
    Class_ID id;
    bool accepted;
  } cases[] = {
      {Class_ID(0x5E2C1A30, 0x6C19E4A7), true},   // alpha
      {Class_ID(0x5E2C1A37, 0x6C19E4A7), true},   // Z depth
      {Class_ID(0x5E2C1A3B, 0x6C19E4A7), true},   // raw depth, the last
      {Class_ID(0x5E2C1A3C, 0x6C19E4A7), false},  // one past
      {Class_ID(0x5E2C1A2F, 0x6C19E4A7), false},  // one before
      {Class_ID(0x5E2C1A30, 0x6C19E4A8), false},  // another part B
      {Class_ID(0x5E2C1A01, 0x3D8B7F41), false},  // the renderer itself
      {Class_ID(0, 0), false},
  };
  OLCloudRenderer renderer;
  for (const auto& c : cases) {
    ForeignElement element(c.id);
    EXPECT_EQ(renderer.CompatibleWithRenderElement(element), c.accepted) << std::hex << c.id.PartA() << " " << c.id.PartB();
  }
}

TEST(CloudRenderer, ClonesShareTheSettingsAndResetRestoresTheDefaults) {
  tc::ResetAll();
  InitRenderSettings(&GlobalRenderSettings());
  OLCloudRenderer renderer;
  CallLog log;
  AddAttrib(&renderer, &log, "on the renderer");
  RemapDir remap;
  // The clone is a host object freed through DeleteThis, hence the custom deleter.
  std::unique_ptr<ReferenceTarget, void (*)(ReferenceTarget*)> clone(renderer.Clone(remap),
                                                                     [](ReferenceTarget* t) { t->DeleteThis(); });
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->ClassID(), Class_ID(0x5E2C1A01, 0x3D8B7F41));
  ASSERT_NE(clone->GetCustAttribContainer(), nullptr) << "the host's share of the clone";
  // The clone carries one attribute, the copy of the one added to the renderer.
  EXPECT_EQ(clone->GetCustAttribContainer()->GetNumCustAttribs(), 1);

  auto saved = [](ReferenceMaker& r) {
    ISave save;
    EXPECT_EQ(r.Save(&save), IO_OK);
    return save.Bytes();
  };
  const float exposure = 3.0f;
  // The settings are global, so an edit made through the name lookup appears in
  // GlobalRenderSettings and makes both saves identical.
  ASSERT_TRUE(SetSettingByName(L"exposure", &exposure, 1));
  EXPECT_EQ(saved(renderer), saved(*clone));
  EXPECT_EQ(GlobalRenderSettings().exposure, 3.0f);

  GlobalRenderSettings().aa = 64;
  GlobalRenderSettings().previewGridScale = 2.0f;
  GlobalRenderSettings().reserved[3] = 7;
  // ResetParams on the clone resets the global settings. memcmp then compares every byte,
  // including the reserved array, against a freshly initialised struct.
  static_cast<Renderer*>(clone.get())->ResetParams();
  RenderSettings defaults;
  InitRenderSettings(&defaults);
  EXPECT_EQ(std::memcmp(&GlobalRenderSettings(), &defaults, sizeof defaults), 0);
}

TEST(CloudRenderer, NamesItsPlatformAndVendor) {
  OLCloudRenderer renderer;
  MSTR text;
  renderer.GetPlatformInformation(text);
  EXPECT_EQ(text, L"GPU (CUDA), CPU fallback");
  renderer.GetVendorInformation(text);
  EXPECT_NE(text.find(L"OstluneWorks"), MSTR::npos);
  renderer.GetClassName(text);
  EXPECT_EQ(text, L"OstluneWildhold Render");
  EXPECT_EQ(renderer.SuperClassID(), RENDERER_CLASS_ID);
  EXPECT_EQ(renderer.CreateParamDialog(nullptr), nullptr);
  // No GPU object exists before a render.
  EXPECT_EQ(renderer.gpu, nullptr);
}

TEST(RendererDebugLog, WritesOnlyWhenTheDeveloperFolderExists) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent test runs from sharing the folder.
  const fs::path dir = fs::temp_directory_path() / ("wh_render_log_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  wh::testcontrol::SetDeveloperFolder(dir.string());
  // The folder does not exist yet, so the line is dropped and the folder is not created.
  DebugLog("lost %d", 1);
  EXPECT_FALSE(fs::exists(dir));

  fs::create_directories(dir);
  wh::testcontrol::SetDeveloperFolder(dir.string());
  DebugLog("Render t=%d %dx%d err=%s", 160, 640, 480, "none");
  DebugLog("  deck %d dens=%.3f", 0, 0.25);
  std::ifstream in(dir / "render_debug.txt");
  std::stringstream text;
  text << in.rdbuf();
  // Each call writes one line ending in a newline. The dropped first line is absent, so nothing
  // was held back while the folder was missing.
  EXPECT_EQ(text.str(), "Render t=160 640x480 err=none\n  deck 0 dens=0.250\n");
  // Clearing the folder keeps later tests from writing into the removed directory.
  wh::testcontrol::SetDeveloperFolder("");
  fs::remove_all(dir);
}

}  // namespace
