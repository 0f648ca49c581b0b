// What the slider and the spinner share as windows: their state's life in
// the user-data slot, the messages both answer alike, class registration once
// per process, storing a value, the left-button drag with its mouse capture,
// and small painting and tracking steps.
#pragma once

#include "plants/controls/control_values.h"
#include "platform/win/win_dialog.h"
#include "platform/win/win_window.h"
#include "platform/win/gdi/win_gdi.h"

#include <new>

namespace controls_detail {

// The state of a window of the class whose procedure is `proc`, or null.
template <class State>
State* StateOf(HWND window, WNDPROC proc) {
  if (!window || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(proc)) return nullptr;
  return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// WM_NCCREATE makes the state (creation fails when it cannot), WM_DESTROY
// frees it and clears the slot, so later messages find none.
template <class State>
bool StateLifeCycle(HWND window, UINT msg, LRESULT& result) {
  if (msg == WM_NCCREATE) {
    auto* state = new (std::nothrow) State();
    if (state) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    result = state ? TRUE : FALSE;
    return true;
  }
  if (msg == WM_DESTROY) {
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete state;
    result = 0;
    return true;
  }
  return false;
}

// A control's window procedure: the state's life cycle; no background erase,
// as paint covers the whole window; paint from the state; every other message
// to handle(window, its state or null, message). Nothing thrown reaches the
// message loop. proc is the class's procedure, which tells the control's windows.
template <class State>
LRESULT RunControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, WNDPROC proc,
                       void (*paint)(HWND, const State&), LRESULT (*handle)(HWND, State*, UINT, WPARAM, LPARAM)) {
  try {
    LRESULT result = 0;
    if (StateLifeCycle<State>(window, msg, result)) return result;
    if (msg == WM_ERASEBKGND) return 1;
    State* state = StateOf<State>(window, proc);
    if (msg == WM_PAINT && state) {
      paint(window, *state);
      return 0;
    }
    return handle(window, state, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Registers the class whose procedure is Proc (arrow cursor, redrawn on
// resizing, no background) once per process.
template <WNDPROC Proc>
void RegisterOnce(HINSTANCE instance, const wchar_t* name) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszClassName = name;
  registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Snaps (when isInt) and clamps value into the state's range and stores it;
// false when that leaves the value as it was.
template <class State>
bool StoreValue(State& state, float value) {
  const float v = SnapAndClamp(value, state.isInt != 0, state.min, state.max);
  if (v == state.value) return false;
  state.value = v;
  return true;
}

// A left-button drag holds the mouse capture from the press until the release,
// a cancel, or another window taking the capture. State has a `dragging` flag.
template <class State>
void StartDrag(HWND window, State& state) {
  SetCapture(window);
  state.dragging = 1;
}

// Ends a held drag by releasing the capture (the release and a cancel): false
// when none is held. The flag is cleared first, so the capture notice that the
// release sends ends nothing.
template <class State>
bool ReleaseDrag(State* state) {
  if (!state || !state->dragging) return false;
  state->dragging = 0;
  ReleaseCapture();
  return true;
}

// WM_CAPTURECHANGED: when another window took the capture mid-drag, the drag
// ends where it got to (or the control would follow a mouse with no button
// held); false when there was no such drag.
template <class State>
bool LoseDrag(HWND window, State* state, LPARAM newCapture) {
  if (!state || !state->dragging || reinterpret_cast<HWND>(newCapture) == window) return false;
  state->dragging = 0;
  return true;
}

void Repaint(HWND window);
// The control repaints and tells its parent `code`.
void RepaintAndNotify(HWND window, WORD code);
// Shows a changed hover, and while the mouse is over a part that hovers asks
// for a WM_MOUSELEAVE once it leaves the window.
void RepaintHover(HWND window, bool hovering);
void FillWith(HDC dc, const RECT& rect, COLORREF colour);

}  // namespace controls_detail
