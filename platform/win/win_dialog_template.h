// Code-built dialog templates: the headless layer has no resource files, so a
// dialog is described by its controls and created from that description.
#pragma once

#include "platform/win/win_dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace simwin {

struct ControlTemplate {
  int id = 0;
  std::wstring className;  // "BUTTON", "EDIT", "COMBOBOX", "LISTBOX", "STATIC", "SPINNER"
  std::wstring text;
};

struct DialogTemplate {
  int resourceId = 0;
  std::wstring title;
  int width = 0;   // dialog units
  int height = 0;
  std::vector<ControlTemplate> controls;
};

// Receives every message sent to a dialog; the layer's stand-in for a dialog
// procedure bound to an object.
using DialogHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// Creates the dialog and its controls, then sends WM_INITDIALOG with lParam.
HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND parent, DialogHandler handler,
                              LPARAM lParam);
// The template id a dialog was created from (0 for other windows).
int DialogResourceId(HWND dialog);
std::wstring WindowClassName(HWND window);

}  // namespace simwin
