/*
 * Tests RunRenderCycle against a fake renderer that logs each call into the fixture's log through
 * gLog. The pre- and post-render notifications registered in SetUp log into the same place. The
 * expected logs pin the call order, and the return value is compared with the number of frames
 * that rendered successfully.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/render/render_cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tc = simhost::testcontrol;

namespace {

// Set in SetUp and cleared in TearDown; a logging call outside a test would dereference null.
std::vector<std::string>* gLog = nullptr;

void LogNotification(void*, NotifyInfo* info) {
  // Only pre- and post-render are registered, so any code that is not pre-render logs "post".
  gLog->push_back(info->intcode == NOTIFY_PRE_RENDER ? "pre" : "post");
}

class FakeRenderer : public Renderer {
public:
  int Open(INode* scene, INode* vnode, ViewParams* view, RendParams& rp, HWND, DefaultLight*, int,
           RendProgressCallback*) override {
    gLog->push_back("open");
    openScene = scene;
    openView = vnode;
    openParams = view;
    openMtlEdit = rp.inMtlEdit;
    // opens chooses whether Open reports success (1) or failure (0).
    return opens ? 1 : 0;
  }
  int Render(TimeValue t, Bitmap* bm, FrameRendParams&, HWND, RendProgressCallback*, ViewParams* view) override {
    gLog->push_back("render " + std::to_string(t));
    EXPECT_EQ(bm, output);
    EXPECT_EQ(view, openParams);
    // The frame equal to failingFrame returns 0; with the default -1, no frame fails.
    return t == failingFrame ? 0 : 1;
  }
  void Close(HWND, RendProgressCallback*) override { gLog->push_back("close"); }
  RendParamDlg* CreateParamDialog(IRendParams*, BOOL) override { return nullptr; }
  void ResetParams() override {}
  void DeleteThis() override {}

  bool opens = true;
  TimeValue failingFrame = -1;
  Bitmap* output = nullptr;
  INode* openScene = nullptr;
  INode* openView = nullptr;
  ViewParams* openParams = nullptr;
  BOOL openMtlEdit = FALSE;
};

class RenderCycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    tc::ResetAll();
    gLog = &log;
    RegisterNotification(LogNotification, nullptr, NOTIFY_PRE_RENDER);
    RegisterNotification(LogNotification, nullptr, NOTIFY_POST_RENDER);
  }
  void TearDown() override {
    tc::ResetAll();
    gLog = nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(RenderCycleTest, OpensRendersEachFrameAndClosesBetweenTheRenderNotifications) {
  Bitmap bitmap(4, 4);
  FakeRenderer renderer;
  renderer.output = &bitmap;
  renderer.failingFrame = 160;
  ViewParams view;
  INode* camera = GetCOREInterface()->CreateObjectNode(nullptr, L"camera");
  RenderCycle cycle;
  cycle.viewNode = camera;
  cycle.view = &view;
  cycle.output = &bitmap;
  cycle.params.inMtlEdit = TRUE;
  // Frame 160 fails, so 2 of 3 frames count, yet 320 still renders and the renderer still closes.
  EXPECT_EQ(RunRenderCycle(renderer, cycle, {0, 160, 320}), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "open", "render 0", "render 160", "render 320", "close", "post"}));
  EXPECT_EQ(renderer.openScene, GetCOREInterface()->GetRootNode()) << "no scene node: the whole scene";
  EXPECT_EQ(renderer.openView, camera);
  EXPECT_EQ(renderer.openParams, &view);
  EXPECT_EQ(renderer.openMtlEdit, TRUE);
}

TEST_F(RenderCycleTest, ARendererThatWillNotOpenRendersNothingButTheCycleStillEnds) {
  FakeRenderer renderer;
  renderer.opens = false;
  RenderCycle cycle;
  // Open fails, so no frame renders, but close and the post-render notification still follow.
  EXPECT_EQ(RunRenderCycle(renderer, cycle, {0, 160}), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "open", "close", "post"}));
}

}  // namespace
