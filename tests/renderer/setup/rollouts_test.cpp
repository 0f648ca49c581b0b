// The render setup's rollouts: built from the settings table, refreshed from and
// written to the one process-wide record.
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/host/controls/spinner.h"
#include "platform/host/render/render_setup_test_control.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "renderer/cloud_renderer.h"
#include "renderer/playback/playback_state.h"
#include "renderer/setup/rend_dlg.h"
#include "tests/renderer/setup/setup_fixture.h"

#include <string>
#include <vector>

namespace htc = simhost::testcontrol;
namespace wtc = simwin::testcontrol;

namespace {

using RolloutsTest = SetupTest;

// Page dialog ids are 7000 plus the row's rollout index, matching the ids 7000 to 7006 in the page
// list.
HWND PageOf(const htc::RenderSetup& setup, const SettingDesc& row) { return setup.Page(7000 + row.rollout); }

// Reads the global record at the row's offset by memcpy, the same way the fuzz check reads it.
template <class T>
T Setting(const SettingDesc& row) {
  T v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&GlobalRenderSettings()) + row.offset, sizeof v);
  return v;
}

// A linear search by name; an unknown name throws instead of returning a dangling reference.
const SettingDesc& Row(const wchar_t* name) {
  for (const SettingDesc& row : kSettingTable)
    if (SettingNameMatches(row, name)) return row;
  throw std::invalid_argument("no such setting");
}

// Splits the matching list's items on '|': "A|B" gives {"A", "B"}. Because the result starts with
// one empty item, an empty string gives one empty item. A control with no list gives an empty
// vector.
std::vector<std::wstring> Items(int control) {
  for (const SettingChoiceList& list : kSettingChoices) {
    if (list.control != control) continue;
    std::vector<std::wstring> items(1);
    for (const wchar_t* p = list.items; *p; ++p) {
      if (*p == L'|') items.emplace_back();
      else items.back().push_back(*p);
    }
    return items;
  }
  return {};
}

// A spinner's id is its edit's id plus 1.
htc::SpinnerInfo SpinnerOf(HWND page, const SettingDesc& row) {
  return htc::SpinnerSettings(GetDlgItem(page, row.control + 1));
}

// A click on the spinner's upper arrow.
void SpinUp(HWND page, const SettingDesc& row) {
  HWND spinner = GetDlgItem(page, row.control + 1);
  SendMessageW(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1));
  SendMessageW(spinner, WM_LBUTTONUP, 0, MAKELPARAM(2, 1));
  // Dispatches anything the click queued before the caller reads the results.
  wtc::Pump();
}

// Returns -1 channels when the control gives no swatch interface, so the comparison fails instead
// of crashing. Releasing the interface after reading is what keeps LiveControlInterfaces at 0 at
// the end of the first test.
AColor SwatchColour(HWND page, int control) {
  IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(page, control));
  if (!swatch) return AColor(-1.0f, -1.0f, -1.0f);
  const AColor c = swatch->GetAColor();
  ReleaseIColorSwatch(swatch);
  return c;
}

}  // namespace

