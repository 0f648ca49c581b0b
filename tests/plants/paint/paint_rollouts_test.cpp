// The Paint and Brush Settings rollouts, opened as the host opens them
// (BeginEditParams) and worked as an artist works them: list picks, clicks,
// typing into the sliders' spinners, the host's colour picker and the mouse in
// the viewport.
#include "paint_fixture.h"

#include "common/wide_format.h"
#include "plants/controls/slider_control.h"
#include "plants/module_instance.h"
#include "plants/paint/brush_setting_rows.h"
#include "plants/paint/paint_rollouts.h"
#include "platform/host/controls/color_manager.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/host/controls/cust_button.h"
#include "platform/host/modes/command_mode.h"
#include "tests/platform/win/picture_png.h"

#include <cstring>
#include <string>

using namespace plant_test;
using namespace paint_test;

namespace {

namespace wtc = simwin::testcontrol;

// Exercises the object's Paint and Brush Settings rollouts as the host opens them. Open calls
// BeginEditParams and finds both pages by title, and each control is found by its page's first
// panel id plus a row index. Tests change values by typing into slider spinners, selecting list
// items, clicking buttons and picking swatch colours. They then read back the object's
// paintSettings and brushes, the undo hold and the redraw count. TearDown must close the pages
// with EndEditParams before leaving the command mode and the scene.
constexpr int kDandelions = 3;
// Rows of the Brush Settings panel used below.
constexpr int kRowHeight = 5, kRowSegments = 8, kRowPetals = 26, kRowGrassBlades = 28, kRowLeafColour = 31,
              kRowPetalColour = 32, kRowReset = 35;

const Point3 kDown(0.0f, 0.0f, -1.0f);

class PaintRolloutsTest : public PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    // A fixed tick count makes painted strokes repeat from run to run.
    wtc::SetTickCount(1000);
    AddGround(false);  // 20 x 20 units at z = 0
    obj = AddPlant({});
  }
  void TearDown() override {
    // Closing first ends the paint mode with the pages while the object still exists.
    Close();
    if (Interface* core = GetCOREInterface()) core->SetStdCommandMode(CID_OBJSELECT);
    PlantScene::TearDown();
  }

  // The object's rollouts open, as when the artist selects it.
  void Open(WildholdObj* o) {
    o->BeginEditParams(ip(), 0, nullptr);
    // Recorded so Close knows which object to end. The ASSERTs below return from Open only.
    edited = o;
    paint = tc::FindRollupPage(L"Paint");
    brush = tc::FindRollupPage(L"Brush Settings");
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(brush, nullptr);
  }
  void Close() {
    if (edited) edited->EndEditParams(ip(), 0, nullptr);
    // Cleared so that a second Close, as TearDown makes after a test's own Close, does nothing.
    edited = nullptr;
  }

  // Panel controls take ids in row order, starting from the panel's first id.
  HWND PaintControl(int row) const { return GetDlgItem(paint, kPaintPanelFirstId + row); }
  HWND BrushControl(int row) const { return GetDlgItem(brush, kBrushPanelFirstId + row); }
  static float SliderValue(HWND slider) {
    const SliderState* s = SliderStateOf(slider);
    // Returns -1 for a window with no slider state, so a missing slider fails any comparison.
    return s ? s->value : -1.0f;
  }
  // Types into the slider's spinner and leaves it.
  static void Type(HWND slider, const std::wstring& text) {
    ASSERT_NE(SliderStateOf(slider), nullptr);
    wtc::TypeText(SliderStateOf(slider)->spinner, 1, text);
  }
  static LRESULT Selection(HWND control, UINT msg) { return SendMessageW(control, msg, 0, 0); }
  static bool Pressed(HWND dialog, int id) {
    ICustButton* b = GetICustButton(GetDlgItem(dialog, id));
    const bool pressed = b && b->IsChecked();
    // Every GetICustButton is paired with a ReleaseICustButton once the state is read.
    ReleaseICustButton(b);
    return pressed;
  }
  static AColor Swatch(HWND swatch) {
    IColorSwatch* s = GetIColorSwatch(swatch);
    // A colour of -1 in every channel marks a window that is not a swatch.
    const AColor c = s ? s->GetAColor() : AColor(-1.0f, -1.0f, -1.0f, -1.0f);
    ReleaseIColorSwatch(s);
    return c;
  }
  bool Painting() { return ip()->GetCommandMode() == &ThePaintMode; }

  // A paint or erase stroke along ground points, looking straight down.
  static void Stroke(const std::vector<std::pair<float, float>>& at) {
    // Uses one column per point, i + 1, with a press at the first point, drags between, and a
    // release at the last.
    for (std::size_t i = 0; i < at.size(); ++i) {
      const int x = static_cast<int>(i) + 1;
      tc::SetScreenRay(x, 0, Point3(at[i].first, at[i].second, 10.0f), kDown);
      if (i == 0) tc::MousePress(x, 0);
      else if (i + 1 < at.size()) tc::MouseDrag(x, 0);
      else tc::MouseRelease(x, 0);
    }
  }
  // Three weeds, painted before the rollouts open.
  void PaintThreeWeeds() {
    obj->SyncBrushes();
    // SyncBrushes runs first so brushes[kWeeds] exists when the snapshot is taken.
    const int weeds = obj->FindOrAddSnapshot(obj->brushes[kWeeds]);
    obj->paintedItems = {Plant(weeds, 2, 2, 1), Plant(weeds, 5, 2, 2), Plant(weeds, 8, 2, 3)};
    obj->RebuildPainted();
  }
  std::wstring CountText() const {
    // Formats the text the same way the panel does: 3 items and 1,234,567 triangles read "3
    // plant(s), 1.23 M triangles".
    return wh::FormatWide(96, L"%d plant(s), %.2f M triangles", static_cast<int>(obj->paintedItems.size()),
                          static_cast<double>(obj->paintedMesh.TriangleCount()) / 1e6);
  }
  std::wstring Text(HWND dialog, int id) const { return wtc::ItemText(dialog, id); }

  WildholdObj* obj = nullptr;
  WildholdObj* edited = nullptr;
  HWND paint = nullptr;
  HWND brush = nullptr;
};

