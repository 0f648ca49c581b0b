// The numeric spinner (window class "OstluneWildholdSpinner"): an edit box
// with up and down arrows beside it that can also be dragged. It tells its
// parent kSpinnerValueChanged and kSpinnerEditDone.
#pragma once

#include "platform/win/win_window.h"

#include <cstdint>

inline constexpr wchar_t kSpinnerClassName[] = L"OstluneWildholdSpinner";

// Lives in the spinner's user-data slot from WM_NCCREATE to WM_DESTROY.
struct SpinnerState {
  HWND edit = nullptr;  // child id 1
  BYTE isInt = 0;       // whole numbers, shown with "%d"
  float min = -1e9f;
  float max = 1e9f;
  float step = 1.0f;    // arrow step
  float value = 0.0f;
  BYTE dragging = 0;    // a left press on the arrows is held
  BYTE moved = 0;       // ... and moved more than 2 pixels vertically
  std::int32_t dragStartY = 0;
  float dragStartValue = 0.0f;
  BYTE hoverUp = 0;
  BYTE hoverDown = 0;
  BYTE hoverColumn = 0;
  BYTE settingText = 0;  // the spinner is writing the edit text
  WNDPROC editProc = nullptr;  // the edit box's own procedure
  float focusValue = 0.0f;     // value when the edit box got the focus
};

// The state of a spinner window, or null.
SpinnerState* SpinnerStateOf(HWND spinner);
// Registers the class once per process.
void RegisterSpinnerClass(HINSTANCE instance);
// Snaps, clamps, and when the value changes stores it, rewrites the text,
// repaints and notifies kSpinnerValueChanged.
void SpinnerSetValue(HWND spinner, SpinnerState* state, float value);
// Snaps, clamps, stores, rewrites the text and repaints; no notice.
void SpinnerSetValueQuiet(HWND spinner, float value);
// "%d" of the value to the nearest whole number when isInt, else "%.3f".
void SpinnerSetText(SpinnerState* state);
LRESULT SpinnerWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
