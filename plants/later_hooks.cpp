/*
 * These paint hooks do nothing; both dialog procedures answer FALSE to every message.
 */
#include "plants/later_hooks.h"

INT_PTR PaintDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR BrushSettingsDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void SetPaintButtons(int, int) {}

void ShowPlantCount() {}
