// The two rollouts' templates: the few controls above their code-built panels.
// Geometry in dialog units.
#include "plants/paint/paint_rollouts.h"

namespace {

// Copies the arguments into one control template: id, window class, text, then x, y, width and
// height in dialog units.
simwin::ControlTemplate Control(int id, const wchar_t* cls, const wchar_t* text, int x, int y, int w, int h) {
  simwin::ControlTemplate c;
  c.id = id;
  c.className = cls;
  c.text = text;
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  return c;
}

}  // namespace

simwin::DialogTemplate PaintRolloutTemplate() {
  simwin::DialogTemplate t;
  t.resourceId = IDD_PAINT;
  t.title = L"Paint";
  t.width = 108;
  t.height = 330;
  // The controls stack from y 3 down to y 105. PAINT and ERASE split the 100-unit row into two
  // 49-unit buttons with a 2-unit gap. The 4-unit margins on both sides fit the 108-unit width.
  t.controls = {
      Control(0, L"STATIC", L"Brush", 4, 3, 100, 8),
      Control(IDC_BRUSH_LIST, L"LISTBOX", L"", 4, 12, 100, 58),
      Control(IDC_PAINT, L"CustButton", L"PAINT", 4, 73, 49, 13),
      Control(IDC_ERASE, L"CustButton", L"ERASE", 55, 73, 49, 13),
      // Two lines: the count wraps in a rollout this narrow.
      Control(IDC_PLANT_COUNT, L"STATIC", L"", 4, 89, 100, 16),
  };
  return t;
}

simwin::DialogTemplate BrushSettingsRolloutTemplate() {
  simwin::DialogTemplate t;
  t.resourceId = IDD_BRUSH_SETTINGS;
  t.title = L"Brush Settings";
  t.width = 108;
  t.height = 590;
  // This page holds only the "Editing:" text. The 590-unit height leaves room for the code-built
  // panel under it.
  t.controls = {Control(IDC_EDITING, L"STATIC", L"Editing:", 4, 4, 100, 16)};
  return t;
}

// Each call registers both templates under the module.
void RegisterPaintRolloutTemplates(HINSTANCE module) {
  simwin::RegisterDialogTemplate(module, PaintRolloutTemplate());
  simwin::RegisterDialogTemplate(module, BrushSettingsRolloutTemplate());
}
