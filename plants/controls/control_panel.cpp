/*
 * Builds a column of child windows from ControlDesc rows and maps values and messages back to rows
 * by index. PanelCreate clears any earlier build, registers the slider and spinner classes, then
 * stacks the rows downwards; each control's id is firstId plus its row, and labels take id 0.
 * PanelSetValue and PanelGetValue pick the message to send from the row's kind.
 * PanelRowFromMessage undoes the id arithmetic. The three vectors stay parallel until PanelDestroy
 * empties them.
 */
#include "plants/controls/control_panel.h"

#include "plants/controls/control_values.h"
#include "plants/controls/slider_control.h"
#include "plants/controls/spinner_control.h"
#include "platform/host/controls/color_swatch.h"
#include "platform/host/core/interface.h"
#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Labels take 68 px, and controls start at 70, leaving a 2 px gap.
constexpr int kLabelWidth = 68;
constexpr int kControlLeft = 70;

// A null text becomes empty. The id travels in the HMENU slot, which Win32 reads as a child
// window's control id.
HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, HWND parent, int id,
           HINSTANCE instance) {
  return CreateWindowExW(0, cls, text ? text : L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), instance, nullptr);
}

void GiveFont(HWND window, HFONT font) {
  // FALSE asks for no immediate redraw.
  if (window) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Both the slider and its spinner take the row's range; their values are
// brought into it.
void ConfigureSlider(HWND slider, const ControlDesc& row) {
  // A window that is not a slider gets nothing.
  SliderState* s = SliderStateOf(slider);
  if (!s) return;
  const bool isInt = row.kind == kControlIntSlider;
  const float min = row.min;
  // An empty or inverted range becomes one unit wide: min 5 with max 3 becomes 5 to 6. A step of 0
  // or less becomes 1.
  const float max = row.max > row.min ? row.max : row.min + 1.0f;
  const float step = row.step > 0.0f ? row.step : 1.0f;
  s->isInt = isInt ? 1 : 0;
  s->min = min;
  s->max = max;
  s->step = step;
  if (SpinnerState* sp = SpinnerStateOf(s->spinner)) {
    sp->isInt = s->isInt;
    sp->min = min;
    sp->max = max;
    sp->step = step;
    // The spinner's value is brought into the new range. The slider's own value is then stored
    // again quietly, without notifying the parent.
    sp->value = SnapAndClamp(sp->value, isInt, min, max);
  }
  SliderSetValueQuiet(slider, s, s->value);
}

bool ValidRow(const ControlPanel& panel, int row) {
  // Both arrays are checked, so a mismatch between them cannot index past either one.
  return row >= 0 && row < static_cast<int>(panel.rows.size()) && row < static_cast<int>(panel.controls.size());
}

bool IsSlider(std::int32_t kind) { return kind == kControlFloatSlider || kind == kControlIntSlider; }

}  // namespace

int PanelCreate(ControlPanel& panel, HWND parent, HINSTANCE hInstance, const std::vector<ControlDesc>& rows, int x,
                int y, int width, int firstId) {
  // Earlier windows are destroyed first, so building a panel again does not leave the old rows
  // behind.
  PanelDestroy(panel);
  RegisterSliderClass(hInstance);
  RegisterSpinnerClass(hInstance);
  panel.rows = rows;
  panel.parent = parent;
  panel.firstId = firstId;
  panel.controls.assign(rows.size(), nullptr);
  panel.labels.assign(rows.size(), nullptr);
  Interface* ip = GetCOREInterface();
  // The host's font is used, or the stock GUI font when there is no host interface.
  const HFONT font = ip ? ip->GetAppHFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  int top = y;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlDesc& r = rows[i];
    const int id = firstId + static_cast<int>(i);
    HWND& control = panel.controls[i];
    HWND& label = panel.labels[i];
    // Rows are 24 px tall, except checkboxes at 20.
    int height = 24;
    // The lambda fills this row's label slot through the reference.
    auto sideLabel = [&] {
      label = Child(L"STATIC", r.label, SS_LEFT | SS_CENTERIMAGE, x, top, kLabelWidth, 22, parent, 0, hInstance);
      GiveFont(label, font);
    };
    switch (r.kind) {
      case kControlSectionHeader:
        // A header is its text plus an etched line below it; the line carries the row's id.
        label = Child(L"STATIC", r.label, SS_LEFT, x, top + 6, width, 14, parent, 0, hInstance);
        control = Child(L"STATIC", L"", SS_ETCHEDHORZ, x, top + 21, width, 2, parent, id, hInstance);
        GiveFont(label, font);
        GiveFont(control, font);
        break;
      case kControlPushButton:
        control = Child(L"CustButton", r.label, WS_TABSTOP, x, top + 2, width, 18, parent, id, hInstance);
        GiveFont(control, font);
        break;
      case kControlCheckbox:
        control = Child(L"BUTTON", r.label, BS_AUTOCHECKBOX | WS_TABSTOP, x, top + 3, width, 16, parent, id, hInstance);
        GiveFont(control, font);
        height = 20;
        break;
      case kControlFloatSlider:
      case kControlIntSlider:
        sideLabel();
        control = Child(kSliderClassName, L"", 0, x + kControlLeft, top, width - kControlLeft, 22, parent, id, hInstance);
        ConfigureSlider(control, r);
        break;
      case kControlColourSwatch:
        sideLabel();
        control = Child(L"ColorSwatch", L"", 0, x + kControlLeft, top + 2, std::min(width - kControlLeft, 60), 18,
                        parent, id, hInstance);
        GiveFont(control, font);
        // Getting the interface sets mid-grey and the row's label; the interface is released at
        // once.
        if (IColorSwatch* swatch = GetIColorSwatch(control, AColor(0.5f, 0.5f, 0.5f, 1.0f), r.label))
          ReleaseIColorSwatch(swatch);
        break;
      case kControlComboBox:
        sideLabel();
        control = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x + kControlLeft, top + 1,
                        width - kControlLeft, 200, parent, id, hInstance);
        GiveFont(control, font);
        // Null items are skipped, and the first item starts selected.
        for (const wchar_t* item : r.items)
          if (item) SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(control, CB_SETCURSEL, 0, 0);
        break;
      default:
        // An unknown kind gets only a side label; its control stays null.
        sideLabel();
        break;
    }
    top += height;
  }
  // Answers the total height; for example, three slider rows give 72.
  return top - y;
}

