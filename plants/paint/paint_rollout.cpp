// The Paint rollout: the brush list, PAINT and ERASE, the paint settings panel
// and CLEAR ALL PAINTING.
#include "plants/paint/paint_rollouts.h"

#include "common/wide_format.h"
#include "plants/module_instance.h"
#include "plants/paint/items_restore.h"
#include "plants/paint/paint_mode.h"
#include "plants/paint/paint_rollout_state.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/controls/color_manager.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/controls/cust_button.h"
#include "platform/host/core/interface.h"
#include "platform/host/modes/command_mode.h"
#include "platform/host/undo/hold.h"

#include <cmath>

namespace {

// The panel keeps pointers to these texts.
const wchar_t* const kPaintOnItems[] = {L"Surfaces + ground", L"Surfaces only", L"Ground only"};
// The chosen index is written as an int to the object's plant display parameter.
const wchar_t* const kViewportItems[] = {L"Mesh, always", L"Cloud, always", L"Hidden", L"Mesh painting, cloud"};

// Kept distinct from the active-command colour that the PAINT button gets.
constexpr COLORREF kEraseHighlight = RGB(255, 192, 192);
// Used by ReplacePrompt when PAINT and ERASE switch within the mode; entry pushes the long
// prompts.
constexpr const MCHAR* kShortPaintPrompt = L"OstluneWildhold PAINT";
constexpr const MCHAR* kShortErasePrompt = L"OstluneWildhold ERASE";

// The default 0 to 1 range serves rows whose range is unused: headers, checkboxes and the push
// button.
ControlDesc Row(ControlKind kind, const wchar_t* label, float min = 0.0f, float max = 1.0f, float step = 0.01f) {
  ControlDesc d;
  d.kind = kind;
  d.label = label;
  d.min = min;
  d.max = max;
  d.step = step;
  return d;
}

template <std::size_t N>
ControlDesc Combo(const wchar_t* label, const wchar_t* const (&items)[N]) {
  ControlDesc d = Row(kControlComboBox, label);
  d.items.assign(std::begin(items), std::end(items));
  return d;
}

// The float field of PaintSettings that a slider row edits, or null.
float* FloatField(PaintSettings& s, int row) {
  // Rows not listed give null, so PanelRowChanged falls through to the int, viewport and clear
  // cases.
  switch (row) {
    case kPaintRowSize: return &s.size;
    case kPaintRowDensity: return &s.density;
    case kPaintRowSizeVariation: return &s.sizeVariation;
    case kPaintRowSpread: return &s.spread;
    case kPaintRowEraseRadius: return &s.eraseRadius;
    case kPaintRowEraseStrength: return &s.eraseStrength;
    default: return nullptr;
  }
}

// The paint-on combo index and two checkboxes stored as 0 or 1.
int32_t* IntField(PaintSettings& s, int row) {
  switch (row) {
    case kPaintRowPaintOn: return &s.paintOn;
    case kPaintRowEraseOnlySelected: return &s.eraseOnlySelected;
    case kPaintRowShowCircle: return &s.showCircle;
    default: return nullptr;
  }
}

// A value the panel answers, as the int field it goes into: the panel's values
// lie in their rows' small ranges, but a NaN or a huge value must not reach the cast.
int32_t Truncated(float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int32_t>(v) : 0; }

void Redraw() {
  if (Interface* ip = GetCOREInterface()) ip->RedrawViews(ip->GetTime());
}

bool PaintModeIsCurrent(Interface* ip) { return ip && ip->GetCommandMode() == &ThePaintMode; }

void LeavePaintMode(Interface* ip) {
  // Leaving means switching to the standard select mode. Nothing happens when paint mode is not
  // current.
  if (PaintModeIsCurrent(ip)) ip->SetStdCommandMode(CID_OBJSELECT);
}

void SetCheck(HWND dialog, int id, bool checked) {
  // A missing control or button changes nothing. Each acquired button is released.
  if (ICustButton* b = GetICustButton(GetDlgItem(dialog, id))) {
    b->SetCheck(checked ? TRUE : FALSE);
    ReleaseICustButton(b);
  }
}

void MakeCheckButton(HWND dialog, int id, COLORREF highlight) {
  if (ICustButton* b = GetICustButton(GetDlgItem(dialog, id))) {
    b->SetType(CBT_CHECK);
    b->SetHighlightColor(highlight);
    ReleaseICustButton(b);
  }
}

void ShowObjectValues(ControlPanel& panel, WildholdObj& obj) {
  PaintSettings& s = obj.paintSettings;
  for (int row = 0; row < kPaintRowCount; ++row) {
    // Each row tries the float field, then the int field. The viewport row is read from the
    // parameter block at time 0.
    if (const float* f = FloatField(s, row)) PanelSetValue(panel, row, *f);
    if (const int32_t* i = IntField(s, row)) PanelSetValue(panel, row, static_cast<float>(*i));
  }
  if (obj.pblock2) PanelSetValue(panel, kPaintRowViewport, static_cast<float>(obj.pblock2->GetInt(pb_plantDisplay, 0)));
}

void InitDialog(HWND dialog, WildholdObj* obj) {
  PaintRolloutState& st = PaintRollouts();
  // The dialog and object are recorded before the null check, so a dialog opened without an object
  // still clears the stored object.
  st.paintDialog = dialog;
  st.paintObject = obj;
  if (!obj) return;
  // Brushes are synced before the list is filled, and the stored brushIndex is selected.
  obj->SyncBrushes();
  HWND list = GetDlgItem(dialog, IDC_BRUSH_LIST);
  for (const wh::Brush& b : wh::BuiltInBrushes())
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wh::Widen(b.name).c_str()));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(obj->paintSettings.brushIndex), 0);
  MakeCheckButton(dialog, IDC_PAINT, ColorMan()->GetColor(kActiveCommand));
  MakeCheckButton(dialog, IDC_ERASE, kEraseHighlight);
  const PanelPlace at = PlaceBelow(dialog, IDC_PLANT_COUNT, 4);
  PanelCreate(st.paintPanel, dialog, ModuleInstance(), PaintRows(), at.x, at.y, at.width, kPaintPanelFirstId);
  ShowObjectValues(st.paintPanel, *obj);
  ShowPlantCount();
}

