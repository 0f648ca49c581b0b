// The custom slider, the spinner and code-built panels, driven through the
// simulated mouse and keyboard inside a dialog, as a rollout hosts them.
#include "plants/controls/control_panel.h"
#include "plants/controls/control_values.h"
#include "plants/controls/slider_control.h"
#include "plants/controls/spinner_control.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "tests/platform/win/picture_png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace wtc = simwin::testcontrol;
namespace htc = simhost::testcontrol;

namespace {

// A handle passed to PanelCreate on every build; the test itself only hands it on.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xC000));
// Row i's control gets the id kFirstId + i, so Codes and PanelRowFromMessage cases compute ids
// from the EveryRow index.
constexpr int kFirstId = 3000;
// Panel width: sliders 160 wide, so the track is 160 - 74 = 86 pixels.
constexpr int kWidth = 230;
// A quiet NaN used to check that the setters clamp a value that is not a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Three items, so the valid combo indices are 0 to 2; any other value selects none.
const wchar_t* const kPaintOn[] = {L"Surfaces + ground", L"Surfaces only", L"Ground only"};

// Builds one panel row. The defaults of 0 to 1 with step 0.01 serve the rows whose range does not
// matter, such as checkboxes and buttons.
ControlDesc Row(ControlKind kind, const wchar_t* label, float min = 0.0f, float max = 1.0f, float step = 0.01f) {
  ControlDesc d;
  d.kind = kind;
  d.label = label;
  d.min = min;
  d.max = max;
  d.step = step;
  return d;
}

// A combo row always filled with the three kPaintOn items.
ControlDesc Combo(const wchar_t* label) {
  ControlDesc d = Row(kControlComboBox, label);
  d.items.assign(std::begin(kPaintOn), std::end(kPaintOn));
  return d;
}

// One row of every kind; the slider rows first.
std::vector<ControlDesc> EveryKind() {
  // The order here must match the EveryRow enum below, since the tests index rows by that enum.
  // The last row's kind is cast from 9, and the tests expect it to get a label but no control.
  return {Row(kControlFloatSlider, L"Size", 0.05f, 10.0f, 0.05f),
          Row(kControlIntSlider, L"Segments", 2.0f, 40.0f, 1.0f),
          Row(kControlFloatSlider, L"Offset", -10.0f, 10.0f, 0.1f),
          Row(kControlCheckbox, L"Show the brush circle"),
          Row(kControlColourSwatch, L"Leaf"),
          Combo(L"Paint on"),
          Row(kControlPushButton, L"CLEAR ALL PAINTING"),
          Row(kControlSectionHeader, L"Eraser  (or hold Ctrl while painting)"),
          Row(static_cast<ControlKind>(9), L"Odd")};
}
// Indices into EveryKind(), in the same order.
enum EveryRow { kSize, kSegments, kOffset, kCheck, kColour, kCombo, kButton, kHeader, kOdd };

// One WM_COMMAND or CC_COLOR_CHANGE heard by the dialog. The defaulted == lets whole vectors of
// notices be compared.
struct Notice {
  UINT msg;
  int id;
  WORD code;
  bool operator==(const Notice&) const = default;
};

class ControlPanelTest : public ::testing::Test {
protected:
  // Resets the simulated host, takes the GDI baselines for the leak checks, then opens the dialog
  // that hosts each panel.
  void SetUp() override {
    htc::ResetAll();
    // Asking for the font before the counts are taken keeps it out of the leak comparison in the
    // destroy test.
    GetCOREInterface()->GetAppHFont();  // the host's font lives for the process
    gdiObjects_ = wtc::LiveGdiObjectCount();
    gdiDcs_ = wtc::LiveDcCount();
    simwin::DialogTemplate t;
    t.title = L"Panel";
    t.width = 160;
    t.height = 330;
    // The dialog proc records commands and colour changes. It returns TRUE only for WM_INITDIALOG.
    dialog_ = simwin::CreateDialogFromTemplate(
        t, nullptr,
        [this](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
          // LOWORD of wParam is the control id and HIWORD is the notification code.
          if (m == WM_COMMAND || m == CC_COLOR_CHANGE) notices_.push_back({m, LOWORD(w), HIWORD(w)});
          return m == WM_INITDIALOG;
        },
        0);
  }
  // Frees the panel before its parent dialog, then resets host state so the next test starts from
  // nothing.
  void TearDown() override {
    PanelDestroy(panel_);
    DestroyWindow(dialog_);
    htc::ResetAll();
  }

