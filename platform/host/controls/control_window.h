// What the host's custom controls share: their state in the window's extra
// bytes, registration as global classes of the host process, and the count
// of interfaces handed out.
#pragma once

#include "platform/win/win_dialog.h"
#include "platform/win/gdi/win_gdi.h"

#include <atomic>
#include <new>

namespace simhost::controls {

std::atomic<int>& LiveInterfaces();
// Registers a global class of the host process whose windows keep a state
// pointer at extra byte 0.
void RegisterControlClass(const wchar_t* name, WNDPROC proc);

template <class State>
State* StateOf(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(window, 0));
}

// The state of a live window of the class whose procedure is proc; null for any
// other window.
template <class State>
State* ControlState(HWND window, WNDPROC proc) {
  if (!IsWindow(window) || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(proc)) return nullptr;
  return StateOf<State>(window);
}

// WM_NCCREATE and WM_NCDESTROY: the state lives between them; creation fails
// when it cannot be made.
template <class State>
bool LifeCycle(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_NCCREATE) {
    auto* s = new (std::nothrow) State();
    if (!s) {
      result = FALSE;
      return true;
    }
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(s));
    result = DefWindowProcW(window, msg, wParam, lParam);
    return true;
  }
  if (msg == WM_NCDESTROY) {
    delete StateOf<State>(window);
    SetWindowLongPtrW(window, 0, 0);
    result = 0;
    return true;
  }
  return false;
}

void NotifyParent(HWND window, WORD code);

}  // namespace simhost::controls
