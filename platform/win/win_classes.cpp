// Window classes: registered per (instance, name), global classes, and the
// built-in control classes.
#include "platform/win/win_internal.h"
#include "platform/win/win_loader_link.h"

#include <algorithm>
#include <cwctype>

namespace simwin::detail {
namespace {

// Holds the classes registered through RegisterClassExW, in registration order; lookups and
// changes happen under TableMutex.
std::vector<std::shared_ptr<const WindowClass>>& Registered() {
  static std::vector<std::shared_ptr<const WindowClass>> classes;
  return classes;
}

// Each registration takes the next atom from here; an unregistered class's atom is not handed out
// again.
ATOM gNextAtom = 0xC000;

// Compares ignoring case and requires b to end exactly where a does: "Button" matches L"BUTTON",
// but "BUTTON" does not match L"BUTTONX" because b[6] is not the terminator. A null b never
// matches.
bool SameName(const std::wstring& a, LPCWSTR b) {
  if (!b) return false;
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] == L'\0' || std::towlower(a[i]) != std::towlower(b[i])) return false;
  return b[i] == L'\0';
}

std::shared_ptr<const WindowClass> BuiltIn(const wchar_t* name, WNDPROC proc, UINT style, HBRUSH background) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->proc = proc;
  c->style = style;
  c->background = background;
  c->builtIn = true;
  return c;
}

// Built once on first use and never changed. These classes are not in Registered(), so
// UnregisterClassW cannot remove them. The dialog class's background follows the Windows
// convention of a system colour index plus one.
const std::vector<std::shared_ptr<const WindowClass>>& BuiltIns() {
  static const std::vector<std::shared_ptr<const WindowClass>> classes = {
      BuiltIn(L"STATIC", StaticWndProc, 0, nullptr),
      BuiltIn(L"BUTTON", ButtonWndProc, CS_HREDRAW | CS_VREDRAW, nullptr),
      BuiltIn(L"EDIT", EditWndProc, 0, nullptr),
      BuiltIn(L"COMBOBOX", ComboWndProc, 0, nullptr),
      BuiltIn(L"LISTBOX", ListWndProc, 0, nullptr),
      BuiltIn(L"#32770", DialogWndProc, 0,
              reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_3DFACE + 1))),
  };
  return classes;
}

// Matches by class object identity, so a window made from a different class of the same name does
// not count.
bool ClassHasWindows(const WindowClass* cls) {
  for (HWND h : AllWindowsTopDown())
    if (Window* w = Find(h); w && w->cls.get() == cls) return true;
  return false;
}

}  // namespace

// The lookup order sets precedence: a class of the caller's own instance, then any global class,
// then a built-in control. A module can thus shadow "BUTTON" with its own class of that name.
std::shared_ptr<const WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  std::lock_guard lock(TableMutex());
  for (const auto& c : Registered())
    if (c->instance == instance && SameName(c->name, name)) return c;
  for (const auto& c : Registered())
    if ((c->style & CS_GLOBALCLASS) && SameName(c->name, name)) return c;
  for (const auto& c : BuiltIns())
    if (SameName(c->name, name)) return c;
  return nullptr;
}

// Makes a fresh, unregistered class on each call, so FindClass never returns it and no instance
// owns it.
std::shared_ptr<const WindowClass> StandInClass(const std::wstring& name) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->proc = StandInWndProc;
  c->builtIn = true;
  return c;
}

}  // namespace simwin::detail

using simwin::detail::Registered;
using simwin::detail::SameName;
using simwin::detail::WindowClass;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      wc->lpszClassName[0] == L'\0' || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(simwin::detail::TableMutex());
  for (const auto& c : Registered()) {
    // Names clash only within one instance or between two global classes; two modules may each
    // register a private class of the same name.
    const bool clash = c->instance == wc->hInstance || ((c->style & CS_GLOBALCLASS) && (wc->style & CS_GLOBALCLASS));
    if (clash && SameName(c->name, wc->lpszClassName)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->instance = wc->hInstance;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->atom = simwin::detail::gNextAtom++;
  Registered().push_back(c);
  return c->atom;
}

// Only the instance's own class is found. A global class must be unregistered by the instance that
// registered it, and built-ins always fail with ERROR_CLASS_DOES_NOT_EXIST.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  std::lock_guard lock(simwin::detail::TableMutex());
  auto& classes = Registered();
  auto it = std::find_if(classes.begin(), classes.end(), [&](const std::shared_ptr<const WindowClass>& c) {
    return c->instance == instance && SameName(c->name, className);
  });
  if (it == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (simwin::detail::ClassHasWindows(it->get())) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
  auto c = simwin::detail::FindClass(className, instance);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  // The instance and name returned are the caller's arguments, not those stored with the class,
  // and for a global or built-in class they may differ. cbSize is left untouched.
  wc->hInstance = instance;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszClassName = className;
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR name, int max) {
  simwin::detail::Window* w = simwin::detail::Find(window);
  if (!w || !name || max <= 0) return 0;
  const std::wstring& n = w->cls->name;
  // Truncates to max-1 characters plus a terminator: "BUTTON" with max 4 copies "BUT" and returns
  // 3.
  const int count = std::min(static_cast<int>(n.size()), max - 1);
  std::copy_n(n.begin(), count, name);
  name[count] = L'\0';
  return count;
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  simwin::detail::Window* w = simwin::detail::Find(window);
  if (!w) return 0;
  switch (index) {
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
    // Only the procedure and the background are answered; every other index gives 0.
    default: return 0;
  }
}

namespace simwin {

void ForgetModuleClasses(HINSTANCE module) {
  // A null module removes nothing, so classes registered without an instance survive. The module's
  // dialog templates go with its classes.
  if (!module) return;
  std::lock_guard lock(detail::TableMutex());
  std::erase_if(Registered(), [&](const std::shared_ptr<const WindowClass>& c) { return c->instance == module; });
  detail::ForgetDialogTemplates(module);
}

}  // namespace simwin