void DestroyDialog() {
  PaintRolloutState& st = PaintRollouts();
  // The mode is left before the panel and pointers go, so painting does not go on with no rollout.
  LeavePaintMode(GetCOREInterface());
  PanelDestroy(st.paintPanel);
  st.paintDialog = nullptr;
  st.paintObject = nullptr;
}

void ClearAllPainting(WildholdObj& obj) {
  theHold.Begin();
  // The hold is begun and the restore record put before the clear. On any exception Cancel puts
  // the items back and the exception is rethrown, leaving the count and views untouched.
  try {
    theHold.Put(new ItemsRestore(&obj, kUndoClear));
    obj.paintedItems.clear();
    obj.RebuildPainted();
    theHold.Accept(kUndoClear);
  } catch (...) {
    // Out of memory part-way: the hold puts the items back.
    theHold.Cancel();
    throw;
  }
  ShowPlantCount();
  Redraw();
}

void PanelRowChanged(WildholdObj& obj, int row) {
  const ControlPanel& panel = PaintRollouts().paintPanel;
  const float value = PanelGetValue(panel, row);
  PaintSettings& s = obj.paintSettings;
  // Float rows take the panel value as it is. Int rows are truncated, e.g. 2.0 gives 2. The
  // viewport row writes the parameter block and notifies dependents of a display change.
  if (float* f = FloatField(s, row)) {
    *f = value;
  } else if (int32_t* i = IntField(s, row)) {
    *i = Truncated(value);
  } else if (row == kPaintRowViewport) {
    Interface* ip = GetCOREInterface();
    if (obj.pblock2) obj.pblock2->SetValue(pb_plantDisplay, ip ? ip->GetTime() : 0, Truncated(value));
    obj.NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
    Redraw();
  } else if (row == kPaintRowClearAll) {
    ClearAllPainting(obj);
  }
}

// PAINT or ERASE clicked: a button pressed in enters the mode, or switches it
// between painting and erasing without reading the scene again; one let out
// leaves it.
void PaintOrEraseClicked(HWND dialog, int id, WildholdObj& obj) {
  Interface* ip = GetCOREInterface();
  bool pressed = false;
  if (ICustButton* b = GetICustButton(GetDlgItem(dialog, id))) {
    pressed = b->IsChecked() != FALSE;
    ReleaseICustButton(b);
  }
  // A released button, or no interface, leaves the mode. A pressed button with no interface also
  // has both buttons unchecked.
  if (!pressed || !ip) {
    if (pressed) SetPaintButtons(0, 0);
    LeavePaintMode(ip);
    return;
  }
  const bool erase = id == IDC_ERASE;
  INode* node = WildholdObj::FindNodeOfObject(&obj);
  // An object in no node cannot be painted, so both buttons pop back out.
  if (!node) {
    SetPaintButtons(0, 0);
    return;
  }
  WildholdPaintProc& proc = ThePaintMode.paintProc;
  // The procedure's fields are set before SetCommandMode, so EnterMode reads the right eraseMode
  // and object.
  proc.object = &obj;
  proc.node = node;
  proc.eraseMode = erase ? 1 : 0;
  if (!PaintModeIsCurrent(ip)) {
    ip->SetCommandMode(&ThePaintMode);  // its EnterMode sets the buttons
  } else {
    // Already in the mode: the scene and BVH from entry are kept, and only the buttons and prompt
    // change.
    SetPaintButtons(!erase, erase);
    ip->ReplacePrompt(erase ? kShortErasePrompt : kShortPaintPrompt);
  }
}

