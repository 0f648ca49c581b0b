#include "plants/later_hooks.h"

#include "plants/wildhold_obj.h"

void AssignPlantMaterials(INode*) {}

void NotifyFollowers(INode*, IParamBlock2*) {}

int AgeTargets(INode*) { return 0; }

INT_PTR PaintDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR BrushSettingsDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void WildholdObj::SyncBrushes() {}
