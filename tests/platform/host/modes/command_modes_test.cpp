/*
 * Tests the host's command-mode stack, when the foreground is rebuilt on a mode switch, how mouse
 * input is fed to the current mode, and the scripted viewport. RecordingMode writes "enter"/"exit"
 * lines into the fixture's log vector and keeps every mouse call it receives in events. Tests
 * drive the host through Interface calls and the tc test-control functions. ResetScene runs before
 * and after each test, so each one starts with the select mode current and all counters at zero.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/modes/command_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace tc = simhost::testcontrol;

// One recorded mouse call; the defaulted == lets a whole expected sequence be compared with a
// single EXPECT_EQ.
struct Event {
  int msg, point, flags, x, y;
  bool operator==(const Event&) const = default;
};

// A mode that writes down what the host does with it.
class RecordingMode : public CommandMode, public MouseCallBack {
public:
  // log is held by reference, so the vector must outlive the mode. points is the click count
  // MouseProc reports, and fg is what ChangeFGProc returns.
  RecordingMode(std::string name, std::vector<std::string>& log, int points = 2,
                ChangeForegroundCallback* fg = nullptr)
      : name_(std::move(name)), log_(log), points_(points), fg_(fg) {}
  int Class() override { return 99; }
  int SuperClass() override { return 0; }
  int ID() override { return 7; }
  // The mode acts as its own mouse callback, so every proc call the host makes lands in events.
  MouseCallBack* MouseProc(int* numPoints) override {
    *numPoints = points_;
    return this;
  }
  ChangeForegroundCallback* ChangeFGProc() override { return fg_; }
  // Asks for a rebuild only when the mode being left does not draw the selected objects. For
  // example, leaving the select mode (CHANGE_FG_SELECTED) gives FALSE.
  BOOL ChangeFG(CommandMode* old) override { return old->ChangeFGProc() != CHANGE_FG_SELECTED; }
  void EnterMode() override { log_.push_back("enter " + name_); }
  void ExitMode() override { log_.push_back("exit " + name_); }
  // The returned answer goes back to the host; the third test shows that 0 ends the click
  // sequence.
  int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override {
    EXPECT_EQ(hwnd, tc::ViewportWindow());
    events.push_back({msg, point, flags, m.x, m.y});
    return answer;
  }

  std::vector<Event> events;
  int answer = 1;

private:
  std::string name_;
  std::vector<std::string>& log_;
  int points_;
  ChangeForegroundCallback* fg_;
};

class CommandModesTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetScene(); }
  void TearDown() override { tc::ResetScene(); }
  Interface& ip() { return *GetCOREInterface(); }
  std::vector<std::string> log;
};

TEST_F(CommandModesTest, SwitchingEntersAndExitsInOrderAndKeepsTheSelectModeBelow) {
  RecordingMode a("a", log), b("b", log);
  // After the reset the base of the stack is the select mode, and it reports CHANGE_FG_SELECTED.
  CommandMode* select = ip().GetCommandMode();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->ChangeFGProc(), CHANGE_FG_SELECTED);

  ip().SetCommandMode(&a);
  ip().SetCommandMode(&a);  // already current: nothing
  ip().PushCommandMode(&b);
  EXPECT_EQ(ip().GetCommandMode(), &b);
  ip().PopCommandMode();
  EXPECT_EQ(ip().GetCommandMode(), &a);
  // Returns to the select mode and exits a, which gives the last "exit a".
  ip().SetStdCommandMode(CID_OBJSELECT);
  EXPECT_EQ(ip().GetCommandMode(), select);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b", "enter a", "exit a"}));

  // Deleting the current mode leaves it for the one below; a buried one just goes.
  log.clear();
  ip().SetCommandMode(&a);
  ip().PushCommandMode(&b);
  // a lies under b, so it is dropped without an exit line and b stays current. Deleting b then
  // exits it and falls to select, not to the deleted a.
  ip().DeleteMode(&a);
  EXPECT_EQ(ip().GetCommandMode(), &b);
  ip().DeleteMode(&b);
  EXPECT_EQ(ip().GetCommandMode(), select);
  ip().PopCommandMode();  // the select mode stays
  EXPECT_EQ(ip().GetCommandMode(), select);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b"}));
}

TEST_F(CommandModesTest, TheForegroundIsRebuiltOnlyWhenTheModeLeftIsNotTheSelectedObjects) {
  // a claims to draw the selected objects; b's null ChangeFGProc does not.
  RecordingMode a("a", log, 2, CHANGE_FG_SELECTED), b("b", log, 2, nullptr);
  ip().SetCommandMode(&a);  // from the select mode
  EXPECT_EQ(tc::ForegroundChangeCount(), 0);
  ip().SetCommandMode(&b);  // from a mode of the selected objects
  EXPECT_EQ(tc::ForegroundChangeCount(), 0);
  // Each switch calls the new mode's ChangeFG with the old mode. select→a and a→b both leave a
  // CHANGE_FG_SELECTED mode, so only b→a counts.
  ip().SetCommandMode(&a);  // from b, which draws something else
  EXPECT_EQ(tc::ForegroundChangeCount(), 1);
}

TEST_F(CommandModesTest, TheMouseDrivesTheCurrentModesClickSequence) {
  RecordingMode m("m", log);
  ip().SetCommandMode(&m);
  // A return of -1 means the host delivered nothing. The free move carries point 0 and no flags,
  // the ctrl press opens point 0, and the drag is MOUSE_MOVE on point 1.
  EXPECT_EQ(tc::MouseFreeMove(1, 2), 1);
  EXPECT_EQ(tc::MousePress(3, 4, true), 1);
  EXPECT_EQ(tc::MousePress(3, 4), -1);  // the button is already down
  EXPECT_EQ(tc::MouseDrag(5, 6), 1);
  EXPECT_EQ(tc::MouseRelease(7, 8, true), 1);
  // The release completed the two-point sequence, so with no button down the drag and release
  // reach nothing.
  EXPECT_EQ(tc::MouseDrag(9, 9), -1);  // no button down
  EXPECT_EQ(tc::MouseRelease(9, 9), -1);
  const std::vector<Event> sequence = {
      {MOUSE_FREEMOVE, 0, 0, 1, 2},
      {MOUSE_POINT, 0, MOUSE_CTRL | MOUSE_LBUTTON, 3, 4},
      {MOUSE_MOVE, 1, MOUSE_LBUTTON, 5, 6},
      {MOUSE_POINT, 1, MOUSE_CTRL, 7, 8},
  };
  EXPECT_EQ(m.events, sequence);

  // An answer of 0 ends the sequence: the rest of the drag goes nowhere.
  m.events.clear();
  m.answer = 0;
  // The press returns the mode's 0 and ends the sequence. Restoring answer to 1 does not revive
  // it, so only the press is recorded.
  EXPECT_EQ(tc::MousePress(1, 1), 0);
  m.answer = 1;
  EXPECT_EQ(tc::MouseDrag(2, 2), -1);
  EXPECT_EQ(tc::MouseRelease(2, 2), -1);
  EXPECT_EQ(m.events.size(), 1u);

  // An abort ends a sequence in progress.
  m.events.clear();
  tc::MousePress(1, 1);
  // The abort reports point 1, the index the sequence reached after its press at point 0.
  tc::MouseAbort();
  EXPECT_EQ(tc::MouseDrag(2, 2), -1);
  ASSERT_EQ(m.events.size(), 2u);
  EXPECT_EQ(m.events[1].msg, MOUSE_ABORT);
  EXPECT_EQ(m.events[1].point, 1);

  // A one-click mode takes the press as its whole sequence.
  RecordingMode one("one", log, 1);
  ip().SetCommandMode(&one);
  // With one point the press completes the sequence, so the release has no target.
  tc::MousePress(1, 1);
  EXPECT_EQ(tc::MouseRelease(1, 1), -1);
  EXPECT_EQ(one.events.size(), 1u);
}

TEST_F(CommandModesTest, TheViewportGivesScriptedRaysAndCountsViewsAndRedraws) {
  ViewExp& live = ip().GetViewExp(tc::ViewportWindow());
  // A null window gives a view that is not alive, but it still counts as open until released.
  ViewExp& dead = ip().GetViewExp(nullptr);
  EXPECT_TRUE(live.IsAlive());
  EXPECT_FALSE(dead.IsAlive());
  EXPECT_EQ(tc::OpenViewCount(), 2);
  ip().ReleaseViewExp(dead);
  ip().ReleaseViewExp(live);
  EXPECT_EQ(tc::OpenViewCount(), 0);

  tc::SetScreenRay(10, 20, Point3(1.0f, 2.0f, 3.0f), Point3(0.0f, 1.0f, 0.0f));
  Ray ray;
  live.MapScreenToWorldRay(10.0f, 20.0f, ray);
  EXPECT_EQ(ray.p, Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(ray.dir, Point3(0.0f, 1.0f, 0.0f));
  // Other points look straight down on their ground point.
  live.MapScreenToWorldRay(4.0f, 5.0f, ray);
  EXPECT_EQ(ray.dir, Point3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(ray.p.x, 4.0f);
  EXPECT_EQ(ray.p.y, -5.0f);
  // The reset drops the scripted ray, so (10, 20) falls back to the downward default.
  tc::ResetScene();
  GetCOREInterface()->GetViewExp(tc::ViewportWindow()).MapScreenToWorldRay(10.0f, 20.0f, ray);
  EXPECT_EQ(ray.dir, Point3(0.0f, 0.0f, -1.0f));

  Interface& fresh = *GetCOREInterface();
  fresh.RedrawViews(0, REDRAW_INTERACTIVE);
  fresh.RedrawViews(0, REDRAW_INTERACTIVE);
  // No flag counts as REDRAW_NORMAL, and the unfiltered count sums all kinds: 2 + 1 = 3.
  fresh.RedrawViews(0);
  EXPECT_EQ(fresh.RedrawCount(REDRAW_INTERACTIVE), 2);
  EXPECT_EQ(fresh.RedrawCount(REDRAW_NORMAL), 1);
  EXPECT_EQ(fresh.RedrawCount(), 3);
}

}  // namespace
