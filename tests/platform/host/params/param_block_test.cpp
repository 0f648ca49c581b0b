/*
 * Tests the parameter block: range clamping, notifying the accessor and the owner, animated keys,
 * undo through theHold, string and bitmap values, int and node tabs, dialog controls bound through
 * param maps, and cloning. SetUp describes eight parameters with ranges, accessors and controls
 * spread over two rollouts. It then creates the block, and Owner takes it as its only reference,
 * so tests reach it through pb_. SetLog records accessor calls and Owner counts REFMSG_CHANGE
 * messages, so tests can check which listener heard what.
 */
#include "platform/host/undo/hold.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_block.h"
#include "platform/host/params/param_map.h"
#include "platform/host/render/bitmap.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tc = simhost::testcontrol;
namespace wtc = simwin::testcontrol;

namespace {

// The parameter ids SetUp registers; tests pass them to every block call.
enum : ParamID { kSize = 0, kCount = 1, kMode = 2, kFlag = 3, kNodes = 4, kInts = 5, kName = 6, kPicture = 7 };

// Only parameters whose description names this accessor report here (size, count, ints, nodes,
// name); mode, flag and picture never do.
struct SetLog : PBAccessor {
  std::vector<ParamID> ids;
  std::vector<tab_changes> tabs;
  void Set(PB2Value&, ReferenceMaker*, ParamID id, int, TimeValue) override { ids.push_back(id); }
  void TabChanged(tab_changes c, Tab<PB2Value>*, ReferenceMaker*, ParamID, int, int) override { tabs.push_back(c); }
};

// Owner of a block: counts the change messages it gets.
class Owner : public ReferenceTarget {
public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return pb; }
  void SetReference(int, RefTargetHandle r) override { pb = static_cast<IParamBlock2*>(r); }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    // Only REFMSG_CHANGE is counted, so other reference messages leave changes untouched.
    if (m == REFMSG_CHANGE) ++changes;
    return REF_SUCCEED;
  }
  IParamBlock2* pb = nullptr;
  int changes = 0;
};

class ParamBlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    tc::ResetAll();
    // Size ranges over 0.5–10 and count over 1000–60000000; the dialog test types into their
    // fields 1004 and 1009.
    desc_.AddParam(kSize, L"size", TYPE_FLOAT, P_ANIMATABLE)
        .Default(1.0f).Range(0.5f, 10.0f).Accessor(&log_)
        .Spinner(0, EDITTYPE_FLOAT, 1004, 1005, 0.5f, L"Size");
    desc_.AddParam(kCount, L"count", TYPE_INT, 0)
        .Default(1000).Range(1000, 60000000).Accessor(&log_)
        .Spinner(0, EDITTYPE_INT, 1009, 1010, 10000.0f, L"Count");
    desc_.AddParam(kMode, L"mode", TYPE_INT, 0).Default(1).Range(0, 2)
        .ComboBox(0, 1006, {L"A", L"B", L"C"}, L"Mode");
    // The flag checkbox sits on rollout 1 as control 2048, not on the main rollout.
    desc_.AddParam(kFlag, L"flag", TYPE_BOOL, 0).Default(1).CheckBox(1, 2048, L"Flag");
    desc_.AddParam(kInts, L"ints", TYPE_INT_TAB, P_VARIABLE_SIZE).Accessor(&log_);
    // List 1001 shows the nodes, 1002 picks and adds one, and 1003 removes the selected one.
    desc_.AddParam(kNodes, L"nodes", TYPE_INODE_TAB, P_VARIABLE_SIZE).Accessor(&log_)
        .NodeList(0, 1001, 1002, 1003, L"Nodes");
    desc_.AddParam(kName, L"name", TYPE_STRING, 0).Accessor(&log_);
    desc_.AddParam(kPicture, L"picture", TYPE_BITMAP, 0);
    // Button 1017 is bound to no parameter; its click goes only to the user dialog proc.
    desc_.AddRollout(0, 101, L"Main", 108, 240).extraControls.push_back({1017, L"BUTTON", L"GO"});
    desc_.AddRollout(1, 401, L"Other", 108, 100);
    owner_ = new Owner();
    // The block is created with owner_ as its owner and stored through SetReference, which is
    // where pb_ is read from.
    owner_->ReplaceReference(0, CreateParameterBlock2(&desc_, owner_));
    pb_ = owner_->pb;
  }
  void TearDown() override {
    owner_->DeleteAllRefs();  // harmless when a test already dropped the block
    delete owner_;
    tc::ResetAll();
  }

  SetLog log_;
  ParamBlockDesc2 desc_{0, L"testParams", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0};
  Owner* owner_ = nullptr;
  IParamBlock2* pb_ = nullptr;
};

}  // namespace