  // Places rows at x 4 and y 10, kWidth wide, with ids from kFirstId. It pumps queued messages and
  // clears the notices, so a test sees only what its own actions cause. Returns the height that
  // PanelCreate reports.
  int Build(const std::vector<ControlDesc>& rows) {
    const int h = PanelCreate(panel_, dialog_, kInstance, rows, 4, 10, kWidth, kFirstId);
    wtc::Pump();
    notices_.clear();
    return h;
  }
  // Indexes panel_.controls unchecked, so row must be in range.
  HWND Control(int row) const { return panel_.controls[static_cast<std::size_t>(row)]; }
  // Slider, Spinner and Edit walk from a row's slider window to its spinner and then to the
  // spinner's edit box. They only make sense for slider rows.
  SliderState* Slider(int row) const { return SliderStateOf(Control(row)); }
  SpinnerState* Spinner(int row) const { return SpinnerStateOf(Slider(row)->spinner); }
  HWND Edit(int row) const { return Spinner(row)->edit; }
  // Reads at most 79 characters plus the terminator, enough for any value these tests set.
  std::wstring EditText(int row) const {
    wchar_t text[80];
    GetWindowTextW(Edit(row), text, 80);
    return text;
  }
  // Screen points: on a slider's track, and in its spinner's arrow column.
  POINT Track(int row, int x) const { return wtc::ScreenPoint(Control(row), x, 11); }
  // x 60 lies in the arrow column, which in the painting test spans 56 to 64 past the separator at
  // 53.
  POINT Arrow(int row, int y) const { return wtc::ScreenPoint(Slider(row)->spinner, 60, y); }
  // Keeps only WM_COMMAND codes for this row's id, in the order they arrived.
  std::vector<WORD> Codes(int row) const {
    std::vector<WORD> out;
    for (const Notice& n : notices_)
      if (n.msg == WM_COMMAND && n.id == kFirstId + row) out.push_back(n.code);
    return out;
  }
  // A drag with a single move, so the whole offset arrives in one step.
  void Drag(POINT from, POINT to) {
    wtc::MousePress(from.x, from.y);
    wtc::MouseMove(to.x, to.y);
    wtc::MouseRelease(to.x, to.y);
  }
  // Ctrl+A, then the text, into the focused edit box.
  static void SelectAllAndType(const std::wstring& text) {
    // Ctrl is held only for the A, so the typed characters go in as plain text.
    wtc::SetKeyDown(VK_CONTROL, true);
    wtc::PressKey('A');
    wtc::SetKeyDown(VK_CONTROL, false);
    wtc::TypeChars(text);
  }
  // Press and release at (10, 5) inside the edit box to give it the focus.
  void ClickEdit(int row) {
    const POINT p = wtc::ScreenPoint(Edit(row), 10, 5);
    wtc::MousePress(p.x, p.y);
    wtc::MouseRelease(p.x, p.y);
  }

  ControlPanel panel_;
  HWND dialog_ = nullptr;
  std::vector<Notice> notices_;
  // Baseline counts from SetUp, compared after PanelDestroy to show nothing leaked.
  int gdiObjects_ = 0;
  int gdiDcs_ = 0;
};

}  // namespace

TEST_F(ControlPanelTest, SliderRowsSetUpBothControlsAndPushTheirValueQuietly) {
  struct Case {
    ControlDesc row;
    float min, max, step;
    bool isInt;
    float value;  // where the starting 0 lands
    const wchar_t* text;
  };
  // Worked cases. For c, min equals max and the step is 0, so the expected range becomes -3 to -2
  // with step 1, and the starting 0 clamps to -2. For d, a max below min and a negative step give
  // 5 to 6 with step 1, and 0 clamps up to 5. For e, an int slider keeps the fractional min -7.6,
  // and 0 lies inside the range.
  const Case cases[] = {
      {Row(kControlFloatSlider, L"a", 0.05f, 10.0f, 0.05f), 0.05f, 10.0f, 0.05f, false, 0.05f, L"0.050"},
      {Row(kControlIntSlider, L"b", 2.0f, 40.0f, 1.0f), 2.0f, 40.0f, 1.0f, true, 2.0f, L"2"},
      {Row(kControlFloatSlider, L"c", -3.0f, -3.0f, 0.0f), -3.0f, -2.0f, 1.0f, false, -2.0f, L"-2.000"},
      {Row(kControlFloatSlider, L"d", 5.0f, 1.0f, -2.0f), 5.0f, 6.0f, 1.0f, false, 5.0f, L"5.000"},
      {Row(kControlIntSlider, L"e", -7.6f, 3.0f, 0.5f), -7.6f, 3.0f, 0.5f, true, 0.0f, L"0"},
  };
  // Each Build replaces the panel with a single row, so row 0 is always the case under test.
  for (const Case& c : cases) {
    Build({c.row});
    SCOPED_TRACE(c.row.label);
    const SliderState* s = Slider(0);
    const SpinnerState* sp = Spinner(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(sp, nullptr);
    // The same expectations apply to the slider and its spinner, so both must hold identical
    // settings.
    for (const auto& [min, max, step, isInt, value] :
         {std::tuple{s->min, s->max, s->step, s->isInt, s->value}, std::tuple{sp->min, sp->max, sp->step, sp->isInt, sp->value}}) {
      EXPECT_FLOAT_EQ(min, c.min);
      EXPECT_FLOAT_EQ(max, c.max);
      EXPECT_FLOAT_EQ(step, c.step);
      // isInt is compared through != 0 so the check holds whatever integer type the field has.
      EXPECT_EQ(isInt != 0, c.isInt);
      EXPECT_FLOAT_EQ(value, c.value);
    }
    EXPECT_EQ(EditText(0), c.text);
    EXPECT_FLOAT_EQ(PanelGetValue(panel_, 0), c.value);
  }
  // Setting up and setting values tell the parent nothing.
  PanelCreate(panel_, dialog_, kInstance, EveryKind(), 4, 10, kWidth, kFirstId);
  // PanelCreate was called directly, not through Build, so notices from creation stay in the list,
  // and the empty check below covers creation too.
  PanelSetValue(panel_, kSize, 3.3f);
  PanelSetValue(panel_, kSegments, 7.5f);
  PanelSetValue(panel_, kCheck, 1.0f);
  PanelSetValue(panel_, kCombo, 2.0f);
  wtc::Pump();
  EXPECT_TRUE(notices_.empty());
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSize), 3.3f);
  EXPECT_EQ(EditText(kSize), L"3.300");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSegments), 8.0f);  // halves away from zero
  EXPECT_EQ(EditText(kSegments), L"8");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCheck), 1.0f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCombo), 2.0f);
  // A checkbox set to 0.5 reads back 0: half does not count as checked.
  PanelSetValue(panel_, kCheck, 0.5f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCheck), 0.0f);
  // 99 clamps to the Size maximum of 10.
  PanelSetValue(panel_, kSize, 99.0f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSize), 10.0f);
  // Other kinds, bad rows: ignored, read as 0.
  PanelSetValue(panel_, kButton, 1.0f);
  // Rows -1 and 99 lie outside the panel; setting them must be ignored without touching any
  // control.
  PanelSetValue(panel_, -1, 1.0f);
  PanelSetValue(panel_, 99, 1.0f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kButton), 0.0f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kHeader), 0.0f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, 99), 0.0f);
}

