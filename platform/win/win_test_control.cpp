// Test controls over dialog items, counters and the reset.
#include "platform/win/win_internal.h"
#include "platform/win/win_test_control.h"

using simwin::detail::Find;
using simwin::detail::Window;

namespace simwin::testcontrol {

void ClickButton(HWND dialog, int id) {
  // Nothing happens, not even a pump, when the dialog has no item with that id.
  if (HWND item = GetDlgItem(dialog, id)) SendMessageW(item, BM_CLICK, 0, 0);
}

void SelectItem(HWND control, int index) {
  Window* w = Find(control);
  if (!w) return;
  const std::wstring& cls = w->cls->name;
  // A combo box always notifies its parent. A list box notifies only with LBS_NOTIFY. A control of
  // any other class is left alone, but the pump still runs.
  if (cls == L"COMBOBOX") {
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    detail::NotifyParent(control, CBN_SELCHANGE);
  } else if (cls == L"LISTBOX") {
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The window is looked up again because the procedure run by LB_SETCURSEL may have destroyed
    // it.
    if ((w = Find(control)) && (w->style & LBS_NOTIFY)) detail::NotifyParent(control, LBN_SELCHANGE);
  }
  Pump();
}

// An id the dialog lacks gives a null handle, so nothing is selected and no pump runs.
void SelectItem(HWND dialog, int id, int index) { SelectItem(GetDlgItem(dialog, id), index); }

void TypeText(HWND dialog, int id, const std::wstring& text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  SetFocus(item);
  SendMessageW(item, EM_SETSEL, 0, -1);
  // Empty text sends a single backspace, which deletes the text selected just before.
  if (text.empty())
    SendMessageW(item, WM_CHAR, VK_BACK, 1);
  else
    for (wchar_t ch : text) SendMessageW(item, WM_CHAR, static_cast<WPARAM>(ch), 1);
  // Clearing the focus makes the edit field hear WM_KILLFOCUS, so it can send EN_KILLFOCUS before
  // the pump.
  SetFocus(nullptr);
  Pump();
}

std::wstring ItemText(HWND dialog, int id) {
  Window* w = Find(GetDlgItem(dialog, id));
  return w ? w->text : std::wstring();
}

int ItemCount(HWND dialog, int id) {
  Window* w = Find(GetDlgItem(dialog, id));
  return w ? static_cast<int>(w->control.items.size()) : 0;
}

std::wstring ListItem(HWND dialog, int id, int index) {
  Window* w = Find(GetDlgItem(dialog, id));
  if (!w || index < 0 || index >= static_cast<int>(w->control.items.size())) return {};
  return w->control.items[static_cast<std::size_t>(index)];
}

int LiveWindowCount() { return static_cast<int>(detail::AllWindowsTopDown().size()); }

int DisableThreadCallsCount() { return detail::DisableThreadCalls(); }

// Windows are forgotten first and without messages; the queue, timers and input state are cleared
// after them.
void ResetWindows() {
  detail::ForgetAllWindows();
  detail::ResetQueue();
  detail::ResetTimers();
  detail::ResetInput();
  detail::ResetForeground();
  detail::ResetGdi();
  detail::ResetDisableThreadCalls();
  FailWindowCreations(0);
}

}  // namespace simwin::testcontrol