TEST_F(ParamBlockTest, KeysFurtherApartThanAnIntCountsInterpolate) {
  // The earliest time and frame 0 (which keeps the old value) lie 2^31 ticks apart.
  AnimateOn();
  pb_->SetValue(kSize, INT_MIN, 3.0f);
  AnimateOff();
  ASSERT_EQ(pb_->KeyCount(kSize), 2);
  // Between 1 at frame 0 and 3 at INT_MIN, the halfway time gives 2 and the quarter-way time gives
  // 1 + 0.25·2 = 1.5.
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, INT_MIN / 2), 2.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, INT_MIN / 4), 1.5f);
}

TEST_F(ParamBlockTest, ClampsToRangesAndNotifiesOwnerAfterAccessor) {
  struct Case {
    ParamID id;
    float in;
    float expected;
  };
  // Each value is written at time 0, as a float or an int by parameter type. For example size 20
  // clamps to 10, count 999 to 1000 and mode 5 to 2.
  const Case cases[] = {{kSize, 20.0f, 10.0f}, {kSize, -3.0f, 0.5f}, {kSize, 2.5f, 2.5f},
                        {kCount, 999.0f, 1000.0f}, {kCount, 7e7f, 6e7f}, {kMode, 5.0f, 2.0f}};
  for (const Case& c : cases) {
    if (pb_->GetParameterType(c.id) == TYPE_FLOAT) {
      pb_->SetValue(c.id, 0, c.in);
      EXPECT_FLOAT_EQ(pb_->GetFloat(c.id), c.expected) << c.id;
    } else {
      pb_->SetValue(c.id, 0, static_cast<int>(c.in));
      EXPECT_EQ(pb_->GetInt(c.id), static_cast<int>(c.expected)) << c.id;
    }
  }
  // Every set notifies the owner, but mode has no accessor, so the log holds only the five size
  // and count ids.
  EXPECT_EQ(owner_->changes, 6);
  EXPECT_EQ(log_.ids, (std::vector<ParamID>{kSize, kSize, kSize, kCount, kCount}));
  // An unknown id and a value of the wrong type are both refused.
  EXPECT_FALSE(pb_->SetValue(99, 0, 1.0f));
  EXPECT_FALSE(pb_->SetValue(kSize, 0, static_cast<INode*>(nullptr)));
  // A bool parameter stores 7 as 1.
  pb_->SetValue(kFlag, 0, 7);
  EXPECT_EQ(pb_->GetInt(kFlag), 1);
}

TEST_F(ParamBlockTest, AnimateModeWritesKeysThatInterpolate) {
  Interval valid = FOREVER;
  pb_->GetValidity(0, valid);
  EXPECT_EQ(valid, FOREVER);
  AnimateOn();
  pb_->SetValue(kSize, 0, 2.0f);
  EXPECT_EQ(pb_->KeyCount(kSize), 1);
  valid = FOREVER;
  pb_->GetValidity(100, valid);
  EXPECT_EQ(valid, FOREVER) << "one key is still constant";
  pb_->SetValue(kSize, 4800, 6.0f);
  // count lacks P_ANIMATABLE, so even in animate mode the value is written without a key.
  pb_->SetValue(kCount, 4800, 5000);  // not animatable: no key
  AnimateOff();
  EXPECT_EQ(pb_->KeyCount(kSize), 2);
  EXPECT_EQ(pb_->KeyCount(kCount), 0);
  // Keys 2 at 0 and 6 at 4800 give 4 at 2400, and times outside the keys hold the end values.
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 2400), 4.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, -100), 2.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 9600), 6.0f);
  valid = FOREVER;
  float v = 0.0f;
  // Between keys the value changes every tick, so validity narrows to the one instant.
  pb_->GetValue(kSize, 2400, v, valid);
  EXPECT_EQ(valid, Interval(2400, 2400));

  // A first key away from frame 0 keeps the old value at 0.
  AnimateOn();
  pb_->SetValue(kSize, 0, 1.0f);
  pb_->ResetAll();
  // After ResetAll the value reads 1 at frame 0. The first key at 1600 adds a second key at 0 that
  // holds that 1.
  pb_->SetValue(kSize, 1600, 3.0f);
  AnimateOff();
  EXPECT_EQ(pb_->KeyCount(kSize), 2);
  EXPECT_EQ(pb_->KeyTime(kSize, 0), 0);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 0), 1.0f);
  // Outside animate mode an animated value shifts as a whole.
  pb_->SetValue(kSize, 800, 3.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 0), 2.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 1600), 4.0f);
  // ... and its keys stay within the range.
  pb_->SetValue(kSize, 800, 1.0f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 0), 0.5f);
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize, 1600), 2.0f);
}

