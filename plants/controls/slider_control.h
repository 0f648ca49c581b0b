// The horizontal slider (window class "OstluneWildholdSlider"): a track with
// a thumb, and a spinner (child id 1) at its right edge showing the same
// value. It tells its parent kSliderValueChanged and kSliderEditDone.
#pragma once

#include "platform/win/win_window.h"

inline constexpr wchar_t kSliderClassName[] = L"OstluneWildholdSlider";

// Lives in the slider's user-data slot from WM_NCCREATE to WM_DESTROY.
struct SliderState {
  HWND spinner = nullptr;
  BYTE isInt = 0;  // values snap to whole numbers
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.01f;  // passed on to the spinner
  float value = 0.0f;
  BYTE dragging = 0;        // the left button drags the thumb
  BYTE hover = 0;           // the mouse is over the track
  BYTE settingSpinner = 0;  // the slider is pushing its value into the spinner
};

// The state of a slider window, or null.
SliderState* SliderStateOf(HWND slider);
// Registers the class once per process.
void RegisterSliderClass(HINSTANCE instance);
// Snaps, clamps, and when the value changes stores it, pushes it into the
// spinner quietly, repaints and notifies kSliderValueChanged.
void SliderSetValue(HWND slider, SliderState* state, float value);
// The value under client x on the track (the client area but its 74
// rightmost pixels).
void SliderFromX(HWND slider, SliderState* state, int x);
// Stores a value without notice and shows it in the spinner.
void SliderSetValueQuiet(HWND slider, SliderState* state, float value);
LRESULT SliderWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
