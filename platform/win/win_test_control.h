// Controls of the headless Windows layer that real Windows lacks: the user's
// mouse and keyboard as tests drive them, the message pump, pictures of
// windows, the GDI log and counters. Never included by plug-in code.
#pragma once

#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simwin::testcontrol {

// Dialog items as a user works them. A click on a button (BM_CLICK: check
// boxes toggle, then BN_CLICKED to the parent).
void ClickButton(HWND dialog, int id);
// The user picks item `index` of a drop-down or list: it is selected, then
// the parent hears CBN_SELCHANGE (LBN_SELCHANGE for a list with LBS_NOTIFY).
void SelectItem(HWND dialog, int id, int index);
void SelectItem(HWND control, int index);
// The user puts the focus in an edit field, selects its text, types text
// over it (an empty text deletes it) and leaves the field (the focus goes
// nowhere): EN_SETFOCUS, EN_CHANGE per change, EN_KILLFOCUS.
void TypeText(HWND dialog, int id, const std::wstring& text);
std::wstring ItemText(HWND dialog, int id);
int ItemCount(HWND dialog, int id);
std::wstring ListItem(HWND dialog, int id, int index);

// The mouse, at screen points. Messages go to the window that holds the
// capture, else to the one under the point (statics let clicks through to
// what lies beneath; hidden and disabled windows take none), in its client
// coordinates; a move comes first when the point changed, and windows that
// asked for a leave notice get it once the mouse is off their client area.
// Each call ends with a pump.
void MouseMove(int x, int y);
void MousePress(int x, int y);
void MouseRelease(int x, int y);
void RightPress(int x, int y);
void RightRelease(int x, int y);
// A point in a window's client coordinates, in screen coordinates.
POINT ScreenPoint(HWND window, int x, int y);

// The keyboard. Held keys show in GetKeyState and in mouse messages' flags.
void SetKeyDown(int virtualKey, bool down);
// Key down, its character (if it has one) and key up, to the focus window.
// Inside a dialog, Enter, Escape and Tab go to the dialog manager unless
// the focus window's WM_GETDLGCODE keeps them: Enter and Escape become
// WM_COMMAND IDOK and IDCANCEL to the dialog, Tab moves the focus to the next
// tab stop. Ends with a pump.
void PressKey(int virtualKey);
// WM_CHAR for each character, to the focus window; ends with a pump.
void TypeChars(const std::wstring& text);

// Dispatches the posted messages (those posted meanwhile too, up to a
// generous limit), then fires the timers that are due, then sends WM_PAINT
// to every visible window with an invalid region, parents first. Answers how
// many messages it delivered.
int Pump();
// Moves the virtual clock on, firing every timer at each of its due times in
// time order (timers set or killed by a timer procedure count at once).
void AdvanceTime(DWORD ms);
// Sets the clock's reading; pending timers keep the time they have left.
void SetTickCount(DWORD ms);
int PendingPostCount();

// A picture of a window as the screen shows it: its frame, client pixels
// and visible children composited, 8-bit RGBA rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  COLORREF At(int x, int y) const;  // CLR_INVALID outside
};
Picture WindowPicture(HWND window);
// The colour the screen shows at a point of the window's client area.
COLORREF ClientPixel(HWND window, int x, int y);

// GDI: one line per call, and the live objects and device contexts.
const std::vector<std::string>& GdiLog();
void ClearGdiLog();
int LiveGdiObjectCount();
int LiveDcCount();

// A bitmap resource of a module, loaded by LoadImageW: pixels in rows from the
// top, width x height of them. Registering an id again replaces it; the reset
// forgets them all.
void RegisterBitmapResource(HINSTANCE module, WORD id, int width, int height, const std::vector<COLORREF>& pixels);

// Screen size for GetSystemMetrics (1920 x 1080 by default).
void SetScreenSize(int width, int height);

// The next count CreateWindowExW calls fail before the window hears any
// message, as when the system runs out of window resources
// (ERROR_NOT_ENOUGH_MEMORY); 0 lifts it, and so does ResetWindows.
void FailWindowCreations(int count);

int LiveWindowCount();
int DisableThreadCallsCount();
// Forgets every window without a message (their code may be gone), the
// queue, the timers, focus, capture, keys, the GDI log and the bitmap
// resources, lifts creation failures and clears counters. Classes, GDI
// objects and the clock stay.
void ResetWindows();

}  // namespace simwin::testcontrol