// Non-default values are stored before the setup opens, so each control is checked against the
// record rather than against defaults.
TEST_F(RolloutsTest, EachPageIsBuiltFromTheSettingsTable) {
  RenderSettings& s = GlobalRenderSettings();
  s.exposure = 2.0f;
  s.aa = 16;
  s.engine = 2;
  s.gi = 0;
  s.sunTint[0] = 0.5f;
  s.sunTint[1] = 0.25f;
  OLCloudRenderer renderer;
  htc::RenderSetup setup(renderer);

  struct PageExpect {
    int dialog;
    const wchar_t* title;
    bool rolledUp;
  };
  const PageExpect pages[] = {
      {7000, L"Output", false},           {7001, L"Quality and speed", false},
      {7002, L"Sun and lighting", true},  {7003, L"Sky and atmosphere", true},
      {7004, L"Meshes and lights", true}, {7005, L"Weather", true},
      {7006, L"Playback window", true},   {7010, L"About OstluneWildhold Render  v0.2.0", false},
  };
  // Eight pages are expected: seven settings rollouts, then the About page as 7010. Only Output,
  // Quality and About start open, and all share category 4000.
  ASSERT_EQ(setup.Pages().size(), std::size(pages));
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    EXPECT_EQ(setup.Pages()[i].dialogId, pages[i].dialog);
    EXPECT_EQ(setup.Pages()[i].title, pages[i].title);
    EXPECT_EQ(setup.Pages()[i].rolledUp, pages[i].rolledUp);
    EXPECT_EQ(setup.Pages()[i].category, 4000);
  }

  // For each row, its kind decides the control class and what the control must agree with.
  for (const SettingDesc& row : kSettingTable) {
    SCOPED_TRACE(row.control);
    HWND page = PageOf(setup, row);
    HWND control = GetDlgItem(page, row.control);
    ASSERT_NE(control, nullptr);
    const std::wstring cls = simwin::WindowClassName(control);
    switch (row.kind) {
      case kSettingFloat:
      // A numeric row is an edit bound to its spinner, which takes the row's limits, the row's
      // step as its scale, and the record's value.
      case kSettingInt: {
        EXPECT_EQ(cls, L"EDIT");
        const htc::SpinnerInfo spin = SpinnerOf(page, row);
        ASSERT_TRUE(spin.valid);
        EXPECT_EQ(spin.edit, control);
        EXPECT_DOUBLE_EQ(spin.minimum, row.minimum);
        EXPECT_DOUBLE_EQ(spin.maximum, row.maximum);
        EXPECT_DOUBLE_EQ(spin.scale, row.step);
        EXPECT_EQ(spin.type, row.kind == kSettingFloat ? EDITTYPE_FLOAT : EDITTYPE_INT);
        EXPECT_DOUBLE_EQ(spin.value,
                         row.kind == kSettingFloat ? double{Setting<float>(row)} : static_cast<double>(Setting<int32_t>(row)));
        break;
      }
      case kSettingChoice: {
        EXPECT_EQ(cls, L"COMBOBOX");
        const std::vector<std::wstring> items = Items(row.control);
        ASSERT_EQ(wtc::ItemCount(page, row.control), static_cast<int>(items.size()));
        // A choice row's items run over indices 0 to maximum, so there are maximum + 1 of them.
        EXPECT_EQ(items.size(), static_cast<std::size_t>(row.maximum) + 1);
        for (std::size_t i = 0; i < items.size(); ++i)
          EXPECT_EQ(wtc::ListItem(page, row.control, static_cast<int>(i)), items[i]);
        // The selected index is the stored integer itself.
        EXPECT_EQ(SendMessageW(control, CB_GETCURSEL, 0, 0), Setting<int32_t>(row));
        break;
      }
      case kSettingBool:
        EXPECT_EQ(cls, L"BUTTON");
        EXPECT_EQ(IsDlgButtonChecked(page, row.control), static_cast<UINT>(Setting<int32_t>(row)));
        break;
      case kSettingColour: {
        EXPECT_EQ(cls, L"ColorSwatch");
        const AColor c = SwatchColour(page, row.control);
        float rgb[3];
        std::memcpy(rgb, reinterpret_cast<const unsigned char*>(&s) + row.offset, sizeof rgb);
        EXPECT_EQ(c.r, rgb[0]);
        EXPECT_EQ(c.g, rgb[1]);
        EXPECT_EQ(c.b, rgb[2]);
        break;
      }
      case kSettingText:
        EXPECT_EQ(cls, L"STATIC");
        EXPECT_FALSE(wtc::ItemText(page, row.control).empty());
        break;
      case kSettingPresets:
        // A presets row owns four consecutive ids, row.control to row.control + 3, labelled Draft
        // to Ultra. Ultra is therefore 7253 and Draft 7250 below.
        for (int i = 0; i < 4; ++i)
          EXPECT_EQ(wtc::ItemText(page, row.control + i),
                    (std::vector<std::wstring>{L"Draft", L"Preview", L"Production", L"Ultra"}[i]));
        break;
      case kSettingButton: EXPECT_EQ(cls, L"BUTTON"); break;
      default: ADD_FAILURE() << "unexpected kind"; break;
    }
  }
  // Labels sit on check boxes and buttons; the others have them beside.
  EXPECT_EQ(wtc::ItemText(setup.Page(7000), 7116), L"Use Max's exposure control (EV)");
  EXPECT_EQ(wtc::ItemText(setup.Page(7006), 8032), L"Reset every setting to default");
  // Float fields show three decimals, so 2.0 shows as "2.000". Integer fields show plain digits.
  EXPECT_EQ(wtc::ItemText(setup.Page(7000), 7112), L"2.000");
  EXPECT_EQ(wtc::ItemText(setup.Page(7001), 7286), L"16");
  // No control interface may stay held after the pages are built.
  EXPECT_EQ(htc::LiveControlInterfaces(), 0);
}