TEST_F(ParamBlockTest, UndoAndRedoRestoreValuesAsOneStep) {
  // Both sets inside the hold form one step named "Freeze". The set after Accept is not recorded,
  // so undo falls back to the defaults 1 and 1000.
  theHold.Begin();
  pb_->SetValue(kSize, 0, 4.0f);
  pb_->SetValue(kCount, 0, 2000);
  theHold.Accept(L"Freeze");
  pb_->SetValue(kSize, 0, 5.0f);  // no hold: not undoable
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Freeze");
  const int before = owner_->changes;
  EXPECT_TRUE(theHold.Undo());
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize), 1.0f);
  EXPECT_EQ(pb_->GetInt(kCount), 1000);
  EXPECT_GT(owner_->changes, before);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  // Redo restores what stood before the undo (5), not what the step recorded (4).
  EXPECT_TRUE(theHold.Redo());
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize), 5.0f) << "redo brings back the state the undo left";
  EXPECT_EQ(pb_->GetInt(kCount), 2000);
  EXPECT_FALSE(theHold.Redo());

  // Cancel rolls back what the open hold recorded.
  theHold.Begin();
  pb_->SetValue(kSize, 0, 9.0f);
  // Cancel restores 5 and adds no step; the one step counted is "Freeze", put back by the redo.
  theHold.Cancel();
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize), 5.0f);
  EXPECT_EQ(theHold.UndoStepCount(), 1);

  // Undo after the block is gone leaves nothing dangling.
  theHold.Begin();
  pb_->SetValue(kSize, 0, 7.0f);
  theHold.Accept(L"Late");
  // The owner drops the block before the held step is undone and redone, and both calls still
  // succeed.
  owner_->DeleteAllRefs();
  EXPECT_TRUE(theHold.Undo());
  EXPECT_TRUE(theHold.Redo());
}

TEST_F(ParamBlockTest, StringsAndBitmapsHoldNoneUntilSetAndUndoAsOtherValues) {
  EXPECT_EQ(pb_->GetStr(kName), nullptr);
  EXPECT_EQ(pb_->GetBitmap(kPicture), nullptr);
  // Only their own types read or write them.
  EXPECT_FALSE(pb_->SetValue(kSize, 0, L"text"));
  Interval valid = FOREVER;
  const MCHAR* text = L"sentinel";
  // Reading an int parameter as text fails.
  EXPECT_FALSE(pb_->GetValue(kCount, 0, text, valid));
  PBBitmap* none = nullptr;
  EXPECT_FALSE(pb_->SetValue(kName, 0, none));

  const int changes = owner_->changes;
  theHold.Begin();
  EXPECT_TRUE(pb_->SetValue(kName, 0, L"first"));
  Bitmap picture(2, 2);
  // The block keeps its own PBBitmap, whose bm points at the same Bitmap, so picture must outlive
  // the block's use of it.
  PBBitmap given(&picture);
  EXPECT_TRUE(pb_->SetValue(kPicture, 0, &given));
  theHold.Accept(L"Name");
  EXPECT_STREQ(pb_->GetStr(kName), L"first");
  ASSERT_NE(pb_->GetBitmap(kPicture), nullptr);
  EXPECT_EQ(pb_->GetBitmap(kPicture)->bm, &picture);
  EXPECT_NE(pb_->GetBitmap(kPicture), &given) << "the block holds a copy";
  // Each of the two sets notifies the owner, but only the name reaches the accessor log, because
  // picture has none.
  EXPECT_EQ(owner_->changes, changes + 2);
  EXPECT_EQ(log_.ids.back(), kName);

  // An empty text is a text; null is none.
  pb_->SetValue(kName, 0, L"");
  EXPECT_STREQ(pb_->GetStr(kName), L"");
  pb_->SetValue(kName, 0, static_cast<const MCHAR*>(nullptr));
  EXPECT_EQ(pb_->GetStr(kName), nullptr);

  // The two name sets after Accept were not held. Undo clears both values, and redo brings back
  // the null name that stood before the undo, not "first".
  EXPECT_TRUE(theHold.Undo());
  EXPECT_EQ(pb_->GetStr(kName), nullptr);
  EXPECT_EQ(pb_->GetBitmap(kPicture), nullptr);
  EXPECT_TRUE(theHold.Redo());
  EXPECT_EQ(pb_->GetStr(kName), nullptr) << "redo brings back the state the undo left";
  ASSERT_NE(pb_->GetBitmap(kPicture), nullptr);

  pb_->SetValue(kName, 0, L"kept");
  RemapDir remap;
  // The clone gets its own copy of the string but points at the same Bitmap.
  auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pb_));
  EXPECT_STREQ(copy->GetStr(kName), L"kept");
  EXPECT_EQ(copy->GetBitmap(kPicture)->bm, &picture);
  copy->SetValue(kName, 0, L"changed");
  EXPECT_STREQ(pb_->GetStr(kName), L"kept");
  copy->DeleteThis();
}