TEST_F(ControlPanelTest, NaNBecomesTheMinimumAndTypedNonFiniteNumbersReadAsZero) {
  Build(EveryKind());
  PanelSetValue(panel_, kSize, 4.0f);
  // NaN lands on the minimum, 0.05, and the edit box shows it with three decimals.
  PanelSetValue(panel_, kSize, kNaN);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSize), 0.05f);
  EXPECT_EQ(EditText(kSize), L"0.050");

  PanelSetValue(panel_, kOffset, 4.0f);
  // Unlike PanelSetValue, calling SliderSetValue directly does notify, as the single ValueChanged
  // code shows.
  SliderSetValue(Control(kOffset), Slider(kOffset), kNaN);
  EXPECT_FLOAT_EQ(Slider(kOffset)->value, -10.0f);
  EXPECT_EQ(Codes(kOffset), (std::vector<WORD>{kSliderValueChanged}));
  SpinnerSetValue(Slider(kOffset)->spinner, Spinner(kOffset), 2.0f);
  // A NaN given to the spinner also falls to its minimum, and the slider picks the value up.
  SpinnerSetValue(Slider(kOffset)->spinner, Spinner(kOffset), kNaN);
  EXPECT_FLOAT_EQ(Spinner(kOffset)->value, -10.0f);
  EXPECT_FLOAT_EQ(Slider(kOffset)->value, -10.0f);  // the slider follows its spinner

  // Combo boxes: a value that names no item selects none.
  PanelSetValue(panel_, kCombo, kNaN);
  // -1 is the combo's reading for no selection; both NaN and a huge index give it.
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCombo), -1.0f);
  PanelSetValue(panel_, kCombo, 1e20f);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCombo), -1.0f);

  struct Typed {
    const wchar_t* text;
    float offset;  // range -10 .. 10
    float size;    // range 0.05 .. 10
  };
  // Text that does not give a finite number reads as 0, which then clamps into the row's range.
  // Offset keeps 0, while Size rises to 0.05. -1e39 overflows a float, so it counts as non-finite.
  // Leading spaces and trailing letters still give 7.25.
  const Typed typed[] = {{L"nan", 0.0f, 0.05f}, {L"inf", 0.0f, 0.05f}, {L"-INFINITY", 0.0f, 0.05f},
                         {L"1e999", 0.0f, 0.05f}, {L"-1e39", 0.0f, 0.05f}, {L"abc", 0.0f, 0.05f},
                         {L"  7.25x", 7.25f, 7.25f}};
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    for (int row : {kOffset, kSize}) {
      // Starting from 5 each time makes any change from the typed text visible.
      PanelSetValue(panel_, row, 5.0f);
      ClickEdit(row);
      SelectAllAndType(t.text);
      EXPECT_FLOAT_EQ(PanelGetValue(panel_, row), row == kOffset ? t.offset : t.size);
      // Dropping the focus ends the edit, so the next ClickEdit starts a fresh one.
      SetFocus(nullptr);
    }
  }
}

TEST_F(ControlPanelTest, DraggingAnIntSliderStoresWholeNumbers) {
  Build(EveryKind());
  wtc::MousePress(Track(kSegments, 30).x, Track(kSegments, 30).y);
  EXPECT_EQ(GetCapture(), Control(kSegments));
  EXPECT_FLOAT_EQ(Slider(kSegments)->value, 15.0f);  // 2 + 38 x 30 / 86 = 15.26
  wtc::MouseMove(Track(kSegments, 31).x, Track(kSegments, 31).y);
  // 2 + 38 x 31 / 86 = 15.70, which rounds to 16; the comment above shows 15.26 going down to 15.
  EXPECT_FLOAT_EQ(Slider(kSegments)->value, 16.0f);  // 15.70
  EXPECT_EQ(EditText(kSegments), L"16");
  // x 500 lies far past the 86-pixel track, so the value clamps to the maximum, 40.
  wtc::MouseMove(Track(kSegments, 500).x, Track(kSegments, 500).y);
  EXPECT_FLOAT_EQ(Slider(kSegments)->value, 40.0f);
  wtc::MouseRelease(Track(kSegments, 500).x, Track(kSegments, 500).y);
  EXPECT_EQ(GetCapture(), nullptr);
  // One ValueChanged each for the press and the two moves, then EditDone on release.
  EXPECT_EQ(Codes(kSegments), (std::vector<WORD>{kSliderValueChanged, kSliderValueChanged, kSliderValueChanged,
                                                 kSliderEditDone}));
  // Pressing right of the track does nothing; a right click on it resets.
  notices_.clear();
  // x 88 lies between the track's end at 86 and the spinner, which starts at 160 - 68 = 92.
  wtc::MousePress(Track(kSegments, 88).x, Track(kSegments, 88).y);
  wtc::MouseRelease(Track(kSegments, 88).x, Track(kSegments, 88).y);
  EXPECT_TRUE(notices_.empty());
  // The reset sends 0, which clamps to the minimum of 2, and reports a single ValueChanged with no
  // EditDone.
  wtc::RightPress(Track(kSegments, 10).x, Track(kSegments, 10).y);
  wtc::RightRelease(Track(kSegments, 10).x, Track(kSegments, 10).y);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSegments), 2.0f);
  EXPECT_EQ(Codes(kSegments), (std::vector<WORD>{kSliderValueChanged}));
}