TEST(PaintRowsTable, KindsLabelsRangesAndItems) {
  struct Expected {
    int kind;
    const wchar_t* label;
    float min, max, step;
    std::vector<std::wstring> items;
  };
  // Rows that are not sliders still carry 0, 1 and 0.01 as their range and step.
  const Expected table[] = {
      {kControlSectionHeader, L"Stroke", 0, 1, 0.01f, {}},
      {kControlFloatSlider, L"Size", 0.05f, 10, 0.05f, {}},
      {kControlFloatSlider, L"Density", 0.05f, 10, 0.05f, {}},
      {kControlFloatSlider, L"Size variation", 0, 1, 0.01f, {}},
      {kControlFloatSlider, L"Spread", 0, 5, 0.05f, {}},
      {kControlComboBox, L"Paint on", 0, 1, 0.01f, {L"Surfaces + ground", L"Surfaces only", L"Ground only"}},
      {kControlSectionHeader, L"Eraser  (or hold Ctrl while painting)", 0, 1, 0.01f, {}},
      {kControlFloatSlider, L"Radius (m)", 0.02f, 20, 0.02f, {}},
      {kControlFloatSlider, L"Strength", 0.05f, 1, 0.01f, {}},
      {kControlCheckbox, L"Erase only the selected brush", 0, 1, 0.01f, {}},
      {kControlSectionHeader, L"Display", 0, 1, 0.01f, {}},
      {kControlComboBox,
       L"Viewport",
       0,
       1,
       0.01f,
       {L"Mesh, always", L"Cloud, always", L"Hidden", L"Mesh painting, cloud"}},
      {kControlCheckbox, L"Show the brush circle", 0, 1, 0.01f, {}},
      {kControlSectionHeader, L"Edit  (Ctrl+Z / Ctrl+Y: every stroke)", 0, 1, 0.01f, {}},
      {kControlPushButton, L"CLEAR ALL PAINTING", 0, 1, 0.01f, {}},
  };
  const std::vector<ControlDesc> rows = PaintRows();
  ASSERT_EQ(rows.size(), std::size(table));
  // kPaintRowCount also locates the last row when the layout is checked.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPaintRowCount));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlDesc& r = rows[i];
    const Expected& e = table[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_STREQ(r.label, e.label);
    EXPECT_EQ(r.min, e.min);
    EXPECT_EQ(r.max, e.max);
    EXPECT_EQ(r.step, e.step);
    ASSERT_EQ(r.items.size(), e.items.size());
    for (std::size_t k = 0; k < e.items.size(); ++k) EXPECT_EQ(r.items[k], e.items[k]);
  }
  // The panel keeps pointers to the texts: every call gives the same ones.
  EXPECT_EQ(PaintRows()[1].label, rows[1].label);
  EXPECT_EQ(PaintRows()[5].items[0], rows[5].items[0]);
}

