// Controls of the headless Windows layer that real Windows lacks: user input
// as tests drive it, and counters. Never included by plug-in code.
#pragma once

#include "platform/win/win_dialog.h"

#include <string>

namespace simwin::testcontrol {

// A click on a button: WM_COMMAND with BN_CLICKED to its dialog (check boxes toggle first).
void ClickButton(HWND dialog, int id);
// The user picks item `index` of a drop-down or list: sets it, then CBN/LBN_SELCHANGE.
void SelectItem(HWND dialog, int id, int index);
// The user types into an edit field and leaves it: EN_CHANGE, then EN_KILLFOCUS.
void TypeText(HWND dialog, int id, const std::wstring& text);
std::wstring ItemText(HWND dialog, int id);
int ItemCount(HWND dialog, int id);
std::wstring ListItem(HWND dialog, int id, int index);
int LiveWindowCount();
int DisableThreadCallsCount();
// The virtual clock behind GetTickCount (starts at 0; wraps as the real one).
void AdvanceTime(DWORD ms);
void SetTickCount(DWORD ms);
// Destroys every window and clears counters (the clock is left alone).
void ResetWindows();

}  // namespace simwin::testcontrol
