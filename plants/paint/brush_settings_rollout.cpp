// The Brush Settings rollout: every setting of the current brush of the object
// the Paint rollout edits, changed in place. Edits are not undoable and reach
// only later strokes: painted items keep their snapshots.
#include "plants/paint/paint_rollouts.h"

#include "common/wide_format.h"
#include "plants/module_instance.h"
#include "plants/paint/brush_setting_rows.h"
#include "plants/paint/paint_rollout_state.h"
#include "plants/wildhold_obj.h"
#include "platform/host/controls/color_swatch.h"

#include <algorithm>

namespace {

// Copies only the display part of each table row, in the same order, so control index i in the
// panel edits table row i.
std::vector<ControlDesc> BrushPanelRows() {
  std::vector<ControlDesc> rows;
  rows.reserve(BrushSettingRows().size());
  for (const BrushSettingRow& r : BrushSettingRows()) {
    ControlDesc d;
    d.kind = r.kind;
    d.label = r.label;
    d.min = r.min;
    d.max = r.max;
    d.step = r.step;
    d.items = r.items;
    rows.push_back(std::move(d));
  }
  return rows;
}

// Overwrites the brush in place with the built-in brush at the object's brush index, clamped into
// the built-in list, then refreshes every control.
void ResetBrush(WildholdObj& obj, wh::Brush& brush) {
  const std::vector<wh::Brush>& builtIn = wh::BuiltInBrushes();
  const int last = static_cast<int>(builtIn.size()) - 1;
  brush = builtIn[static_cast<std::size_t>(std::clamp(obj.paintSettings.brushIndex, 0, last))];
  ShowBrushSettings();
}

void RowChanged(WildholdObj& obj, int row) {
  // The pointer is taken before the row checks; the reset path writes through it into the object's
  // current brush.
  wh::Brush* brush = &obj.CurrentBrush();
  const std::vector<BrushSettingRow>& rows = BrushSettingRows();
  const ControlPanel& panel = PaintRollouts().brushPanel;
  // Rows beyond either the table or the created controls are ignored.
  if (static_cast<std::size_t>(row) >= rows.size() || static_cast<std::size_t>(row) >= panel.controls.size()) return;
  const BrushSettingRow& r = rows[static_cast<std::size_t>(row)];
  switch (r.field) {
    case BrushField::kFloat: brush->*r.floats[0] = PanelGetValue(panel, row); break;
    // The panel's value lies within the row's small range.
    case BrushField::kInt: brush->*r.intField = static_cast<int32_t>(PanelGetValue(panel, row) + 0.5f); break;
    case BrushField::kColour:
      // The swatch interface is released right after it is read; a control that yields no swatch
      // leaves the colour unchanged.
      if (IColorSwatch* swatch = GetIColorSwatch(panel.controls[static_cast<std::size_t>(row)])) {
        const AColor c = swatch->GetAColor();
        ReleaseIColorSwatch(swatch);
        brush->*r.floats[0] = c.r;
        brush->*r.floats[1] = c.g;
        brush->*r.floats[2] = c.b;
      }
      break;
    case BrushField::kNone:
      // Headers also have no field but do nothing here; only the push button resets.
      if (r.kind == kControlPushButton) ResetBrush(obj, *brush);
      break;
  }
}

INT_PTR BrushSettingsMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  PaintRolloutState& st = PaintRollouts();
  if (msg == WM_INITDIALOG) {
    st.brushDialog = dialog;
    // The panel starts below the IDC_EDITING label, and its control ids count up from
    // kBrushPanelFirstId.
    const PanelPlace at = PlaceBelow(dialog, IDC_EDITING, 2);
    PanelCreate(st.brushPanel, dialog, ModuleInstance(), BrushPanelRows(), at.x, at.y, at.width, kBrushPanelFirstId);
    ShowBrushSettings();
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    PanelDestroy(st.brushPanel);
    st.brushDialog = nullptr;
    return FALSE;
  }
  // Without an object being painted, or for any message other than a command or a colour change,
  // the message is left unhandled.
  if (!st.paintObject || (msg != WM_COMMAND && msg != CC_COLOR_CHANGE)) return FALSE;
  const int row = PanelRowFromMessage(st.brushPanel, msg, wParam);
  if (row < 0) return FALSE;
  RowChanged(*st.paintObject, row);
  return TRUE;
}

}  // namespace

// Hands each message, together with the brush panel, to RolloutMessage along with
// BrushSettingsMessage.
INT_PTR BrushSettingsDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RolloutMessage(BrushSettingsMessage, PaintRollouts().brushPanel, hWnd, msg, wParam, lParam);
}

void ShowBrushSettings() {
  PaintRolloutState& st = PaintRollouts();
  // Calls made before WM_INITDIALOG, after WM_DESTROY or without a paint object change nothing.
  if (!st.brushDialog || !st.paintObject) return;
  const wh::Brush* brush = &st.paintObject->CurrentBrush();
  const std::vector<BrushSettingRow>& rows = BrushSettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BrushSettingRow& r = rows[i];
    const int row = static_cast<int>(i);
    if (r.field == BrushField::kFloat) {
      PanelSetValue(st.brushPanel, row, brush->*r.floats[0]);
    } else if (r.field == BrushField::kInt) {
      PanelSetValue(st.brushPanel, row, static_cast<float>(brush->*r.intField));
    } else if (r.field == BrushField::kColour && i < st.brushPanel.controls.size()) {
      if (IColorSwatch* swatch = GetIColorSwatch(st.brushPanel.controls[i])) {
        swatch->SetAColor(AColor(brush->*r.floats[0], brush->*r.floats[1], brush->*r.floats[2], 1.0f), FALSE);
        ReleaseIColorSwatch(swatch);
      }
    }
  }
  const std::wstring text = L"Editing: " + wh::Widen(brush->name);
  SetDlgItemTextW(st.brushDialog, IDC_EDITING, text.c_str());
}