TEST_F(ParamBlockTest, UndoAndRedoOfATabItemSurviveTheTabShrinking) {
  pb_->SetCount(kInts, 2);
  theHold.Begin();
  // Sets item 1 of the two-item tab to 5 inside the hold; the shrink that follows is outside it.
  pb_->SetValue(kInts, 0, 5, 1);
  theHold.Accept(L"Item");
  pb_->SetCount(kInts, 0);  // outside the hold
  EXPECT_TRUE(theHold.Undo());
  EXPECT_EQ(pb_->Count(kInts), 2);
  // Undo brings back two items with item 1 at its old 0, and redo returns the empty tab that stood
  // before the undo.
  EXPECT_EQ(pb_->GetInt(kInts, 0, 1), 0);
  EXPECT_TRUE(theHold.Redo());
  EXPECT_EQ(pb_->Count(kInts), 0);
}

TEST_F(ParamBlockTest, NodeTabFollowsEditsAndDeletedNodes) {
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(nullptr, L"a");
  INode* b = ip->CreateObjectNode(nullptr, L"b");
  INode* both[] = {a, b};
  // Appending logs tab_append; the later slot write logs no tab change, and the delete logs
  // tab_delete.
  pb_->Append(kNodes, 2, both);
  EXPECT_EQ(pb_->Count(kNodes), 2);
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 1), b);
  // A deleted node leaves a null slot, and the count stays 2.
  ip->DeleteNode(a);
  EXPECT_EQ(pb_->Count(kNodes), 2);
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 0), nullptr);
  INode* c = ip->CreateObjectNode(nullptr, L"c");
  pb_->SetValue(kNodes, 0, c, 0);  // reuses the freed slot
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 0), c);
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 1), b);
  pb_->Delete(kNodes, 0, 1);
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 0), b);
  EXPECT_EQ(log_.tabs, (std::vector<tab_changes>{tab_append, tab_delete}));
  // Only one item remains after the delete, so index 5 is refused.
  EXPECT_FALSE(pb_->SetValue(kNodes, 0, c, 5));
}

namespace {

// Records every message it gets and the control id of each button click.
struct ButtonProc : ParamMap2UserDlgProc {
  std::vector<UINT> messages;
  std::vector<int> clicks;
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM w, LPARAM) override {
    messages.push_back(msg);
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) clicks.push_back(LOWORD(w));
    return TRUE;
  }
};

}  // namespace

