/*
 * Holds what the custom controls share: one process-wide count of the interfaces handed out,
 * registration of their window classes, and the WM_COMMAND notification sent to a parent.
 */
#include "platform/host/controls/control_window.h"

#include "platform/win/system/win_module.h"

namespace simhost::controls {

std::atomic<int>& LiveInterfaces() {
  static std::atomic<int> count{0};
  return count;
}

void RegisterControlClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  // Room for exactly one pointer, the state that StateOf and LifeCycle keep at offset 0.
  wc.cbWndExtra = sizeof(void*);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

void NotifyParent(HWND window, WORD code) {
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), code),
               reinterpret_cast<LPARAM>(window));
}

}  // namespace simhost::controls

namespace simhost::testcontrol {
// Reads the counter that every Get and Release function of the controls moves.
int LiveControlInterfaces() { return controls::LiveInterfaces().load(); }
}  // namespace simhost::testcontrol