void PanelDestroy(ControlPanel& panel) {
  // IsWindow skips handles that were already destroyed, such as children that went with their
  // parent.
  for (HWND h : panel.controls)
    if (h && IsWindow(h)) DestroyWindow(h);
  for (HWND h : panel.labels)
    if (h && IsWindow(h)) DestroyWindow(h);
  panel.rows.clear();
  panel.controls.clear();
  panel.labels.clear();
}

void PanelSetValue(ControlPanel& panel, int row, float value) {
  if (!ValidRow(panel, row)) return;
  HWND control = panel.controls[static_cast<std::size_t>(row)];
  if (!control) return;
  const std::int32_t kind = panel.rows[static_cast<std::size_t>(row)].kind;
  if (IsSlider(kind)) {
    SliderSetValueQuiet(control, SliderStateOf(control), value);
  } else if (kind == kControlCheckbox) {
    // For example, 1.0 ticks the box and 0.4 clears it.
    SendMessageW(control, BM_SETCHECK, value > 0.5f ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (kind == kControlComboBox) {
    // (int) of NaN or of a value beyond int is undefined: such a value names
    // no item, and selects none, as any other index past the list does.
    const bool fits = value >= static_cast<float>(INT_MIN) && value < static_cast<float>(INT_MAX);
    const int index = fits ? static_cast<int>(value) : -1;
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

float PanelGetValue(const ControlPanel& panel, int row) {
  if (!ValidRow(panel, row)) return 0.0f;
  HWND control = panel.controls[static_cast<std::size_t>(row)];
  if (!control) return 0.0f;
  const std::int32_t kind = panel.rows[static_cast<std::size_t>(row)].kind;
  if (IsSlider(kind)) {
    const SliderState* s = SliderStateOf(control);
    return s ? s->value : 0.0f;
  }
  // A checkbox in the indeterminate state reads as 0.
  if (kind == kControlCheckbox) return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1.0f : 0.0f;
  // CB_GETCURSEL answers -1 when nothing is selected.
  if (kind == kControlComboBox) return static_cast<float>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  return 0.0f;
}

int PanelRowFromMessage(const ControlPanel& panel, UINT message, WPARAM wParam) {
  // For example, with firstId 1000 a message from id 1003 is row 3. Labels have id 0, so when
  // firstId is above 0 they give a negative row and -1.
  const int row = static_cast<int>(LOWORD(wParam)) - panel.firstId;
  const bool valid = row >= 0 && row < static_cast<int>(panel.rows.size());
  // A colour change is accepted for any valid row, whatever its kind.
  if (message == CC_COLOR_CHANGE) return valid ? row : -1;
  if (message != WM_COMMAND || !valid) return -1;
  const WORD code = HIWORD(wParam);
  switch (panel.rows[static_cast<std::size_t>(row)].kind) {
    case kControlFloatSlider:
    case kControlIntSlider: return code == kSliderValueChanged ? row : -1;
    case kControlCheckbox:
    case kControlPushButton: return code == BN_CLICKED ? row : -1;
    case kControlComboBox: return code == CBN_SELCHANGE ? row : -1;
    default: return -1;
  }
}
