/*
 * Tests RenderElementList's ownership and lookup rules, and the ScriptedProgress test double.
 * CountedElement raises a shared counter when built and lowers it when destroyed. That lets the
 * test see when the list deletes an element it drops or holds.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/render/render_cycle.h"
#include "platform/host/render/render_element.h"
#include "platform/host/render/render_progress_test_control.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

// Counts how many of its kind are alive.
class CountedElement : public IRenderElement {
public:
  // alive must outlive every element built on it.
  explicit CountedElement(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedElement() override { --*alive_; }
  void SetEnabled(BOOL) override {}
  BOOL IsEnabled() override { return TRUE; }
  void SetFilterEnabled(BOOL) override {}
  BOOL IsFilterEnabled() override { return TRUE; }
  void SetElementName(const MCHAR*) override {}
  const MCHAR* ElementName() override { return L"counted"; }
  void SetPBBitmap(PBBitmap*&) override {}
  void GetPBBitmap(PBBitmap*& b) override { b = nullptr; }

private:
  int* alive_;
};

TEST(RenderElementList, HoldsItsElementsByReferenceAndDeletesThemWithIt) {
  tc::ResetAll();
  int alive = 0;
  {
    simhost::RenderElementList list;
    auto* a = new CountedElement(&alive);
    auto* b = new CountedElement(&alive);
    // The same element twice and null are both refused.
    EXPECT_TRUE(list.AddRenderElement(a));
    EXPECT_FALSE(list.AddRenderElement(a)) << "listed once";
    EXPECT_FALSE(list.AddRenderElement(nullptr));
    EXPECT_TRUE(list.AddRenderElement(b));
    EXPECT_TRUE(list.GetElementsActive());
    ASSERT_EQ(list.NumRenderElements(), 2);
    EXPECT_EQ(list.GetRenderElement(0), a);
    // Indices outside 0..count-1 return null.
    EXPECT_EQ(list.GetRenderElement(2), nullptr);
    EXPECT_EQ(list.GetRenderElement(-1), nullptr);

    EXPECT_TRUE(list.RemoveRenderElement(a));
    EXPECT_EQ(alive, 1) << "an element the list drops goes with it";
    EXPECT_FALSE(list.RemoveRenderElement(a));
    EXPECT_EQ(list.GetRenderElement(0), b);

    // An element something else deletes leaves an empty slot, not a dangling one.
    auto* c = new CountedElement(&alive);
    list.AddRenderElement(c);
    // Deleting a listed element from outside leaves a null slot, so the count stays 2.
    delete c;
    EXPECT_EQ(list.NumRenderElements(), 2);
    EXPECT_EQ(list.GetRenderElement(1), nullptr);
    list.SetElementsActive(false);
    EXPECT_FALSE(list.GetElementsActive());

    // The render parameters hand the list to the renderer.
    RendParams params;
    EXPECT_EQ(params.GetRenderElementMgr(), nullptr);
    params.elementMgr = &list;
    EXPECT_EQ(params.GetRenderElementMgr(), &list);
  }
  // b was still listed, so the list's destruction deleted it and the counter is back to 0.
  EXPECT_EQ(alive, 0);
}

TEST(ScriptedProgress, RecordsWhatItShowsAndCancelsFromTheCallAsked) {
  tc::ScriptedProgress progress;
  // From call 2 on, every Progress returns RENDPROG_ABORT.
  progress.AbortAtCall(2);
  int hooked = 0;
  progress.OnProgress([&](int call, int, int) { hooked = call; });
  progress.SetTitle(L"title");
  EXPECT_EQ(progress.Progress(1, 4), RENDPROG_CONTINUE);
  EXPECT_EQ(progress.Progress(2, 4), RENDPROG_ABORT);
  EXPECT_EQ(progress.Progress(3, 4), RENDPROG_ABORT);
  // The hook sees each call's number, so after three calls it holds 3.
  EXPECT_EQ(hooked, 3);
  ASSERT_EQ(progress.titles.size(), 1u);
  EXPECT_EQ(progress.titles[0], L"title");
  // Every Progress call is recorded with its arguments, the aborted ones included.
  EXPECT_EQ(progress.calls.size(), 3u);
  EXPECT_EQ(progress.calls[1], std::make_pair(2, 4));
}

}  // namespace
