// Calls into work that other parts of the plug-in fill in: the paint rollouts.
#pragma once

#include "platform/host/scene/inode.h"
#include "platform/host/params/param_block.h"
#include "platform/win/win_types.h"

#include <vector>

// Presses the Paint rollout's PAINT and ERASE buttons in or out.
void SetPaintButtons(int paintChecked, int eraseChecked);
// Shows the painted plant count in the Paint rollout.
void ShowPlantCount();
// Dialog procedures of the Paint and Brush Settings rollouts.
INT_PTR PaintDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR BrushSettingsDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