TEST_F(RolloutsTest, ARefreshNeverWritesBackIntoTheRecord) {
  // Values the fields cannot show exactly, and values beyond their spinners' limits
  // (an older file, a debugger): the rollouts show them, the record keeps them.
  RenderSettings& s = GlobalRenderSettings();
  // Each value here cannot be shown exactly or lies past its spinner's limits. For example aa =
  // 5000 exceeds its maximum of 4096.
  s.exposure = 1.23456789f;
  s.depthMin = 9999999.5f;
  s.envRot = -359.999f;
  s.aa = 5000;
  s.engine = 7;
  s.gi = 2;
  s.zenith[0] = 2.5f;
  s.horizon[2] = -0.25f;
  const RenderSettings before = s;
  OLCloudRenderer renderer;
  htc::RenderSetup first(renderer);
  htc::RenderSetup second(renderer);
  RefreshAllRollouts();
  // Three seconds let the timed statistics refresh run as well, and it must not write the record
  // back either.
  wtc::AdvanceTime(3000);
  // A byte-wise comparison, so any field changed by a refresh would show.
  EXPECT_TRUE(SettingsEqual(s, before));
  EXPECT_EQ(SpinnerOf(first.Page(7001), Row(L"aa")).value, 4096.0);  // the spinner keeps to its limits
}

