// What the slider and the spinner share as windows: their state's life in
// the user-data slot, class registration once per process, and small
// painting and tracking steps.
#pragma once

#include "platform/win/win_dialog.h"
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

// Registers the class (arrow cursor, redrawn on resizing, no background)
// unless the flag says it is.
void RegisterOnce(bool& registered, HINSTANCE instance, WNDPROC proc, const wchar_t* name);
void Repaint(HWND window);
void FillWith(HDC dc, const RECT& rect, COLORREF colour);
// A WM_MOUSELEAVE once the mouse leaves the window.
void AskForLeave(HWND window);

}  // namespace controls_detail
