// The window table of the headless Windows layer.
#include "platform/win/win_dialog.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Window {
  HWND handle = nullptr;
  HWND parent = nullptr;
  int id = 0;
  int resourceId = 0;
  std::wstring className;
  std::wstring text;
  std::vector<HWND> children;
  simwin::DialogHandler handler;
  LONG_PTR userData = 0;
  UINT check = BST_UNCHECKED;
  std::vector<std::wstring> items;
  int curSel = -1;
};

// Windows belong to the UI thread; the lock only keeps stray calls from other
// threads from corrupting the table.
std::recursive_mutex gMutex;
std::map<HWND, std::unique_ptr<Window>> gWindows;
std::uintptr_t gNextHandle = 0x10000;
std::atomic<int> gDisableThreadCalls{0};

Window* Find(HWND h) {
  auto it = gWindows.find(h);
  return it == gWindows.end() ? nullptr : it->second.get();
}

Window* Child(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    Window* w = Find(c);
    if (w && w->id == id) return w;
  }
  return nullptr;
}

HWND NewWindow(HWND parent, int id, const std::wstring& cls, const std::wstring& text) {
  auto w = std::make_unique<Window>();
  gNextHandle += 0x10;
  w->handle = reinterpret_cast<HWND>(gNextHandle);
  w->parent = parent;
  w->id = id;
  w->className = cls;
  w->text = text;
  HWND h = w->handle;
  gWindows.emplace(h, std::move(w));
  if (Window* p = Find(parent)) p->children.push_back(h);
  return h;
}

bool IsList(const Window& w) { return w.className == L"COMBOBOX" || w.className == L"LISTBOX"; }

}  // namespace

BOOL DisableThreadLibraryCalls(HMODULE) {
  ++gDisableThreadCalls;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  return w ? w->handle : nullptr;
}

int GetDlgCtrlID(HWND window) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  return w ? w->id : 0;
}

HWND GetParent(HWND window) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  return w ? w->parent : nullptr;
}

BOOL SetWindowTextW(HWND window, const wchar_t* text) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  if (!w) return FALSE;
  w->text = text ? text : L"";
  return TRUE;
}

int GetWindowTextW(HWND window, wchar_t* text, int max) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  if (!text || max <= 0) return 0;
  text[0] = L'\0';
  if (!w) return 0;
  const std::size_t n = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(max - 1));
  std::wmemcpy(text, w->text.data(), n);
  text[n] = L'\0';
  return static_cast<int>(n);
}

BOOL SetDlgItemTextW(HWND dialog, int id, const wchar_t* text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, wchar_t* text, int max) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, max));
}

LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  simwin::DialogHandler handler;
  {
    std::lock_guard lock(gMutex);
    Window* w = Find(window);
    if (!w) return 0;
    switch (msg) {
      case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        return TRUE;
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
      case BM_GETCHECK:
        return w->check;
      case BM_SETCHECK:
        w->check = static_cast<UINT>(wParam);
        return 0;
      default:
        break;
    }
    if (IsList(*w)) {
      switch (msg) {
        case CB_ADDSTRING:
        case LB_ADDSTRING:
          w->items.emplace_back(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
          return static_cast<LRESULT>(w->items.size() - 1);
        case CB_RESETCONTENT:
        case LB_RESETCONTENT:
          w->items.clear();
          w->curSel = -1;
          return 0;
        case CB_GETCOUNT:
        case LB_GETCOUNT:
          return static_cast<LRESULT>(w->items.size());
        case CB_SETCURSEL:
        case LB_SETCURSEL: {
          const auto i = static_cast<LONG_PTR>(wParam);
          if (i < 0 || i >= static_cast<LONG_PTR>(w->items.size())) {
            w->curSel = -1;
            return CB_ERR;
          }
          w->curSel = static_cast<int>(i);
          return i;
        }
        case CB_GETCURSEL:
        case LB_GETCURSEL:
          return w->curSel;
        default:
          break;
      }
    }
    handler = w->handler;
  }
  return handler ? handler(window, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  if (!w) return FALSE;
  w->check = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  return w ? w->check : BST_UNCHECKED;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  if (!w || index != GWLP_USERDATA) return 0;
  const LONG_PTR old = w->userData;
  w->userData = value;
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  return (w && index == GWLP_USERDATA) ? w->userData : 0;
}

BOOL IsWindow(HWND window) {
  std::lock_guard lock(gMutex);
  return Find(window) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND window) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(gMutex);
    Window* w = Find(window);
    if (!w) return FALSE;
    children = w->children;
  }
  for (HWND c : children) DestroyWindow(c);
  SendMessageW(window, WM_DESTROY, 0, 0);
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  if (!w) return TRUE;
  if (Window* p = Find(w->parent)) std::erase(p->children, window);
  gWindows.erase(window);
  return TRUE;
}

namespace simwin {

HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND parent, DialogHandler handler,
                              LPARAM lParam) {
  HWND dialog;
  {
    std::lock_guard lock(gMutex);
    dialog = NewWindow(parent, 0, L"#32770", tmpl.title);
    Window* d = Find(dialog);
    d->resourceId = tmpl.resourceId;
    d->handler = std::move(handler);
    for (const ControlTemplate& c : tmpl.controls) NewWindow(dialog, c.id, c.className, c.text);
  }
  SendMessageW(dialog, WM_INITDIALOG, 0, lParam);
  return dialog;
}

int DialogResourceId(HWND dialog) {
  std::lock_guard lock(gMutex);
  Window* w = Find(dialog);
  return w ? w->resourceId : 0;
}

std::wstring WindowClassName(HWND window) {
  std::lock_guard lock(gMutex);
  Window* w = Find(window);
  return w ? w->className : std::wstring();
}

}  // namespace simwin

namespace simwin::testcontrol {

void ClickButton(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  {
    std::lock_guard lock(gMutex);
    Window* w = Find(item);
    if (w->className == L"CHECKBOX") w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(item));
}

void SelectItem(HWND dialog, int id, int index) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  const bool combo = WindowClassName(item) == L"COMBOBOX";
  SendMessageW(item, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), combo ? CBN_SELCHANGE : LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(item));
}

void TypeText(HWND dialog, int id, const std::wstring& text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  SetWindowTextW(item, text.c_str());
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(item));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_KILLFOCUS), reinterpret_cast<LPARAM>(item));
}

std::wstring ItemText(HWND dialog, int id) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  return w ? w->text : std::wstring();
}

int ItemCount(HWND dialog, int id) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  return w ? static_cast<int>(w->items.size()) : 0;
}

std::wstring ListItem(HWND dialog, int id, int index) {
  std::lock_guard lock(gMutex);
  Window* w = Child(dialog, id);
  if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return {};
  return w->items[static_cast<std::size_t>(index)];
}

int LiveWindowCount() {
  std::lock_guard lock(gMutex);
  return static_cast<int>(gWindows.size());
}

int DisableThreadCallsCount() { return gDisableThreadCalls.load(); }

void ResetWindows() {
  std::lock_guard lock(gMutex);
  gWindows.clear();
  gDisableThreadCalls.store(0);
}

}  // namespace simwin::testcontrol
