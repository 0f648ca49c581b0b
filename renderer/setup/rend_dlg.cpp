/*
 * Runs the settings rollouts of the render setup page. OLRendDlg adds one rollup page per rollout,
 * each carrying a RolloutRecord as its init parameter, plus the About page. The dialog procedure
 * stores the record in the window's user data, adds it to the process-wide list of open rollouts
 * and fills the controls from that rollout's rows of kSettingTable. A control change is mapped
 * back to its row and written through StoreSettingValue; then the other open pages of the same
 * rollout are refreshed, while presets and reset refresh every open rollout. Pages with statistics
 * rows rebuild those lines on a one-second timer.
 */
#include "renderer/setup/rend_dlg.h"

#include "common/wide_format.h"
#include "engines/records/render_settings.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/spinner.h"
#include "renderer/module_instance.h"
#include "renderer/playback/playback_window.h"
#include "renderer/setup/about_rollout.h"
#include "renderer/setup/live_stats.h"
#include "renderer/setup/setup_test_control.h"
#include "renderer/version.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Timer id on each page window; only pages with statistics rows start it.
constexpr UINT_PTR kStatsTimer = 22343;
constexpr UINT kStatsPeriodMs = 1000;

// The records whose windows exist. Host thread only.
std::vector<RolloutRecord*>& OpenRollouts() {
  static std::vector<RolloutRecord*> open;
  return open;
}

// Erasing a record that is not in the list does nothing, so unregistering twice is allowed.
void Unregister(const RolloutRecord* record) { std::erase(OpenRollouts(), record); }

bool StartsWith(const wchar_t* s, const wchar_t* prefix) {
  return s && std::wcsncmp(s, prefix, std::wcslen(prefix)) == 0;
}

// Statistics rows are text rows whose name starts with "st"; only these are redrawn by the timer.
bool IsStatsRow(const SettingDesc& row) { return row.kind == kSettingText && StartsWith(row.name, L"st"); }

bool HasStatsRows(int index) {
  return std::any_of(std::begin(kSettingTable), std::end(kSettingTable),
                     [&](const SettingDesc& row) { return row.rollout == index && IsStatsRow(row); });
}

unsigned char* Field(const SettingDesc& row) {
  // A row's offset is a byte offset into the one RenderSettings, so a row names its field without
  // holding a pointer.
  return reinterpret_cast<unsigned char*>(&GlobalRenderSettings()) + row.offset;
}

template <class T>
T Read(const SettingDesc& row) {
  T v;
  // memcpy reads the field as T without assuming its alignment at that offset. T must match the
  // row's kind: float for float rows, int32_t for int, choice and bool rows.
  std::memcpy(&v, Field(row), sizeof v);
  return v;
}

const wchar_t* ChoiceItems(int control) {
  for (const SettingChoiceList& list : kSettingChoices)
    if (list.control == control) return list.items;
  return nullptr;
}

void FillDropDown(HWND combo, const wchar_t* items, int selection) {
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (items) {
    std::wstring item;
    // Items are separated by '|' and the end of the string closes the last one, so "A|B" adds A
    // and B, and "A|" adds A and an empty item.
    for (const wchar_t* p = items;; ++p) {
      if (*p == L'|' || *p == L'\0') {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        item.clear();
        if (*p == L'\0') break;
      } else {
        item.push_back(*p);
      }
    }
  }
  // The stored setting value is used directly as the list index.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void RefreshSpinner(HWND page, const SettingDesc& row) {
  // A numeric row's spinner has the id after its edit box, as AddRow lays it out; linking makes
  // the edit show and accept the spinner's value.
  ISpinnerControl* spinner = GetISpinner(GetDlgItem(page, row.control + 1));
  if (!spinner) return;
  if (row.kind == kSettingFloat) {
    spinner->LinkToEdit(GetDlgItem(page, row.control), EDITTYPE_FLOAT);
    spinner->SetLimits(row.minimum, row.maximum, FALSE);
    spinner->SetScale(row.step);
    spinner->SetValue(Read<float>(row), FALSE);
  } else {
    spinner->LinkToEdit(GetDlgItem(page, row.control), EDITTYPE_INT);
    spinner->SetLimits(static_cast<int>(row.minimum), static_cast<int>(row.maximum), FALSE);
    spinner->SetScale(row.step);
    spinner->SetValue(Read<int32_t>(row), FALSE);
  }
  ReleaseISpinner(spinner);
}

std::wstring TextRowLine(const SettingDesc& row) {
  // Text rows named "st_..." show a statistics line; any other text row shows the device line.
  return StartsWith(row.name, L"st_") ? FormatStatsLine(row.name) : GpuInfoLine();
}