TEST_F(ControlPanelTest, ASliderDragEndsWhenAnotherWindowTakesTheCapture) {
  Build(EveryKind());
  wtc::MousePress(Track(kSize, 20).x, Track(kSize, 20).y);
  const float during = Slider(kSize)->value;
  // Taking the capture away mid-drag must end the slider's edit at once.
  SetCapture(dialog_);
  EXPECT_EQ(Codes(kSize).back(), kSliderEditDone);
  ReleaseCapture();
  // The slider no longer holds the capture, so the release and the later move must leave it alone.
  wtc::MouseRelease(Track(kSize, 20).x, Track(kSize, 20).y);
  wtc::MouseMove(Track(kSize, 50).x, Track(kSize, 50).y);  // no button: the thumb stays
  EXPECT_FLOAT_EQ(Slider(kSize)->value, during);
  EXPECT_EQ(Slider(kSize)->dragging, 0);
}

TEST_F(ControlPanelTest, SpinnerArrowsDragClickAndReset) {
  Build(EveryKind());
  struct Case {
    bool ctrl, shift;
    float added;
  };
  // 40 pixels up with step 0.05 adds 0.05 x 0.25 x 40.
  for (const Case& c : {Case{false, false, 0.5f}, Case{true, false, 5.0f}, Case{false, true, 0.05f},
                        Case{true, true, 0.5f}}) {
    // Traces the case as a number from 0 to 3: Ctrl counts 2 and Shift counts 1.
    SCOPED_TRACE(c.ctrl * 2 + c.shift);
    PanelSetValue(panel_, kSize, 1.0f);
    notices_.clear();
    wtc::SetKeyDown(VK_CONTROL, c.ctrl);
    wtc::SetKeyDown(VK_SHIFT, c.shift);
    // From y 15 to y -25: the capture keeps the drag going after the mouse leaves the spinner.
    // Ctrl multiplies by ten and Shift by a tenth, so both together give 0.5 again.
    Drag(Arrow(kSize, 15), Arrow(kSize, 15 - 40));
    wtc::SetKeyDown(VK_CONTROL, false);
    wtc::SetKeyDown(VK_SHIFT, false);
    EXPECT_NEAR(PanelGetValue(panel_, kSize), 1.0f + c.added, 1e-5f);
    EXPECT_NEAR(Spinner(kSize)->value, 1.0f + c.added, 1e-5f);
    ASSERT_FALSE(Codes(kSize).empty());
    EXPECT_EQ(Codes(kSize).front(), kSliderValueChanged);
    EXPECT_EQ(Codes(kSize).back(), kSliderEditDone);
  }
  // Still clicks step up in the upper half, down in the lower.
  PanelSetValue(panel_, kSize, 1.0f);
  // y 4 is in the upper half, so the click adds one step of 0.05; y 18 takes one away.
  Drag(Arrow(kSize, 4), Arrow(kSize, 4));
  EXPECT_NEAR(PanelGetValue(panel_, kSize), 1.05f, 1e-6f);
  Drag(Arrow(kSize, 18), Arrow(kSize, 18));
  EXPECT_NEAR(PanelGetValue(panel_, kSize), 1.0f, 1e-6f);
  EXPECT_EQ(EditText(kSize), L"1.000");
  // Within 2 pixels it is still a click, on top of what the pixel moved.
  Drag(Arrow(kSize, 18), Arrow(kSize, 17));
  // One pixel up adds 0.05 x 0.25 = 0.0125, and the press at y 18, in the lower half, also steps
  // down by 0.05.
  EXPECT_NEAR(PanelGetValue(panel_, kSize), 1.0f + 0.0125f - 0.05f, 1e-5f);
  // A right click on the arrows sets 0, clamped into the range.
  wtc::RightPress(Arrow(kSize, 5).x, Arrow(kSize, 5).y);
  wtc::RightRelease(Arrow(kSize, 5).x, Arrow(kSize, 5).y);
  // Size's range starts at 0.05, so 0 clamps up to it; Offset below spans -10 to 10 and keeps 0.
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSize), 0.05f);
  PanelSetValue(panel_, kOffset, 3.0f);
  wtc::RightPress(Arrow(kOffset, 5).x, Arrow(kOffset, 5).y);
  wtc::RightRelease(Arrow(kOffset, 5).x, Arrow(kOffset, 5).y);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 0.0f);
}

