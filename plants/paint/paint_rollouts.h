// The Paint and Brush Settings rollouts of the plant object: a few template
// controls each, with a code-built panel of rows below them. The Paint rollout
// chooses the brush, turns the paint and erase mode on and off, sets the paint
// settings and clears all painting; the Brush Settings rollout edits the
// current brush of the object the Paint rollout edits.
#pragma once

#include "plants/controls/control_desc.h"
#include "platform/win/win_dialog_template.h"

#include <vector>

class WildholdObj;

// Dialog ids of the two rollouts and the ids of their template controls.
inline constexpr int IDD_PAINT = 102;
inline constexpr int IDD_BRUSH_SETTINGS = 103;
inline constexpr int IDC_BRUSH_LIST = 1101;
inline constexpr int IDC_PAINT = 1102;
inline constexpr int IDC_PLANT_COUNT = 1110;
inline constexpr int IDC_ERASE = 1111;
inline constexpr int IDC_EDITING = 1201;
// Row i of a rollout's panel has control id first id + i.
inline constexpr int kPaintPanelFirstId = 3000;
inline constexpr int kBrushPanelFirstId = 4000;

// The Paint panel's rows, in order.
enum PaintRow : int {
  kPaintRowStroke = 0,
  kPaintRowSize,
  kPaintRowDensity,
  kPaintRowSizeVariation,
  kPaintRowSpread,
  kPaintRowPaintOn,
  kPaintRowEraser,
  kPaintRowEraseRadius,
  kPaintRowEraseStrength,
  kPaintRowEraseOnlySelected,
  kPaintRowDisplay,
  kPaintRowViewport,
  kPaintRowShowCircle,
  kPaintRowEdit,
  kPaintRowClearAll,
  kPaintRowCount
};

// The 15 rows of the Paint panel, made on every call; their texts are static.
std::vector<ControlDesc> PaintRows();

// The rollouts' templates, built in code (sizes in dialog units).
simwin::DialogTemplate PaintRolloutTemplate();
simwin::DialogTemplate BrushSettingsRolloutTemplate();
// Registers both under the module, as its resources; again is harmless.
void RegisterPaintRolloutTemplates(HINSTANCE module);

// Dialog procedures of the host's rollup pages; the Paint page gets the object
// as its creation parameter.
INT_PTR PaintDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR BrushSettingsDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Presses PAINT and ERASE in or out, when the Paint rollout is open.
void SetPaintButtons(int paintChecked, int eraseChecked);
// Shows the painted plant count of the edited object in the Paint rollout.
void ShowPlantCount();
// Shows the current brush of the edited object in the Brush Settings rollout.
void ShowBrushSettings();
// Leaves no pointer to obj in the rollouts' state (obj is going away); their
// messages are ignored from then on.
void ForgetPaintObject(WildholdObj* obj);