TEST_F(RolloutsTest, AChangeInOneSetupIsSeenAtOnceByScriptsAndByAnotherSetup) {
  OLCloudRenderer renderer;
  htc::RenderSetup first(renderer);
  htc::RenderSetup second(renderer);
  std::string error;

  // Typing writes the record at once: a script reads 2.5, and the other setup shows 2.500.
  wtc::TypeText(first.Page(7000), 7112, L"2.5");
  Value* got = htc::CallPrimitive(L"whdGet", {new String(L"exposure")}, &error);
  ASSERT_NE(got, nullptr) << error;
  EXPECT_FLOAT_EQ(got->to_float(), 2.5f);
  EXPECT_EQ(wtc::ItemText(second.Page(7000), 7112), L"2.500");

  // One step up from the default aa of 4 gives 5 in the record and in the first setup.
  SpinUp(second.Page(7001), Row(L"aa"));
  EXPECT_EQ(GlobalRenderSettings().aa, 5);
  EXPECT_EQ(wtc::ItemText(first.Page(7001), 7286), L"5");

  // Skylight GI starts on, so one click clears it in the record and in the other setup.
  wtc::ClickButton(first.Page(7002), 7440);  // Skylight GI off
  EXPECT_EQ(GlobalRenderSettings().gi, 0);
  EXPECT_EQ(IsDlgButtonChecked(second.Page(7002), 7440), static_cast<UINT>(BST_UNCHECKED));

  wtc::SelectItem(second.Page(7001), 7254, 2);  // CPU only
  EXPECT_EQ(GlobalRenderSettings().engine, 2);
  EXPECT_EQ(SendMessageW(GetDlgItem(first.Page(7001), 7254), CB_GETCURSEL, 0, 0), 2);

  // Picking a swatch colour stores all three channels; green and blue are checked through the
  // record and through the other setup.
  htc::PickSwatchColour(GetDlgItem(first.Page(7005), 7874), AColor(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(GlobalRenderSettings().snowColor[1], 0.25f);
  EXPECT_EQ(SwatchColour(second.Page(7005), 7874).b, 1.0f);
}

// Presets change several rows at once and refresh every open page. The reset button also restores
// rows no preset touches, such as the sun azimuth set to 90 here.
TEST_F(RolloutsTest, PresetAndResetButtonsRefreshEveryOpenPage) {
  OLCloudRenderer renderer;
  htc::RenderSetup first(renderer);
  htc::RenderSetup second(renderer);
  GlobalRenderSettings().sunAzimuth = 90.0f;

  wtc::ClickButton(first.Page(7001), 7253);  // Ultra
  EXPECT_EQ(GlobalRenderSettings().aa, 16);
  EXPECT_EQ(wtc::ItemText(second.Page(7001), 7286), L"16");
  EXPECT_EQ(wtc::ItemText(second.Page(7001), 7330), L"1.500");
  EXPECT_EQ(SendMessageW(GetDlgItem(second.Page(7002), 7452), CB_GETCURSEL, 0, 0), 2);
  wtc::ClickButton(second.Page(7001), 7250);  // Draft
  EXPECT_EQ(wtc::ItemText(first.Page(7001), 7302), L"300");

  wtc::ClickButton(first.Page(7006), 8032);
  RenderSettings defaults;
  InitRenderSettings(&defaults);
  EXPECT_TRUE(SettingsEqual(GlobalRenderSettings(), defaults));
  EXPECT_EQ(wtc::ItemText(second.Page(7001), 7286), L"4");
  EXPECT_EQ(wtc::ItemText(second.Page(7002), 7404), L"35.000");

  ASSERT_EQ(ActivePlayback(), nullptr);
  // The playback button opens a visible playback window where there was none.
  wtc::ClickButton(second.Page(7006), 8028);
  ASSERT_NE(ActivePlayback(), nullptr);
  EXPECT_TRUE(IsWindowVisible(ActivePlayback()->hwnd));
}

TEST_F(RolloutsTest, ADropDownWithNoSelectionChangesNothing) {
  OLCloudRenderer renderer;
  htc::RenderSetup setup(renderer);
  HWND page = setup.Page(7001);
  HWND combo = GetDlgItem(page, 7254);
  // Selection -1 clears the combo box, so the change notice that follows finds no item. The engine
  // must stay at its default of 0.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(7254, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(GlobalRenderSettings().engine, 0);
  // A real selection afterwards proves that the same handler does write.
  wtc::SelectItem(page, 7254, 1);
  EXPECT_EQ(GlobalRenderSettings().engine, 1);
}

TEST_F(RolloutsTest, ClosingASetupEmptiesTheRegistryAndTheProgressDialogAddsNothing) {
  OLCloudRenderer renderer;
  const int windows = wtc::LiveWindowCount();
  {
    // The second constructor argument opens the progress dialog, which gets no pages and registers
    // no rollouts.
    htc::RenderSetup progress(renderer, true);
    EXPECT_NE(progress.Dialog(), nullptr);
    EXPECT_TRUE(progress.Pages().empty());
    EXPECT_EQ(owsetup::testcontrol::OpenRolloutCount(), 0);
  }
  htc::RenderSetup first(renderer);
  htc::RenderSetup second(renderer);
  // Each settings setup registers its seven rollouts (the About page is not counted), so two
  // setups give 14 and closing one leaves 7.
  EXPECT_EQ(owsetup::testcontrol::OpenRolloutCount(), 14);
  first.Close();
  EXPECT_EQ(owsetup::testcontrol::OpenRolloutCount(), 7);
  // A settings change by name now reaches the open setup only.
  const float exposure = 3.0f;
  // A change by name refreshes only the pages still registered.
  ASSERT_TRUE(SetSettingByName(L"exposure", &exposure, 1));
  EXPECT_EQ(wtc::ItemText(second.Page(7000), 7112), L"3.000");
  second.Close();
  EXPECT_EQ(owsetup::testcontrol::OpenRolloutCount(), 0);
  // Closing both setups removes every window they made.
  EXPECT_EQ(wtc::LiveWindowCount(), windows);
  // With no pages left, a change by name still succeeds.
  ASSERT_TRUE(SetSettingByName(L"exposure", &exposure, 1));  // no page left to refresh
}

// The statistics rows refresh on a one-second timer: at 999 ms the old line stays, and at 1000 ms
// the new one appears.
TEST_F(RolloutsTest, OnlyThePageWithStatisticsRowsRefreshesThemEverySecond) {
  OLCloudRenderer renderer;
  htc::RenderSetup setup(renderer);
  HWND quality = setup.Page(7001);
  EXPECT_EQ(wtc::ItemText(quality, 7282), L"Last render: none yet");
  FillAsAGpuRender();
  wtc::AdvanceTime(999);
  EXPECT_EQ(wtc::ItemText(quality, 7282), L"Last render: none yet");
  wtc::AdvanceTime(1);
  EXPECT_EQ(wtc::ItemText(quality, 7282), L"Last render 1920x1080   64 spp   12.35 s (bake 2.50 s)   GPU");
  EXPECT_EQ(wtc::ItemText(quality, 7278), L"Voxels 123.5 M   grids baked 2, reused 3   bolt pieces 17");
  // A real GPU render shows at the next second's refresh.
  ASSERT_EQ(RenderEmptyScene(0, 40, 20, 2), 1);
  wtc::AdvanceTime(1000);
  EXPECT_EQ(wtc::ItemText(quality, 7282).rfind(L"Last render 40x20   2 spp   ", 0), 0u);
  // KillTimer succeeds only where the timer exists, so timer 22343 must run on page 7001 alone.
  for (const RollupPage& page : setup.Pages()) EXPECT_EQ(KillTimer(page.hwnd, 22343), page.dialogId == 7001);
}
