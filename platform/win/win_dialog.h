// Dialogs of the headless Windows layer: their controls found by id, texts,
// check states, and the conversion of dialog units to pixels.
#pragma once

#include "platform/win/win_messages.h"
#include "platform/win/win_time.h"
#include "platform/win/win_types.h"
#include "platform/win/win_window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// Copies at most max-1 characters and a terminator; returns the count copied.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Dialog units to pixels with the dialog font's base units (6 x 13 pixels
// for 4 x 8 units).
BOOL MapDialogRect(HWND dialog, RECT* rect);

#define SendMessage SendMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLongPtr GetWindowLongPtrW