INT_PTR PaintMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  PaintRolloutState& st = PaintRollouts();
  if (msg == WM_INITDIALOG) {
    InitDialog(dialog, reinterpret_cast<WildholdObj*>(lParam));
    // lParam carries the object. Without one the dialog answers FALSE and handles no later
    // command.
    return st.paintObject ? TRUE : FALSE;
  }
  if (msg == WM_DESTROY) {
    DestroyDialog();
    return FALSE;
  }
  WildholdObj* obj = st.paintObject;
  // Only command and colour-change messages, and only while an object is attached, reach the panel
  // and buttons.
  if (!obj || (msg != WM_COMMAND && msg != CC_COLOR_CHANGE)) return FALSE;
  // Panel rows are tried first; a negative row means the message belongs to another control.
  const int row = PanelRowFromMessage(st.paintPanel, msg, wParam);
  if (row >= 0) {
    PanelRowChanged(*obj, row);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDC_BRUSH_LIST) {
    if (HIWORD(wParam) == LBN_SELCHANGE) {
      const LRESULT sel = SendMessageW(GetDlgItem(dialog, IDC_BRUSH_LIST), LB_GETCURSEL, 0, 0);
      // With no selection LB_GETCURSEL gives a negative value, so brushIndex is left as it was,
      // but the brush settings are still shown.
      if (sel >= 0) obj->paintSettings.brushIndex = static_cast<int32_t>(sel);
      ShowBrushSettings();
    }
    return TRUE;
  }
  if ((id == IDC_PAINT || id == IDC_ERASE) && HIWORD(wParam) == BN_CLICKED) {
    PaintOrEraseClicked(dialog, id, *obj);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::vector<ControlDesc> PaintRows() {
  // The "Paint on" combo's items follow the paintOn values 0, 1 and 2 that PaintRayHit tests.
  return {
      Row(kControlSectionHeader, L"Stroke"),
      Row(kControlFloatSlider, L"Size", 0.05f, 10.0f, 0.05f),
      Row(kControlFloatSlider, L"Density", 0.05f, 10.0f, 0.05f),
      Row(kControlFloatSlider, L"Size variation", 0.0f, 1.0f, 0.01f),
      Row(kControlFloatSlider, L"Spread", 0.0f, 5.0f, 0.05f),
      Combo(L"Paint on", kPaintOnItems),
      Row(kControlSectionHeader, L"Eraser  (or hold Ctrl while painting)"),
      Row(kControlFloatSlider, L"Radius (m)", 0.02f, 20.0f, 0.02f),
      Row(kControlFloatSlider, L"Strength", 0.05f, 1.0f, 0.01f),
      Row(kControlCheckbox, L"Erase only the selected brush"),
      Row(kControlSectionHeader, L"Display"),
      Combo(L"Viewport", kViewportItems),
      Row(kControlCheckbox, L"Show the brush circle"),
      Row(kControlSectionHeader, L"Edit  (Ctrl+Z / Ctrl+Y: every stroke)"),
      Row(kControlPushButton, L"CLEAR ALL PAINTING"),
  };
}

INT_PTR PaintDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages are handed to RolloutMessage together with the paint panel, which then calls
  // PaintMessage.
  return RolloutMessage(PaintMessage, PaintRollouts().paintPanel, hWnd, msg, wParam, lParam);
}

void SetPaintButtons(int paintChecked, int eraseChecked) {
  HWND dialog = PaintRollouts().paintDialog;
  // Before the dialog opens or after it is destroyed, paintDialog is null and the call does
  // nothing.
  if (!dialog) return;
  SetCheck(dialog, IDC_PAINT, paintChecked != 0);
  SetCheck(dialog, IDC_ERASE, eraseChecked != 0);
}

void ShowPlantCount() {
  const PaintRolloutState& st = PaintRollouts();
  if (!st.paintDialog || !st.paintObject) return;
  const WildholdObj& obj = *st.paintObject;
  // Each painted item counts as one plant, and each piece of a cut stroke counts as its own item.
  // Triangles are shown in millions: 1,234,567 shows as 1.23 M.
  const std::wstring text =
      wh::FormatWide(96, L"%d plant(s), %.2f M triangles", static_cast<int>(obj.paintedItems.size()),
                     static_cast<double>(obj.paintedMesh.TriangleCount()) / 1e6);
  SetDlgItemTextW(st.paintDialog, IDC_PLANT_COUNT, text.c_str());
}
