// Dialogs: the dialog class, code-built templates, and the dialog helpers.
#include "platform/win/win_internal.h"

using simwin::detail::Find;
using simwin::detail::Window;

namespace simwin::detail {

LRESULT DialogWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(h);
  if (!w) return 0;
  // A copy: the handler may destroy the dialog.
  const DialogHandler handler = w->handler;
  if (handler) {
    const INT_PTR r = handler(h, msg, wParam, lParam);
    // WM_INITDIALOG's answer is returned even when it is 0, so that message never reaches
    // DefWindowProcW; any other message the handler answers with 0 falls through to default
    // processing.
    if (r || msg == WM_INITDIALOG) return r;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace simwin::detail

namespace {

struct TemplateClass {
  const wchar_t* className;
  DWORD style;
};

// Names are matched exactly, case included, unlike class lookup. An unknown name comes back
// unchanged with no extra style, and its className points into name's buffer, so the result is
// usable only while name lives.
TemplateClass ClassOfTemplate(const std::wstring& name) {
  if (name == L"CHECKBOX") return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
  if (name == L"BUTTON") return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
  if (name == L"EDIT") return {L"EDIT", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP};
  if (name == L"COMBOBOX") return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
  if (name == L"LISTBOX") return {L"LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP};
  if (name == L"STATIC") return {L"STATIC", SS_LEFT};
  return {name.c_str(), 0};
}

struct DialogResource {
  HINSTANCE module;
  simwin::DialogTemplate tmpl;
};

// Guarded by the window table's mutex, as the classes are.
std::vector<DialogResource>& DialogResources() {
  static std::vector<DialogResource> resources;
  return resources;
}

// Integer scaling, truncated toward zero. With the 6 x 13 base units the header gives, 10
// horizontal units are 10*6/4 = 15 pixels and 10 vertical units are 10*13/8 = 16.
int DuX(int du) { return du * simwin::detail::kDialogBaseX / 4; }
int DuY(int du) { return du * simwin::detail::kDialogBaseY / 8; }

}  // namespace

HWND GetDlgItem(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  // Only direct children are searched, and the first with the id wins.
  for (HWND c : d->children)
    if (Window* w = Find(c); w && w->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Window* w = Find(window);
  return w ? w->id : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, max));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!Find(dialog) || !rect) return FALSE;
  *rect = RECT{DuX(rect->left), DuY(rect->top), DuX(rect->right), DuY(rect->bottom)};
  return TRUE;
}

namespace simwin {

HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND parent, DialogHandler handler, LPARAM lParam) {
  const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
  // The dialog sits at 0,0, in its parent's client area or on the screen. Its class is looked up
  // like any other, so a global or null-instance class named "#32770" would take the built-in's
  // place.
  HWND dialog = detail::CreateWindowOfClass(detail::FindClass(L"#32770", nullptr), 0, tmpl.title.c_str(), style, 0,
                                            0, DuX(tmpl.width), DuY(tmpl.height), parent, nullptr, nullptr, nullptr);
  Window* d = Find(dialog);
  if (!d) return nullptr;
  d->resourceId = tmpl.resourceId;
  // Set only after creation, so the handler sees none of the messages sent while the window is
  // being made.
  d->handler = std::move(handler);
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  try {
    for (const ControlTemplate& c : tmpl.controls) {
      // tc.className may point into c.className, which lives through this iteration.
      const TemplateClass tc = ClassOfTemplate(c.className);
      auto cls = detail::FindClass(tc.className, nullptr);
      if (!cls) cls = detail::StandInClass(c.className);
      // The control id travels in the menu argument, as Windows does for child windows; the
      // template's styles are added to the class's defaults.
      HWND item = detail::CreateWindowOfClass(
          std::move(cls), 0, c.text.c_str(), WS_CHILD | WS_VISIBLE | tc.style | c.style, DuX(c.x), DuY(c.y),
          DuX(c.width), DuY(c.height), dialog, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(c.id)), nullptr,
          nullptr);
      SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // Sent once every control exists, so the handler can fill them in; wParam is 0.
    SendMessageW(dialog, WM_INITDIALOG, 0, lParam);
  } catch (...) {
    // A dialog half made (a control's procedure out of memory, say) goes whole, so
    // that the controls already made free their state on WM_NCDESTROY.
    DestroyWindow(dialog);
    throw;
  }
  return dialog;
}

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& tmpl) {
  std::lock_guard lock(detail::TableMutex());
  auto& resources = DialogResources();
  // A template with the same module and id is replaced in place and keeps its position; otherwise
  // the new one is appended.
  for (DialogResource& r : resources)
    if (r.module == module && r.tmpl.resourceId == tmpl.resourceId) {
      r.tmpl = tmpl;
      return;
    }
  resources.push_back({module, tmpl});
}

bool FindDialogTemplate(HINSTANCE module, int id, DialogTemplate* out) {
  std::lock_guard lock(detail::TableMutex());
  for (const DialogResource& r : DialogResources())
    if (r.module == module && r.tmpl.resourceId == id) {
      // A null out just tests whether the template exists.
      if (out) *out = r.tmpl;
      return true;
    }
  return false;
}

namespace detail {

void ForgetDialogTemplates(HINSTANCE module) {
  std::lock_guard lock(TableMutex());
  std::erase_if(DialogResources(), [&](const DialogResource& r) { return r.module == module; });
}

}  // namespace detail

int DialogResourceId(HWND dialog) {
  Window* w = Find(dialog);
  return w ? w->resourceId : 0;
}

std::wstring WindowClassName(HWND window) {
  Window* w = Find(window);
  return w ? w->cls->name : std::wstring();
}

}  // namespace simwin
