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
  // "BUTTON", "CHECKBOX" (an automatic check box), "EDIT", "COMBOBOX" (a
  // drop-down list), "LISTBOX", "STATIC", or a registered class such as the
  // host's custom controls. A class the layer does not know still gives a
  // plain window of that name, as a stand-in for a control nobody drives yet.
  std::wstring className;
  std::wstring text;
  // Placement in dialog units, and styles added to the class's usual ones.
  int x = 0, y = 0, width = 0, height = 0;
  DWORD style = 0;
};

struct DialogTemplate {
  int resourceId = 0;
  std::wstring title;
  int width = 0;   // dialog units
  int height = 0;
  std::vector<ControlTemplate> controls;
};

// Receives every message sent to a dialog once it exists; the layer's
// stand-in for a dialog procedure bound to an object. Messages it leaves
// (answers 0) get the default processing.
using DialogHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// Dialog resources: a module registers its templates under its instance handle
// and each template's resourceId, as a real module carries them in its
// resources. Registering an id again replaces its template; the templates go
// with the module's code (ForgetModuleClasses).
void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& tmpl);
// False, leaving out as it was, when the module has no template of that id.
bool FindDialogTemplate(HINSTANCE module, int id, DialogTemplate* out);

// Creates the dialog (visible, a child of parent when parent is given) and its
// controls, each given the dialog font, then sends WM_INITDIALOG with lParam.
HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND parent, DialogHandler handler,
                              LPARAM lParam);
// The template id a dialog was created from (0 for other windows).
int DialogResourceId(HWND dialog);
std::wstring WindowClassName(HWND window);

}  // namespace simwin