TEST_F(ParamBlockTest, DialogControlsShowAndChangeTheBlock) {
  // Each rollout gets its own map over the same block, under map indices 0 and 1.
  IParamMap2* map = CreateCPParamMap2(0, pb_, desc_.Rollouts()[0]);
  IParamMap2* other = CreateCPParamMap2(1, pb_, desc_.Rollouts()[1]);
  HWND dlg = map->GetHWnd();
  // The controls start at the defaults: size 1, count 1000, three combo items with item 1
  // selected, and the flag checked.
  EXPECT_EQ(wtc::ItemText(dlg, 1004), L"1");
  EXPECT_EQ(wtc::ItemText(dlg, 1009), L"1000");
  EXPECT_EQ(wtc::ItemCount(dlg, 1006), 3);
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1006), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(other->GetHWnd(), 2048), BST_CHECKED);

  ButtonProc proc;
  // Setting the user proc sends WM_INITDIALOG to it first.
  map->SetUserDlgProc(&proc);
  ASSERT_FALSE(proc.messages.empty());
  EXPECT_EQ(proc.messages.front(), WM_INITDIALOG);

  // 25 clamps to 10 and the field is rewritten; text that is not a number leaves the value
  // unchanged.
  wtc::TypeText(dlg, 1004, L"25");
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize), 10.0f);
  EXPECT_EQ(wtc::ItemText(dlg, 1004), L"10") << "the field shows the clamped value";
  wtc::TypeText(dlg, 1004, L"abc");
  EXPECT_FLOAT_EQ(pb_->GetFloat(kSize), 10.0f);
  // Numbers beyond what the type holds clamp to the range; "nan" is no number.
  pb_->SetValue(kSize, 0, 2.0f);
  const struct {
    int ctrl;
    const wchar_t* text;
    float expected;
  } typed[] = {{1009, L"1e12", 6e7f}, {1009, L"-1e12", 1000.0f}, {1009, L"nan", 1000.0f},
               {1004, L"1e300", 10.0f}, {1004, L"-1e300", 0.5f}, {1004, L"nan", 0.5f}};
  for (const auto& c : typed) {
    wtc::TypeText(dlg, c.ctrl, c.text);
    const float got = c.ctrl == 1009 ? static_cast<float>(pb_->GetInt(kCount)) : pb_->GetFloat(kSize);
    EXPECT_FLOAT_EQ(got, c.expected) << c.text;
  }
  pb_->SetValue(kSize, 0, 10.0f);
  // Choosing combo item 2 sets mode 2, and clicking the checked box clears flag.
  wtc::SelectItem(dlg, 1006, 2);
  EXPECT_EQ(pb_->GetInt(kMode), 2);
  wtc::ClickButton(other->GetHWnd(), 2048);
  EXPECT_EQ(pb_->GetInt(kFlag), 0);
  pb_->SetValue(kCount, 0, 123456);
  EXPECT_EQ(wtc::ItemText(dlg, 1009), L"123456");

  INode* n = GetCOREInterface()->CreateObjectNode(nullptr, L"target");
  tc::SetPickNodeAnswer(n);
  // Each click of 1002 picks n, but the tab lists it only once.
  wtc::ClickButton(dlg, 1002);
  wtc::ClickButton(dlg, 1002);  // listed once
  EXPECT_EQ(pb_->Count(kNodes), 1);
  EXPECT_EQ(wtc::ListItem(dlg, 1001, 0), L"target");
  wtc::SelectItem(dlg, 1001, 0);
  wtc::ClickButton(dlg, 1003);
  EXPECT_EQ(pb_->Count(kNodes), 0);

  wtc::ClickButton(dlg, 1017);
  EXPECT_EQ(proc.clicks.back(), 1017);
  const int windows = wtc::LiveWindowCount();
  // Destroying the maps closes their windows and unlinks map 0 from the block.
  DestroyCPParamMap2(map);
  DestroyCPParamMap2(other);
  EXPECT_LT(wtc::LiveWindowCount(), windows);
  EXPECT_EQ(pb_->GetMap(0), nullptr);
}

TEST_F(ParamBlockTest, CloneCopiesValuesKeysAndNodeLinksAndWaitsForItsOwner) {
  INode* a = GetCOREInterface()->CreateObjectNode(nullptr, L"a");
  INode* b = GetCOREInterface()->CreateObjectNode(nullptr, L"b");
  pb_->Append(kNodes, 1, &a);
  pb_->Append(kNodes, 1, &b);
  pb_->SetValue(kCount, 0, 5000);
  AnimateOn();
  pb_->SetValue(kSize, 100, 4.0f);
  AnimateOff();

  RemapDir remap;
  auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pb_));
  ASSERT_NE(copy, nullptr);
  // A clone has no owner until something takes it as its reference.
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->GetInt(kCount), 5000);
  EXPECT_EQ(copy->KeyCount(kSize), pb_->KeyCount(kSize));
  EXPECT_FLOAT_EQ(copy->GetFloat(kSize, 50), pb_->GetFloat(kSize, 50));
  ASSERT_EQ(copy->Count(kNodes), 2);
  EXPECT_EQ(copy->GetINode(kNodes, 0, 0), a);
  EXPECT_EQ(copy->GetINode(kNodes, 0, 1), b);

  // Independent of the original, and a deleted node reads as null in both.
  copy->SetValue(kCount, 0, 7000);
  EXPECT_EQ(pb_->GetInt(kCount), 5000);
  // Both blocks link to the same node, so deleting it nulls slot 0 in each.
  GetCOREInterface()->DeleteNode(a);
  EXPECT_EQ(copy->GetINode(kNodes, 0, 0), nullptr);
  EXPECT_EQ(pb_->GetINode(kNodes, 0, 0), nullptr);

  // The object that takes the copy as its block becomes its owner.
  auto* other = new Owner();
  // The owner is cleared first; ReplaceReference then makes other the block's owner.
  copy->SetOwner(nullptr);
  other->ReplaceReference(0, copy);
  EXPECT_EQ(other->pb, copy);
  other->DeleteAllRefs();
  delete other;
}