TEST_F(ControlPanelTest, ACancelledOrInterruptedSpinnerDragEndsTheEdit) {
  Build(EveryKind());
  PanelSetValue(panel_, kOffset, 1.0f);
  // A right click while dragging puts the start value back.
  const POINT start = Arrow(kOffset, 10);
  wtc::MousePress(start.x, start.y);
  // 20 pixels up with step 0.1 adds 0.1 x 0.25 x 20 = 0.5.
  wtc::MouseMove(start.x, start.y - 20);
  EXPECT_NEAR(PanelGetValue(panel_, kOffset), 1.5f, 1e-5f);
  // The right press alone restores the start value, drops the capture and reports EditDone, before
  // any right release.
  wtc::RightPress(start.x, start.y - 20);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 1.0f);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Spinner(kOffset)->dragging, 0);
  EXPECT_EQ(Codes(kOffset).back(), kSliderEditDone);
  wtc::RightRelease(start.x, start.y - 20);
  notices_.clear();
  // The drag is already over, so the late left release must report nothing.
  wtc::MouseRelease(start.x, start.y - 20);
  EXPECT_TRUE(notices_.empty());

  // Another window taking the capture ends the drag where it got to.
  wtc::MousePress(start.x, start.y);
  // 8 pixels up gives 1 + 0.1 x 0.25 x 8 = 1.2.
  wtc::MouseMove(start.x, start.y - 8);
  notices_.clear();
  // Unlike the right click, losing the capture keeps the reached value of 1.2.
  SetCapture(dialog_);
  EXPECT_EQ(Codes(kOffset), (std::vector<WORD>{kSliderEditDone}));
  EXPECT_NEAR(PanelGetValue(panel_, kOffset), 1.2f, 1e-5f);
  ReleaseCapture();
  wtc::MouseRelease(start.x, start.y - 8);
}

TEST_F(ControlPanelTest, TypingInASpinnerInsideADialog) {
  Build(EveryKind());
  PanelSetValue(panel_, kOffset, 1.0f);
  ClickEdit(kOffset);
  ASSERT_EQ(GetFocus(), Edit(kOffset));
  // Typing in progress changes nothing; a number counts at once.
  SelectAllAndType(L"-");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 1.0f);
  EXPECT_TRUE(notices_.empty());
  wtc::TypeChars(L"2");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), -2.0f);
  SelectAllAndType(L"2.5");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 2.5f);
  EXPECT_EQ(EditText(kOffset), L"2.5");  // not rewritten while typing
  // Three changes were made: to -2, then to 2 and 2.5 after the text was replaced.
  EXPECT_EQ(Codes(kOffset), (std::vector<WORD>{kSliderValueChanged, kSliderValueChanged, kSliderValueChanged}));
  // Enter reaches the edit box inside the dialog: the text shows three
  // decimals and the edit is done; the dialog hears no IDOK.
  notices_.clear();
  wtc::PressKey(VK_RETURN);
  EXPECT_EQ(EditText(kOffset), L"2.500");
  // The whole notice list is compared, so any IDOK command reaching the dialog would fail this
  // check.
  EXPECT_EQ(notices_, (std::vector<Notice>{{WM_COMMAND, kFirstId + kOffset, kSliderEditDone}}));
  // Escape returns to the value the edit box had when it got the focus.
  SelectAllAndType(L"7");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 7.0f);
  notices_.clear();
  // Escape goes back to 1.0, the value when the field got the focus; the Enter above did not move
  // that start point.
  wtc::PressKey(VK_ESCAPE);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kOffset), 1.0f);
  EXPECT_EQ(EditText(kOffset), L"1.000");
  EXPECT_EQ(Codes(kOffset), (std::vector<WORD>{kSliderValueChanged, kSliderEditDone}));
  // Leaving the field rewrites the text and ends the edit.
  SelectAllAndType(L"3.25");
  notices_.clear();
  // Clicking the Size field moves the focus away, which ends the Offset edit.
  ClickEdit(kSize);
  EXPECT_EQ(EditText(kOffset), L"3.250");
  EXPECT_EQ(Codes(kOffset), (std::vector<WORD>{kSliderEditDone}));
  // An int spinner snaps what is typed and shows "%d" once done.
  ClickEdit(kSegments);
  // 7.5 rounds half away from zero to 8, the same as PanelSetValue does.
  SelectAllAndType(L"7.5");
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kSegments), 8.0f);
  wtc::PressKey(VK_RETURN);
  EXPECT_EQ(EditText(kSegments), L"8");
}

TEST_F(ControlPanelTest, ControlsOfOtherKindsReportTheirRow) {
  Build(EveryKind());
  // Checkbox, combo, button and swatch are each used in turn, so the notices arrive in row order.
  wtc::ClickButton(dialog_, kFirstId + kCheck);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCheck), 1.0f);
  wtc::SelectItem(Control(kCombo), 2);
  EXPECT_FLOAT_EQ(PanelGetValue(panel_, kCombo), 2.0f);
  RECT rc;
  GetWindowRect(Control(kButton), &rc);
  wtc::MousePress(rc.left + 5, rc.top + 5);
  wtc::MouseRelease(rc.left + 5, rc.top + 5);
  htc::PickSwatchColour(Control(kColour), AColor(0.2f, 0.4f, 0.6f));
  std::vector<int> rows;
  // Each recorded notice is rebuilt into a wParam and mapped back to a row.
  for (const Notice& n : notices_) rows.push_back(PanelRowFromMessage(panel_, n.msg, MAKEWPARAM(static_cast<WORD>(n.id), n.code)));
  EXPECT_EQ(rows, (std::vector<int>{kCheck, kCombo, kButton, kColour}));
  IColorSwatch* swatch = GetIColorSwatch(Control(kColour));
  ASSERT_NE(swatch, nullptr);
  EXPECT_FLOAT_EQ(swatch->GetAColor().g, 0.4f);
  EXPECT_STREQ(swatch->GetTitle(), L"Leaf");
  // Every GetIColorSwatch is paired with a release, so the destroy test can expect no live
  // interfaces.
  ReleaseIColorSwatch(swatch);
}