void RefreshRow(HWND page, const SettingDesc& row) {
  switch (row.kind) {
    case kSettingFloat:
    case kSettingInt: RefreshSpinner(page, row); break;
    case kSettingChoice:
      FillDropDown(GetDlgItem(page, row.control), ChoiceItems(row.control), Read<int32_t>(row));
      break;
    case kSettingBool: CheckDlgButton(page, row.control, Read<int32_t>(row) ? BST_CHECKED : BST_UNCHECKED); break;
    case kSettingColour:
      if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(page, row.control))) {
        float rgb[3];
        // A colour row holds three consecutive floats, red, green and blue, at its offset.
        std::memcpy(rgb, Field(row), sizeof rgb);
        swatch->SetAColor(AColor(rgb[0], rgb[1], rgb[2]), FALSE);
        ReleaseIColorSwatch(swatch);
      }
      break;
    case kSettingText: SetDlgItemTextW(page, row.control, TextRowLine(row).c_str()); break;
    default: break;  // preset buttons and push buttons show no value
  }
}

void Refresh(RolloutRecord& record) {
  if (!record.window) return;
  // While updating is set, the handler ignores the change messages that these control updates send
  // back.
  record.updating = true;
  RefreshRollout(record.window, record.index);
  record.updating = false;
}

// A control of one page changed a setting: the other open pages of that rollout show
// it too.
void RefreshPeers(const RolloutRecord& source) {
  std::vector<RolloutRecord*>& open = OpenRollouts();
  // Only records with the same rollout index are refreshed, which means the same rollout on other
  // OLRendDlg pages.
  for (std::size_t i = 0; i < open.size(); ++i)
    if (open[i] != &source && open[i]->index == source.index) Refresh(*open[i]);
}

void UpdateStatsRows(HWND page, int index) {
  // Only statistics rows are touched, so the timer never overwrites a value being edited.
  for (const SettingDesc& row : kSettingTable)
    if (row.rollout == index && IsStatsRow(row)) SetDlgItemTextW(page, row.control, FormatStatsLine(row.name).c_str());
}

const SettingDesc* FindRow(int index, int id) {
  for (const SettingDesc& row : kSettingTable) {
    if (row.rollout != index) continue;
    if (row.control == id) return &row;
    // A numeric row's spinner id, control + 1, maps to the same row.
    if ((row.kind == kSettingFloat || row.kind == kSettingInt) && row.control + 1 == id) return &row;
    // The four preset buttons use ids control to control + 3; control itself already matched
    // above, so this catches the other three.
    if (row.kind == kSettingPresets && id > row.control && id <= row.control + 3) return &row;
  }
  return nullptr;
}

bool Store(const SettingDesc& row, const float* values, int count) {
  return StoreSettingValue(&GlobalRenderSettings(), row, values, count);
}

void Command(RolloutRecord& record, HWND page, int id, WORD code) {
  const SettingDesc* row = FindRow(record.index, id);
  if (!row) return;
  bool changed = false;
  switch (row->kind) {
    case kSettingChoice: {
      if (code != CBN_SELCHANGE) return;
      const LRESULT selection = SendMessageW(GetDlgItem(page, id), CB_GETCURSEL, 0, 0);
      // CB_GETCURSEL answers CB_ERR, which is -1, when no item is selected.
      if (selection < 0) return;  // nothing selected changes nothing
      // Choice indexes are stored as floats like every other value, so item 2 is stored as 2.0f.
      const float v = static_cast<float>(selection);
      changed = Store(*row, &v, 1);
      break;
    }
    case kSettingBool: {
      if (code != BN_CLICKED) return;
      const float v = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1.0f : 0.0f;
      changed = Store(*row, &v, 1);
      break;
    }
    case kSettingPresets:
      if (code != BN_CLICKED) return;
      // Button id minus the row's control is the preset number 0 to 3, so id control + 2 picks the
      // third preset. Many settings change at once, so every open rollout is refreshed, not just
      // the peers.
      ApplyQualityPreset(&GlobalRenderSettings(), id - row->control);
      RefreshAllRollouts();
      return;
    case kSettingButton:
      if (code != BN_CLICKED) return;
      if (row->action == kSettingActionOpenPlayback) {
        OpenPlaybackWindow();
      } else if (row->action == kSettingActionResetAll) {
        // Restores every setting to its default, then refreshes every open rollout.
        InitRenderSettings(&GlobalRenderSettings());
        RefreshAllRollouts();
      }
      return;
    default: return;
  }
  // The page that sent the change is not refreshed, because its control already shows the value.
  if (changed) RefreshPeers(record);
}

void SpinnerChange(RolloutRecord& record, HWND page, int id, ISpinnerControl* spinner) {
  const SettingDesc* row = FindRow(record.index, id);
  if (!row || (row->kind != kSettingFloat && row->kind != kSettingInt)) return;
  // The spinner passed in lParam is used when given; otherwise this page's spinner is looked up,
  // and only the looked-up one is released.
  ISpinnerControl* own = spinner ? nullptr : GetISpinner(GetDlgItem(page, id));
  ISpinnerControl* s = spinner ? spinner : own;
  if (!s) return;
  // The value is read before the release, because it comes from the spinner interface; int
  // spinners are stored through a float too.
  const float v = row->kind == kSettingFloat ? s->GetFVal() : static_cast<float>(s->GetIVal());
  ReleaseISpinner(own);
  if (Store(*row, &v, 1)) RefreshPeers(record);
}