TEST_F(PaintRolloutsTest, OpeningShowsTheBrushListTheObjectsValuesAndThePlantCount) {
  PaintSettings& s = obj->paintSettings;
  s.brushIndex = 4;
  s.size = 2.5f, s.density = 3.0f, s.sizeVariation = 0.5f, s.spread = 1.5f, s.paintOn = 2;
  s.eraseRadius = 4.0f, s.eraseStrength = 0.5f, s.eraseOnlySelected = 1, s.showCircle = 0;
  obj->pblock2->SetValue(pb_plantDisplay, 0, 2);
  PaintThreeWeeds();
  Open(obj);

  // The list holds the 14 built-in names in order, each widened character by character.
  ASSERT_EQ(wtc::ItemCount(paint, IDC_BRUSH_LIST), 14);
  for (int i = 0; i < 14; ++i) {
    const std::string& name = wh::BuiltInBrushes()[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(wtc::ListItem(paint, IDC_BRUSH_LIST, i), std::wstring(name.begin(), name.end()));
  }
  EXPECT_EQ(Selection(GetDlgItem(paint, IDC_BRUSH_LIST), LB_GETCURSEL), 4);
  // Opening also fills the object's brushes, one per built-in brush.
  EXPECT_EQ(obj->brushes.size(), 14u);

  struct Shown {
    int row;
    float value;
  };
  for (const Shown& v : {Shown{kPaintRowSize, 2.5f}, Shown{kPaintRowDensity, 3.0f}, Shown{kPaintRowSizeVariation, 0.5f},
                         Shown{kPaintRowSpread, 1.5f}, Shown{kPaintRowEraseRadius, 4.0f},
                         Shown{kPaintRowEraseStrength, 0.5f}})
    EXPECT_FLOAT_EQ(SliderValue(PaintControl(v.row)), v.value) << v.row;
  EXPECT_EQ(Selection(PaintControl(kPaintRowPaintOn), CB_GETCURSEL), 2);
  // The display parameter value 2 appears as the Viewport combo's third item, Hidden.
  EXPECT_EQ(Selection(PaintControl(kPaintRowViewport), CB_GETCURSEL), 2);
  EXPECT_EQ(Selection(PaintControl(kPaintRowEraseOnlySelected), BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(Selection(PaintControl(kPaintRowShowCircle), BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(Text(paint, IDC_PLANT_COUNT), CountText());
  EXPECT_EQ(Text(paint, IDC_PLANT_COUNT).substr(0, 10), L"3 plant(s)");
  // Brush 4 is the one being edited, as its name and height show.
  EXPECT_EQ(Text(brush, IDC_EDITING), L"Editing: Red Poppies");
  EXPECT_FLOAT_EQ(SliderValue(BrushControl(kRowHeight)), wh::BuiltInBrushes()[4].height);

  // PAINT and ERASE are check buttons, let out, with their highlights.
  for (int id : {IDC_PAINT, IDC_ERASE}) {
    ICustButton* b = GetICustButton(GetDlgItem(paint, id));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->IsChecked());
    // PAINT takes the host's active command colour, while ERASE takes a fixed RGB(255, 192, 192).
    EXPECT_EQ(b->GetHighlightColor(), id == IDC_PAINT ? ColorMan()->GetColor(kActiveCommand) : RGB(255, 192, 192));
    ReleaseICustButton(b);
  }

  // Each panel starts under its text (the header's etched line is 21 below a
  // row's top) and keeps the text's left margin on both sides.
  for (auto [page, text, first, gap] : {std::tuple{paint, IDC_PLANT_COUNT, kPaintPanelFirstId, 4},
                                        std::tuple{brush, IDC_EDITING, kBrushPanelFirstId, 2}}) {
    RECT t{}, line{}, client{};
    GetWindowRect(GetDlgItem(page, text), &t);
    GetWindowRect(GetDlgItem(page, first), &line);
    GetClientRect(page, &client);
    // The paint page leaves 4 under its text and the brush page 2, then 21 more down to the
    // header's line.
    EXPECT_EQ(line.top, t.bottom + gap + 21);
    EXPECT_EQ(line.left, t.left);
    POINT origin{0, 0};
    ClientToScreen(page, &origin);
    // The width is the client width less the text's left margin twice, so a 160 client with a 6
    // margin gives 148.
    EXPECT_EQ(line.right - line.left, client.right - 2 * (t.left - origin.x));
    // The last row fits the page.
    const int last = first + (page == paint ? kPaintRowCount : 36) - 1;
    RECT bottom{};
    GetWindowRect(GetDlgItem(page, last), &bottom);
    EXPECT_LE(bottom.bottom - origin.y, client.bottom);
  }
}

TEST_F(PaintRolloutsTest, PanelRowsEditThePaintSettingsWithoutUndoOrRedraw) {
  Open(obj);
  // None of the edits below may change this count.
  const int redraws = ip()->RedrawCount();
  struct FloatCase {
    int row;
    const wchar_t* typed;
    float PaintSettings::* field;
    float expected;
  };
  const FloatCase floats[] = {
      {kPaintRowSize, L"2.5", &PaintSettings::size, 2.5f},
      {kPaintRowDensity, L"0.3", &PaintSettings::density, 0.3f},
      {kPaintRowSizeVariation, L"0.75", &PaintSettings::sizeVariation, 0.75f},
      {kPaintRowSpread, L"4", &PaintSettings::spread, 4.0f},
      {kPaintRowEraseRadius, L"12.5", &PaintSettings::eraseRadius, 12.5f},
      {kPaintRowEraseStrength, L"0.4", &PaintSettings::eraseStrength, 0.4f},
      {kPaintRowSize, L"50", &PaintSettings::size, 10.0f},  // the row's range holds
  };
  for (const FloatCase& c : floats) {
    // Leaving the spinner commits the typed text straight into the field that row edits.
    Type(PaintControl(c.row), c.typed);
    EXPECT_FLOAT_EQ(obj->paintSettings.*c.field, c.expected) << c.row;
  }
  wtc::SelectItem(paint, kPaintPanelFirstId + kPaintRowPaintOn, 1);
  EXPECT_EQ(obj->paintSettings.paintOn, 1);
  wtc::ClickButton(paint, kPaintPanelFirstId + kPaintRowEraseOnlySelected);
  EXPECT_EQ(obj->paintSettings.eraseOnlySelected, 1);
  wtc::ClickButton(paint, kPaintPanelFirstId + kPaintRowShowCircle);
  // showCircle starts set, so one click clears it; eraseOnlySelected starts clear, so one click
  // sets it.
  EXPECT_EQ(obj->paintSettings.showCircle, 0);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  EXPECT_EQ(ip()->RedrawCount(), redraws);
}

TEST_F(PaintRolloutsTest, HiddenInTheViewportRowSetsTheDisplayParameterWithANoticeAndARedraw) {
  // DisplayWatcher counts the display changes the object reports.
  DisplayWatcher watcher(obj);
  Open(obj);
  ip()->SetTime(320, FALSE);
  const int redraws = ip()->RedrawCount();
  // Hidden, the third item, writes 2 at the current time 320, with exactly one redraw and no undo
  // step.
  wtc::SelectItem(paint, kPaintPanelFirstId + kPaintRowViewport, 2);
  EXPECT_EQ(obj->pblock2->GetInt(pb_plantDisplay, 320), 2);
  EXPECT_EQ(obj->PlantDisplayAt(320), 2);
  EXPECT_GE(watcher.displayChanges, 1);
  EXPECT_EQ(ip()->RedrawCount(), redraws + 1);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

TEST_F(PaintRolloutsTest, ChoosingDandelionsShowsThemAndLaterSettingsReachOnlyLaterStrokes) {
  plantNode->SetSelected(true);
  Open(obj);
  const wh::Brush& builtIn = wh::BuiltInBrushes()[kDandelions];
  // Picking the list item sets brushIndex and refreshes the Brush Settings page for that brush.
  wtc::SelectItem(paint, IDC_BRUSH_LIST, kDandelions);
  EXPECT_EQ(obj->paintSettings.brushIndex, kDandelions);
  EXPECT_EQ(Text(brush, IDC_EDITING), L"Editing: Dandelions");
  EXPECT_FLOAT_EQ(SliderValue(BrushControl(kRowPetals)), static_cast<float>(builtIn.petals));
  EXPECT_FLOAT_EQ(SliderValue(BrushControl(kRowHeight)), builtIn.height);
  const AColor petal = Swatch(BrushControl(kRowPetalColour));
  EXPECT_EQ(petal.r, builtIn.petalR);
  EXPECT_EQ(petal.g, builtIn.petalG);
  EXPECT_EQ(petal.b, builtIn.petalB);
  // The later edit to 20 must be a real change for the snapshot check below to mean anything.
  ASSERT_NE(builtIn.petals, 20);

  wtc::ClickButton(paint, IDC_PAINT);
  ASSERT_TRUE(Painting());
  Stroke({{2, 4}, {4, 4}, {6, 4}, {8, 4}});
  const std::size_t first = obj->paintedItems.size();
  ASSERT_GT(first, 0u);
  // Keeps the first stroke's triangles to check that the second stroke leaves them alone.
  const wh::PlantMesh firstMesh = Slice(obj->paintedMesh, 0, static_cast<std::size_t>(obj->paintedStarts[first]));
  EXPECT_EQ(Text(paint, IDC_PLANT_COUNT), CountText());

  Type(BrushControl(kRowPetals), L"20");
  // The edit reaches the object's copy of the brush; the built-in table stays as it was.
  EXPECT_EQ(obj->brushes[kDandelions].petals, 20);
  EXPECT_EQ(wh::BuiltInBrushes()[kDandelions].petals, builtIn.petals);
  Stroke({{2, 12}, {4, 12}, {6, 12}, {8, 12}});
  ASSERT_GT(obj->paintedItems.size(), first);
  for (std::size_t k = 0; k < obj->paintedItems.size(); ++k) {
    const wh::Brush& snapshot = obj->snapshots[static_cast<std::size_t>(obj->paintedItems[k].snapshot)];
    EXPECT_EQ(snapshot.name, "Dandelions");
    // Items from the first stroke keep the snapshot taken with the built-in petal count, while the
    // second stroke's items use a new snapshot with 20.
    EXPECT_EQ(snapshot.petals, k < first ? builtIn.petals : 20) << k;
  }
  EXPECT_TRUE(SameMesh(Slice(obj->paintedMesh, 0, static_cast<std::size_t>(obj->paintedStarts[first])), firstMesh));
  EXPECT_EQ(Text(paint, IDC_PLANT_COUNT), CountText());
  EXPECT_EQ(theHold.UndoStepCount(), 2);  // the strokes; the brush edit is no step
}

TEST_F(PaintRolloutsTest, IntRowsRoundToTheNearestAndKeepTheirRange) {
  Open(obj);  // the first brush, Wild Grass
  struct Case {
    int row;
    const wchar_t* typed;
    int32_t wh::Brush::* field;
    int32_t expected;
  };
  // Int rows round to the nearest value, so 2.5 goes up to 3 and 7.4 down to 7. Grass blades are
  // clamped to 1..80, so 0 and -4 give 1 and 500 gives 80.
  const Case cases[] = {
      {kRowSegments, L"2.5", &wh::Brush::segments, 3},
      {kRowSegments, L"7.4", &wh::Brush::segments, 7},
      {kRowGrassBlades, L"0", &wh::Brush::grassBlades, 1},
      {kRowGrassBlades, L"-4", &wh::Brush::grassBlades, 1},
      {kRowGrassBlades, L"500", &wh::Brush::grassBlades, 80},
  };
  for (const Case& c : cases) {
    Type(BrushControl(c.row), c.typed);
    EXPECT_EQ(obj->brushes[0].*c.field, c.expected) << c.row << " " << std::wstring(c.typed).size();
  }
  Type(BrushControl(kRowHeight), L"1.25");
  EXPECT_FLOAT_EQ(obj->brushes[0].height, 1.25f);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

TEST_F(PaintRolloutsTest, ASwatchPickEditsTheColourAndResetThisBrushBringsTheBuiltInBack) {
  Open(obj);
  const wh::Brush& builtIn = wh::BuiltInBrushes()[0];
  // The host's picker sets the leaf colour's three channels exactly.
  simhost::testcontrol::PickSwatchColour(BrushControl(kRowLeafColour), AColor(0.1f, 0.6f, 0.9f, 1.0f));
  EXPECT_EQ(obj->brushes[0].leafR, 0.1f);
  EXPECT_EQ(obj->brushes[0].leafG, 0.6f);
  EXPECT_EQ(obj->brushes[0].leafB, 0.9f);
  Type(BrushControl(kRowHeight), L"3");
  // The name is changed directly, so the reset must restore it as well.
  obj->brushes[0].name = "Renamed";

  wtc::ClickButton(brush, kBrushPanelFirstId + kRowReset);
  // Comparing the settings as bytes covers every setting without naming each field.
  uint8_t now[wh::kBrushSettingBytes], original[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(obj->brushes[0], now);
  wh::BrushSettingsToBytes(builtIn, original);
  EXPECT_EQ(std::memcmp(now, original, sizeof now), 0);
  EXPECT_EQ(obj->brushes[0].name, builtIn.name);
  EXPECT_EQ(Text(brush, IDC_EDITING), L"Editing: Wild Grass");
  EXPECT_FLOAT_EQ(SliderValue(BrushControl(kRowHeight)), builtIn.height);
  EXPECT_EQ(Swatch(BrushControl(kRowLeafColour)).g, builtIn.leafG);

  // An index past the list edits, and resets, the last brush.
  obj->paintSettings.brushIndex = 99;
  Type(BrushControl(kRowHeight), L"2");
  EXPECT_EQ(obj->brushes[13].height, 2.0f);
  wtc::ClickButton(brush, kBrushPanelFirstId + kRowReset);
  EXPECT_EQ(obj->brushes[13].height, wh::BuiltInBrushes()[13].height);
  // The panel now shows the last brush's name.
  EXPECT_EQ(Text(brush, IDC_EDITING), L"Editing: Tall Grass");
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

TEST_F(PaintRolloutsTest, ClearAllPaintingIsOneUndoStepThatBringsEveryPlantBack) {
  PaintThreeWeeds();
  Open(obj);
  const std::vector<PaintedItem> before = obj->paintedItems;
  const wh::PlantMesh mesh = obj->paintedMesh;
  const int redraws = ip()->RedrawCount();
  // Clearing drops the items and triangles but keeps the snapshot and all 14 brushes.
  wtc::ClickButton(paint, kPaintPanelFirstId + kPaintRowClearAll);
  EXPECT_TRUE(obj->paintedItems.empty());
  EXPECT_EQ(obj->paintedMesh.TriangleCount(), 0u);
  EXPECT_EQ(obj->snapshots.size(), 1u);
  EXPECT_EQ(obj->brushes.size(), 14u);
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Clear");
  // The count line shows zeros right after the clear.
  EXPECT_EQ(Text(paint, IDC_PLANT_COUNT), L"0 plant(s), 0.00 M triangles");
  EXPECT_EQ(ip()->RedrawCount(), redraws + 1);

  // Undo restores the items and mesh exactly, with starts that still fit; redo clears them again.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(SameItems(obj->paintedItems, before));
  EXPECT_TRUE(SameMesh(obj->paintedMesh, mesh));
  ExpectStartsFitItems(*obj);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_TRUE(obj->paintedItems.empty());
}

TEST_F(PaintRolloutsTest, PaintAndEraseEnterSwitchAndLeaveTheMode) {
  Open(obj);
  const std::size_t prompts = ip()->PromptStack().size();
  // The node is not selected: no node is found and neither button stays in.
  for (int id : {IDC_PAINT, IDC_ERASE}) {
    // Without a selected node, each click leaves both buttons out and pushes no prompt.
    wtc::ClickButton(paint, id);
    EXPECT_FALSE(Pressed(paint, IDC_PAINT));
    EXPECT_FALSE(Pressed(paint, IDC_ERASE));
    EXPECT_FALSE(Painting());
    EXPECT_EQ(ip()->PromptStack().size(), prompts);
  }

  plantNode->SetSelected(true);
  wtc::ClickButton(paint, IDC_PAINT);
  ASSERT_TRUE(Painting());
  WildholdPaintProc& proc = ThePaintMode.paintProc;
  EXPECT_EQ(proc.object, obj);
  EXPECT_EQ(proc.node, plantNode);
  EXPECT_EQ(proc.eraseMode, 0);
  EXPECT_TRUE(Pressed(paint, IDC_PAINT));
  EXPECT_FALSE(Pressed(paint, IDC_ERASE));
  EXPECT_EQ(ip()->PromptStack().back(), kPaintPrompt);

  // Switching reads the scene no more: a mesh added meanwhile is not seen.
  AddGround(false);
  wtc::ClickButton(paint, IDC_ERASE);
  ASSERT_TRUE(Painting());
  EXPECT_EQ(proc.eraseMode, 1);
  EXPECT_FALSE(Pressed(paint, IDC_PAINT));
  EXPECT_TRUE(Pressed(paint, IDC_ERASE));
  // The erase prompt replaces the paint prompt rather than stacking on it.
  EXPECT_EQ(ip()->PromptStack().back(), L"OstluneWildhold ERASE");
  EXPECT_EQ(ip()->PromptStack().size(), prompts + 1);
  // The count is still 200, because the ground added above is not gathered on a switch.
  EXPECT_EQ(proc.sceneCityIds.size(), 200u);
  wtc::ClickButton(paint, IDC_PAINT);
  EXPECT_EQ(proc.eraseMode, 0);
  EXPECT_EQ(ip()->PromptStack().back(), L"OstluneWildhold PAINT");

  // Letting the pressed button out leaves the mode; ERASE then enters it anew.
  wtc::ClickButton(paint, IDC_PAINT);
  EXPECT_FALSE(Painting());
  EXPECT_FALSE(Pressed(paint, IDC_PAINT));
  EXPECT_EQ(ip()->PromptStack().size(), prompts);
  wtc::ClickButton(paint, IDC_ERASE);
  ASSERT_TRUE(Painting());
  // Entering anew gathers both grounds, giving 2 x 200 ids.
  EXPECT_EQ(proc.sceneCityIds.size(), 400u);
  EXPECT_EQ(ip()->PromptStack().back(), kErasePrompt);
  EXPECT_TRUE(Pressed(paint, IDC_ERASE));

  // Closing the rollouts while painting ends the mode.
  Close();
  EXPECT_FALSE(Painting());
  EXPECT_EQ(tc::FindRollupPage(L"Paint"), nullptr);
  EXPECT_EQ(ip()->PromptStack().size(), prompts);
}

TEST_F(PaintRolloutsTest, DeletingTheObjectWhileItsPagesAreOpenLeavesNothingBehind) {
  plantNode->SetSelected(true);
  // An object with no node; its BeginEditParams binds the pages first.
  auto* loose = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  Open(loose);
  // Another object's BeginEditParams keeps the pages bound to the first.
  obj->BeginEditParams(ip(), 0, nullptr);
  edited = obj;
  // The same page comes back, so obj's BeginEditParams added no new page.
  ASSERT_EQ(tc::FindRollupPage(L"Paint"), paint);
  // Deleting loose leaves its pages open as windows with no object behind them.
  loose->DeleteThis();
  ASSERT_TRUE(IsWindow(paint));
  ASSERT_TRUE(IsWindow(brush));

  // Every control of the orphaned pages now does nothing.
  const PaintSettings settings = obj->paintSettings;
  wtc::SelectItem(paint, IDC_BRUSH_LIST, 5);
  Type(PaintControl(kPaintRowSize), L"3");
  wtc::SelectItem(paint, kPaintPanelFirstId + kPaintRowViewport, 1);
  wtc::ClickButton(paint, kPaintPanelFirstId + kPaintRowClearAll);
  wtc::ClickButton(paint, IDC_PAINT);
  Type(BrushControl(kRowHeight), L"4");
  simhost::testcontrol::PickSwatchColour(BrushControl(kRowLeafColour), AColor(1.0f, 0.0f, 0.0f, 1.0f));
  wtc::ClickButton(brush, kBrushPanelFirstId + kRowReset);
  // The free helpers that update the pages also do nothing now.
  SetPaintButtons(1, 1);
  ShowPlantCount();
  ShowBrushSettings();
  EXPECT_FALSE(Painting());
  // Compared byte for byte with the copy taken before the first action.
  EXPECT_EQ(std::memcmp(&obj->paintSettings, &settings, sizeof settings), 0);
  // The value is still 3, because the Viewport pick above did not reach obj.
  EXPECT_EQ(obj->pblock2->GetInt(pb_plantDisplay, 0), 3);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  // A list change sent straight to the page returns 0.
  EXPECT_EQ(SendMessageW(paint, WM_COMMAND, MAKEWPARAM(IDC_BRUSH_LIST, LBN_SELCHANGE), 0), 0);
  Close();
  EXPECT_EQ(tc::FindRollupPage(L"Paint"), nullptr);

  // The edited object deleted while painting takes its pages and the mode with it.
  Open(obj);
  wtc::ClickButton(paint, IDC_PAINT);
  ASSERT_TRUE(Painting());
  // Cleared first so that TearDown's Close does not end edits on the deleted object.
  edited = nullptr;
  ip()->DeleteNode(plantNode);
  plantNode = nullptr;
  EXPECT_FALSE(Painting());
  EXPECT_EQ(tc::FindRollupPage(L"Paint"), nullptr);
  EXPECT_EQ(ThePaintMode.paintProc.object, nullptr);
  WildholdObjClassDesc.EndEditParams(ip(), nullptr, 0, nullptr);
}

TEST_F(PaintRolloutsTest, APageWithoutAnObjectIgnoresItsMessages) {
  // The templates are registered before a page is added straight from IDD_PAINT, with no object's
  // BeginEditParams involved.
  RegisterPaintRolloutTemplates(ModuleInstance());
  HWND page = ip()->AddRollupPage(ModuleInstance(), IDD_PAINT, PaintDlgProc, L"Paint", 0);
  ASSERT_NE(page, nullptr);
  // Without an object, the brush list stays empty and commands return 0.
  EXPECT_EQ(wtc::ItemCount(page, IDC_BRUSH_LIST), 0);
  EXPECT_EQ(SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PAINT, BN_CLICKED), 0), 0);
  EXPECT_EQ(SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaintPanelFirstId + kPaintRowClearAll, BN_CLICKED), 0), 0);
  EXPECT_FALSE(Painting());
  ip()->DeleteRollupPage(page);
}

TEST_F(PaintRolloutsTest, MouseMessagesOfBothPagesGoToTheCommandPanel) {
  Open(obj);
  // Side by side, as the command panel would stack them.
  RECT r{};
  GetWindowRect(paint, &r);
  // Places the pages side by side so the points picked on one page do not fall on the other.
  MoveWindow(brush, r.right + 10, r.top, 162, 400, TRUE);
  for (HWND page : {paint, brush}) {
    const POINT p = wtc::ScreenPoint(page, 150, 3);  // right of the first text
    const POINT q = wtc::ScreenPoint(page, 150, 5);
    const std::size_t before = tc::RollupMouseMessages().size();
    wtc::MouseMove(p.x, p.y);
    wtc::MousePress(p.x, p.y);
    wtc::MouseMove(q.x, q.y);
    wtc::MouseRelease(q.x, q.y);
    const std::vector<tc::RollupMouseRecord> got = tc::RollupMouseMessages();
    // Each page gets exactly four records, in event order, each naming the page it came from.
    ASSERT_EQ(got.size(), before + 4);
    const UINT expected[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(got[before + i].page, page);
      EXPECT_EQ(got[before + i].message, expected[i]);
    }
  }
}

TEST_F(PaintRolloutsTest, PicturesOfBothRollouts) {
  PaintThreeWeeds();
  plantNode->SetSelected(true);
  Open(obj);
  wtc::SelectItem(paint, IDC_BRUSH_LIST, kDandelions);
  // Entering the mode checks the PAINT button; Pump lets the pages repaint before the picture is
  // taken.
  wtc::ClickButton(paint, IDC_PAINT);
  wtc::Pump();
  RECT b{};
  GetWindowRect(GetDlgItem(paint, IDC_PAINT), &b);
  POINT origin{0, 0};
  ClientToScreen(paint, &origin);
  const wtc::Picture p = wtc::WindowPicture(paint);
  // Pictures include the frame: find the button's corner through the client origin.
  RECT frame{};
  GetWindowRect(paint, &frame);
  // Picture coordinates start at the frame, so the button's screen corner is offset by the frame's
  // corner. The pixel 2 inside that corner shows the active command colour of the pressed button.
  EXPECT_EQ(p.At(b.left - frame.left + 2, b.top - frame.top + 2), ColorMan()->GetColor(kActiveCommand));
  wintest::MaybeWritePicture(paint, "paint_rollout");
  wintest::MaybeWritePicture(brush, "brush_settings_rollout");
}

}  // namespace
