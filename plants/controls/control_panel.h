// Code-built panels: labelled rows of sliders, checkboxes, colour swatches,
// drop-down lists, buttons and section headers stacked into a parent
// window, and the parent's messages mapped back to rows.
#pragma once

#include "plants/controls/control_desc.h"
#include "platform/win/win_window.h"

#include <cstdint>
#include <vector>

struct ControlPanel {
  std::vector<ControlDesc> rows;
  std::vector<HWND> controls;  // one per row, or none; row i has id firstId + i
  std::vector<HWND> labels;    // one per row, or none; id 0
  std::int32_t firstId = 0;
  HWND parent = nullptr;
};

// Destroys what the panel held, then builds one row per description from y
// downwards and answers the height used (0 for no rows). The first call in
// the process registers the slider and spinner classes with hInstance.
int PanelCreate(ControlPanel& panel, HWND parent, HINSTANCE hInstance, const std::vector<ControlDesc>& rows, int x,
                int y, int width, int firstId);
// Destroys every control and label window and empties the three arrays.
void PanelDestroy(ControlPanel& panel);
// Sliders take the value (snapped, clamped; NaN as the minimum) without a
// notice; checkboxes are ticked above 0.5; combo boxes select item (int)
// value (none for a value that is no item). Others are ignored.
void PanelSetValue(ControlPanel& panel, int row, float value);
// A slider's value, 1 or 0 for a checkbox, a combo box's selection (-1 for
// none); 0 for anything else.
float PanelGetValue(const ControlPanel& panel, int row);
// The row a WM_COMMAND or colour-change message is about, or -1: sliders on
// a value change, checkboxes and buttons on a click, combo boxes on a
// selection change, colour swatches on CC_COLOR_CHANGE.
int PanelRowFromMessage(const ControlPanel& panel, UINT message, WPARAM wParam);