TEST_F(ControlPanelTest, RowFromMessageMatchesTheCodeToTheKind) {
  Build(EveryKind());
  struct Case {
    UINT msg;
    int id;
    WORD code;
    int row;
  };
  // A row counts only for the notification its kind reports. Sliders count ValueChanged,
  // checkboxes and buttons BN_CLICKED, combos CBN_SELCHANGE. CC_COLOR_CHANGE counts for any row.
  // Ids outside the panel, label id 0 and any other message give -1.
  const Case cases[] = {
      {WM_COMMAND, kFirstId + kSize, kSliderValueChanged, kSize},
      {WM_COMMAND, kFirstId + kSegments, kSliderValueChanged, kSegments},
      {WM_COMMAND, kFirstId + kSize, kSliderEditDone, -1},
      {WM_COMMAND, kFirstId + kSize, BN_CLICKED, -1},
      {WM_COMMAND, kFirstId + kCheck, BN_CLICKED, kCheck},
      {WM_COMMAND, kFirstId + kCheck, 5, -1},  // a double click
      {WM_COMMAND, kFirstId + kButton, BN_CLICKED, kButton},
      {WM_COMMAND, kFirstId + kCombo, CBN_SELCHANGE, kCombo},
      {WM_COMMAND, kFirstId + kCombo, 9, -1},  // the selection confirmed
      {WM_COMMAND, kFirstId + kColour, BN_CLICKED, -1},
      {WM_COMMAND, kFirstId + kHeader, BN_CLICKED, -1},
      {WM_COMMAND, kFirstId + kOdd, BN_CLICKED, -1},
      {WM_COMMAND, kFirstId - 1, kSliderValueChanged, -1},
      {WM_COMMAND, kFirstId + 9, BN_CLICKED, -1},
      {WM_COMMAND, 0, BN_CLICKED, -1},  // a label
      {CC_COLOR_CHANGE, kFirstId + kColour, 1, kColour},
      {CC_COLOR_CHANGE, kFirstId + kSize, 0, kSize},  // whatever the kind
      {CC_COLOR_CHANGE, kFirstId + 9, 1, -1},
      {WM_USER + 604, kFirstId + kColour, 1, -1},
      {WM_TIMER, kFirstId + kCheck, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanelRowFromMessage(panel_, c.msg, MAKEWPARAM(static_cast<WORD>(c.id), c.code)), c.row)
        << c.msg << " " << c.id << " " << c.code;
}

TEST_F(ControlPanelTest, HeightsFollowTheRowKinds) {
  // The Paint rollout's rows: header, four sliders, combo, header, two
  // sliders, checkbox, header, combo, checkbox, header, button.
  const ControlKind paint[] = {kControlSectionHeader, kControlFloatSlider, kControlFloatSlider, kControlFloatSlider,
                               kControlFloatSlider,   kControlComboBox,   kControlSectionHeader, kControlFloatSlider,
                               kControlFloatSlider,   kControlCheckbox,   kControlSectionHeader, kControlComboBox,
                               kControlCheckbox,      kControlSectionHeader, kControlPushButton};
  std::vector<ControlDesc> paintRows;
  for (ControlKind k : paint) paintRows.push_back(Row(k, L"row"));
  struct Case {
    std::vector<ControlDesc> rows;
    int height;
  };
  // Checkboxes take 20 pixels and every other row 24, including the kind-9 row. The Paint list has
  // thirteen rows of 24 and two checkboxes: 312 + 40 = 352. EveryKind gives 8 x 24 + 20.
  const Case cases[] = {
      {{}, 0},
      {paintRows, 352},
      {{Row(kControlCheckbox, L"a")}, 20},
      {{Row(kControlSectionHeader, L"a"), Row(kControlColourSwatch, L"b")}, 48},
      {EveryKind(), 8 * 24 + 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build(c.rows), c.height) << c.rows.size();
    EXPECT_EQ(panel_.controls.size(), c.rows.size());
  }
  // Rows stack from y down, a slider at x + 70 beside its label.
  Build(EveryKind());
  RECT slider;
  RECT label;
  GetWindowRect(Control(kSegments), &slider);
  GetWindowRect(panel_.labels[kSegments], &label);
  POINT origin{0, 0};
  ClientToScreen(dialog_, &origin);
  // The label fills the first 70 pixels, 68 of them drawn, and the control starts after it.
  // Segments is row 1, so its top sits 24 below the panel's y of 10.
  EXPECT_EQ(slider.left - origin.x, 4 + 70);
  EXPECT_EQ(slider.top - origin.y, 10 + 24);
  EXPECT_EQ(slider.right - slider.left, kWidth - 70);
  EXPECT_EQ(label.right - label.left, 68);
  // Labels carry id 0, so they never match a row in PanelRowFromMessage.
  EXPECT_EQ(GetDlgCtrlID(panel_.labels[kSegments]), 0);
  EXPECT_EQ(GetDlgCtrlID(Control(kSegments)), kFirstId + kSegments);
  // Checkbox and button rows carry their own text and get no label. The kind-9 row gets a label
  // but no control.
  EXPECT_EQ(panel_.labels[kCheck], nullptr);
  EXPECT_EQ(panel_.labels[kButton], nullptr);
  EXPECT_NE(panel_.labels[kOdd], nullptr);
  EXPECT_EQ(panel_.controls[kOdd], nullptr);
  GetWindowRect(Control(kColour), &slider);
  EXPECT_EQ(slider.right - slider.left, 60);
  // All three kPaintOn items are loaded, and the first is selected.
  EXPECT_EQ(SendMessageW(Control(kCombo), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(Control(kCombo), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(ControlPanelTest, EveryTextAndControlButSlidersTakesTheHostFont) {
  Build(EveryKind());
  const auto appFont = reinterpret_cast<LRESULT>(GetCOREInterface()->GetAppHFont());
  const auto guiFont = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  for (int row : {kCheck, kColour, kCombo, kButton, kHeader})
    EXPECT_EQ(SendMessageW(Control(row), WM_GETFONT, 0, 0), appFont) << row;
  for (int row : {kSize, kColour, kCombo, kHeader, kOdd})
    EXPECT_EQ(SendMessageW(panel_.labels[static_cast<std::size_t>(row)], WM_GETFONT, 0, 0), appFont) << row;
  // Sliders answer WM_GETFONT with 0, while their spinner's edit box uses the stock GUI font.
  EXPECT_EQ(SendMessageW(Control(kSize), WM_GETFONT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(Edit(kSize), WM_GETFONT, 0, 0), guiFont);
  // With no core interface, controls and labels fall back to DEFAULT_GUI_FONT.
  htc::SetCoreInterfacePresent(false);
  Build(EveryKind());
  EXPECT_EQ(SendMessageW(Control(kCheck), WM_GETFONT, 0, 0), guiFont);
  EXPECT_EQ(SendMessageW(panel_.labels[kSize], WM_GETFONT, 0, 0), guiFont);
  // Presence is restored before the test ends.
  htc::SetCoreInterfacePresent(true);
}

TEST_F(ControlPanelTest, ThumbGrooveAndArrowsPaintTheirColours) {
  Build(EveryKind());
  PanelSetValue(panel_, kOffset, 0.0f);  // the middle of -10 .. 10
  wtc::Pump();
  const HWND slider = Control(kOffset);
  const HWND spinner = Slider(kOffset)->spinner;
  // Client 84 x 22: the track ends at 84 - 74 = 10; the thumb at 0 + 10 x 0.5.
  SetWindowPos(slider, nullptr, 0, 0, 150, 22, SWP_NOMOVE | SWP_NOZORDER);
  wtc::Pump();
  // Now 150 wide: the track is 76 pixels, the thumb at x = 38, rows 6 .. 15,
  // the groove's rows 9 .. 12, the spinner at 82.
  auto at = [&](int x, int y) { return wtc::ClientPixel(slider, x, y); };
  EXPECT_EQ(at(38, 10), RGB(205, 205, 210));  // thumb
  EXPECT_EQ(at(34, 10), RGB(24, 24, 26));     // its outline, left
  EXPECT_EQ(at(41, 10), RGB(24, 24, 26));     // and right (x + 4 - 1)
  EXPECT_EQ(at(38, 6), RGB(24, 24, 26));
  EXPECT_EQ(at(38, 15), RGB(24, 24, 26));
  EXPECT_EQ(at(20, 10), RGB(198, 148, 62));   // the done part of the groove
  EXPECT_EQ(at(60, 10), RGB(30, 30, 33));     // the rest
  EXPECT_EQ(at(60, 13), RGB(48, 48, 52));     // background under the groove
  EXPECT_EQ(at(60, 8), RGB(48, 48, 52));
  RECT sp;
  GetWindowRect(spinner, &sp);
  POINT o{0, 0};
  ClientToScreen(slider, &o);
  // The spinner sits 68 pixels from the slider's right edge: 150 - 68 = 82.
  EXPECT_EQ(sp.left - o.x, 150 - 68);
  // Hovering the track lights the thumb.
  wtc::MouseMove(Track(kOffset, 5).x, Track(kOffset, 5).y);
  EXPECT_EQ(at(38, 10), RGB(255, 200, 105));
  // 100 pixels below the track lies outside the slider, so the thumb goes back to its normal
  // colour.
  wtc::MouseMove(Track(kOffset, 5).x, Track(kOffset, 5).y + 100);
  EXPECT_EQ(at(38, 10), RGB(205, 205, 210));

  // The spinner: arrows in the 15-pixel column, centred in each half.
  auto sat = [&](int x, int y) { return wtc::ClientPixel(spinner, x, y); };
  EXPECT_EQ(sat(60, 5), RGB(205, 205, 210));   // up arrow (60, 2) (56, 7) (64, 7)
  EXPECT_EQ(sat(60, 17), RGB(205, 205, 210));  // down arrow (60, 19) (56, 14) (64, 14)
  EXPECT_EQ(sat(66, 2), RGB(58, 58, 62));      // column
  EXPECT_EQ(sat(53, 5), RGB(30, 30, 32));      // separator
  // Six pixels right of the arrow column, still in the spinner's upper half.
  wtc::MouseMove(Arrow(kOffset, 2).x + 6, Arrow(kOffset, 2).y);
  EXPECT_EQ(sat(66, 2), RGB(82, 82, 88));      // the upper half under the mouse
  EXPECT_EQ(sat(66, 20), RGB(58, 58, 62));
  wtc::MousePress(Arrow(kOffset, 5).x, Arrow(kOffset, 5).y);
  EXPECT_EQ(sat(60, 5), RGB(255, 190, 90));    // arrows while dragging
  EXPECT_EQ(sat(60, 17), RGB(255, 190, 90));
  wtc::MouseRelease(Arrow(kOffset, 5).x, Arrow(kOffset, 5).y);
  // The pointer moves far outside the control, so any hover highlight must clear.
  wtc::MouseMove(-500, -500);
  EXPECT_EQ(sat(66, 2), RGB(58, 58, 62));      // left: no hover
  EXPECT_EQ(sat(60, 5), RGB(205, 205, 210));
}

TEST_F(ControlPanelTest, APictureOfEveryRowKind) {
  Build(EveryKind());
  PanelSetValue(panel_, kSize, 2.5f);
  PanelSetValue(panel_, kSegments, 30.0f);
  PanelSetValue(panel_, kCheck, 1.0f);
  wtc::Pump();
  const wtc::Picture p = wtc::WindowPicture(dialog_);
  EXPECT_EQ(p.width, 240);
  // Rows before the header: six of 24 pixels and the checkbox's 20. Its
  // etched line lies 21 below the row's top.
  EXPECT_EQ(p.At(20, 10 + 6 * 24 + 20 + 21), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(p.At(20, 10 + 6 * 24 + 20 + 22), GetSysColor(COLOR_3DHILIGHT));
  // The swatch, 2 below its row's top, shows its grey.
  EXPECT_EQ(p.At(4 + 70 + 30, 10 + 3 * 24 + 20 + 2 + 9), RGB(128, 128, 128));
  wintest::MaybeWritePicture(dialog_, "panel_every_row_kind");
}

TEST_F(ControlPanelTest, DestroyingAPanelWhileTypingLeavesNothingBehind) {
  Build(EveryKind());
  // Paint, hover, drag and type, so that every painting path has run.
  wtc::MouseMove(Track(kSize, 5).x, Track(kSize, 5).y);
  Drag(Arrow(kSize, 5), Arrow(kSize, 0));
  Drag(Track(kSegments, 5), Track(kSegments, 40));
  ClickEdit(kOffset);
  SelectAllAndType(L"4");
  ASSERT_EQ(GetFocus(), Edit(kOffset));
  // Painting has created GDI objects, so matching the baseline later shows they were released.
  EXPECT_GT(wtc::LiveGdiObjectCount(), 0);
  notices_.clear();
  // The focused edit box loses the focus after its spinner's state is gone;
  // the spinner can no longer tell anyone.
  PanelDestroy(panel_);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(panel_.controls.empty());
  EXPECT_TRUE(panel_.labels.empty());
  EXPECT_TRUE(panel_.rows.empty());
  // Only the dialog remains, so every control and label window is gone.
  EXPECT_EQ(wtc::LiveWindowCount(), 1);  // the dialog
  // Queued messages run before the counts are compared with the SetUp baselines.
  wtc::Pump();
  EXPECT_EQ(wtc::LiveGdiObjectCount(), gdiObjects_);
  EXPECT_EQ(wtc::LiveDcCount(), gdiDcs_);
  EXPECT_EQ(htc::LiveControlInterfaces(), 0);
  // The panel's lists are empty, so no id maps to a row any more.
  EXPECT_EQ(PanelRowFromMessage(panel_, WM_COMMAND, MAKEWPARAM(kFirstId, kSliderValueChanged)), -1);
  PanelDestroy(panel_);  // twice is harmless
}

namespace {

// The slider's own window procedure, saved so Watcher can forward every message to it.
WNDPROC gSliderProc = nullptr;
// Stays -1 if WM_NCDESTROY never arrives, which keeps that case apart from an emptied slot of 0.
LONG_PTR gUserDataAtNcDestroy = -1;

// Watches a slider die: its user-data slot is empty once the state is freed,
// and a late message finds no state.
LRESULT Watcher(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The slot is read before WM_NCDESTROY is forwarded, so 0 means the slider already cleared it
  // during an earlier message.
  if (m == WM_NCDESTROY) {
    gUserDataAtNcDestroy = GetWindowLongPtrW(h, GWLP_USERDATA);
    // A mouse move, a spinner notice and a paint arrive after the state is gone; they must raise
    // no notice and touch no freed memory.
    CallWindowProcW(gSliderProc, h, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    CallWindowProcW(gSliderProc, h, WM_COMMAND, MAKEWPARAM(1, kSpinnerValueChanged), 0);
    CallWindowProcW(gSliderProc, h, WM_PAINT, 0, 0);
  }
  return CallWindowProcW(gSliderProc, h, m, w, l);
}

}  // namespace

TEST_F(ControlPanelTest, AFreedStateClearsItsSlotAndLateMessagesFindNone) {
  Build(EveryKind());
  HWND slider = Control(kSize);
  // SetWindowLongPtrW returns the previous procedure, which Watcher then calls.
  gSliderProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(slider, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Watcher)));
  gUserDataAtNcDestroy = -1;
  DestroyWindow(slider);
  EXPECT_EQ(gUserDataAtNcDestroy, 0);
  EXPECT_TRUE(notices_.empty());
}