void ColourChange(RolloutRecord& record, HWND page, int id) {
  const SettingDesc* row = FindRow(record.index, id);
  if (!row || row->kind != kSettingColour) return;
  IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(page, id));
  if (!swatch) return;
  const AColor c = swatch->GetAColor();
  ReleaseIColorSwatch(swatch);
  const float rgb[3] = {c.r, c.g, c.b};
  if (Store(*row, rgb, 3)) RefreshPeers(record);
}

INT_PTR Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The record pointer arrives as the init parameter given to AddRollupPage; keeping it in the
    // user data lets later messages find it.
    auto* record = reinterpret_cast<RolloutRecord*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    if (!record) return TRUE;
    record->window = hwnd;
    // A record already in the list is not added twice.
    if (std::find(OpenRollouts().begin(), OpenRollouts().end(), record) == OpenRollouts().end())
      OpenRollouts().push_back(record);
    Refresh(*record);
    if (HasStatsRows(record->index)) SetTimer(hwnd, kStatsTimer, kStatsPeriodMs, nullptr);
    return TRUE;
  }
  auto* record = reinterpret_cast<RolloutRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!record) return FALSE;
  switch (msg) {
    case WM_DESTROY:
      // Unregistering on destroy keeps the list to records that have a window. Clearing the user
      // data makes any later message return FALSE.
      KillTimer(hwnd, kStatsTimer);
      record->window = nullptr;
      Unregister(record);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // Returning FALSE leaves WM_DESTROY to default processing.
      return FALSE;
    case WM_TIMER:
      if (wParam != kStatsTimer) return FALSE;
      UpdateStatsRows(hwnd, record->index);
      return TRUE;
    case WM_COMMAND:
      // Setting the controls sends change messages too: they must not write back.
      if (record->updating) return FALSE;
      Command(*record, hwnd, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case CC_SPINNER_CHANGE:
      if (record->updating) return FALSE;
      SpinnerChange(*record, hwnd, LOWORD(wParam), reinterpret_cast<ISpinnerControl*>(lParam));
      return TRUE;
    case CC_COLOR_CHANGE:
      if (record->updating) return FALSE;
      ColourChange(*record, hwnd, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

OLRendDlg::OLRendDlg(IRendParams* ir, BOOL prog) {
  // Every record is set up even when no pages are added, so the destructor can walk them all.
  for (int i = 0; i < kSettingsRollouts; ++i) rollouts[i] = RolloutRecord{this, i, false, nullptr};
  if (prog || !ir) return;
  params = ir;
  pages.reserve(kSettingsRollouts + 1);  // so that keeping a page never throws
  const HINSTANCE module = RendererModuleInstance();
  // The templates must be registered before AddRollupPage asks for the resource ids
  // kFirstRolloutDialog + i and kAboutDialog.
  RegisterSetupTemplates(module);
  for (int i = 0; i < kSettingsRollouts; ++i) {
    // The first two rollouts open expanded; the others start closed.
    const DWORD flags = i < 2 ? 0 : APPENDROLL_CLOSED;
    if (HWND page = ir->AddRollupPage(module, kFirstRolloutDialog + i, RolloutDlgProc, RolloutTitle(i),
                                      reinterpret_cast<LPARAM>(&rollouts[i]), flags, kSetupRollupCategory))
      pages.push_back(page);
  }
  const std::wstring aboutTitle = wh::FormatWide(96, L"About %ls  v%ls", kRendererProductName, kRendererVersion);
  if (HWND page = ir->AddRollupPage(module, kAboutDialog, AboutDlgProc, aboutTitle.c_str(), 0, 0, kSetupRollupCategory))
    pages.push_back(page);
}

OLRendDlg::~OLRendDlg() {
  // Records leave the open list before their pages are deleted. The WM_DESTROY that each deletion
  // sends then finds them gone, and unregistering again does nothing.
  for (RolloutRecord& record : rollouts) Unregister(&record);
  if (params)
    for (HWND page : pages) params->DeleteRollupPage(page);
}

int RefreshRollout(HWND page, int index) {
  try {
    // Rows of other rollouts are skipped, so one rollout's refresh touches only its own controls.
    for (const SettingDesc& row : kSettingTable)
      if (row.rollout == index) RefreshRow(page, row);
  } catch (...) {
    // A line that could not be built (out of memory) leaves the rest as it was.
  }
  // The index is answered whether or not every row refreshed.
  return index;
}

void RefreshAllRollouts() {
  // By index: the list is only read here, and the pages stay while they refresh.
  std::vector<RolloutRecord*>& open = OpenRollouts();
  for (std::size_t i = 0; i < open.size(); ++i) Refresh(*open[i]);
}

INT_PTR RolloutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return Handle(hwnd, msg, wParam, lParam);
  } catch (...) {
    // Nothing of ours may reach the host's message loop.
    return FALSE;
  }
}

namespace owsetup::testcontrol {
// The number of records whose page windows currently exist.
int OpenRolloutCount() { return static_cast<int>(OpenRollouts().size()); }
}  // namespace owsetup::testcontrol
