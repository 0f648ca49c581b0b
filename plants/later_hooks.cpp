#include "plants/later_hooks.h"

#include "plants/wildhold_obj.h"

void AssignPlantMaterials(INode*) {}

std::vector<Point3> BuildLogoOutline(float) { return {}; }

INT_PTR PaintDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR BrushSettingsDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void WildholdObj::SyncBrushes() {}
