// The module registry of the headless Windows layer.
#include "platform/win/win_loader_link.h"
#include "platform/win/system/win_module.h"
#include "platform/win/system/win_system.h"
#include "platform/win/system/win_system_test_control.h"

#include <dlfcn.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

namespace {

// Deliverable modules resolve functions through dlsym, the others through their exports map.
// ForgetFakeModules removes only Fake entries, and ForgetLoadedModule removes only Deliverable
// ones.
enum class Kind { Process, System, Deliverable, Fake };

struct Module {
  HMODULE handle = nullptr;
  std::wstring path;
  Kind kind = Kind::Fake;
  void* library = nullptr;  // a deliverable's dlopen handle
  std::map<std::string, void*> exports;
  int refs = 0;             // LoadLibraryW references
  bool loadedByOthers = false;
  // GetModuleHandleW, GetProcAddress and FreeLibrary see a module only while this holds. Load
  // itself ignores the flag, so loading is what makes an unloaded fake visible.
  bool Loaded() const { return loadedByOthers || refs > 0; }
};

struct Registry {
  std::mutex mutex;
  std::vector<Module> modules;
  std::vector<simwin::testcontrol::LoadRequest> requests;
  // The value is raised by 0x10000 before each use, so the first fake handle is 0x7A010000 and
  // each later one is distinct.
  std::uintptr_t nextFake = 0x7A000000;
};

Module ProcessModule() {
  Module m;
  m.handle = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));
  m.path = L"host.exe";
  m.kind = Kind::Process;
  m.loadedByOthers = true;
  return m;
}

Module KernelModule() {
  Module m;
  m.handle = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7FF800000000));
  m.path = std::wstring(kSystemDirectory) + L"\\kernel32.dll";
  m.kind = Kind::System;
  m.loadedByOthers = true;
  m.exports = {{"K32GetProcessMemoryInfo", reinterpret_cast<void*>(&K32GetProcessMemoryInfo)},
               {"GetSystemTimes", reinterpret_cast<void*>(&GetSystemTimes)},
               {"GlobalMemoryStatusEx", reinterpret_cast<void*>(&GlobalMemoryStatusEx)}};
  return m;
}

Registry& R() {
  static Registry r;
  // The lambda runs once, on first use. It puts the process module at the front, which
  // GetModuleHandleW(nullptr) relies on; neither forget call removes it, since they take only Fake
  // or Deliverable entries.
  static const bool seeded = [] {
    r.modules.push_back(ProcessModule());
    r.modules.push_back(KernelModule());
    return true;
  }();
  (void)seeded;
  return r;
}

// The comparison ignores case character by character through towlower, and the lengths must be
// equal.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

bool HasDirectory(const std::wstring& s) { return s.find_first_of(L"\\/") != std::wstring::npos; }

std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A name containing a slash is compared with the full path, so "/" and "\\" are not
// interchangeable. A bare name loses a trailing dot and gets no extension, or gains ".dll" if it
// has no dot at all: "nvml" becomes "nvml.dll", "nvml." becomes "nvml", and "nvml.dll" stays as it
// is.
bool Matches(const Module& m, const std::wstring& name) {
  if (HasDirectory(name)) return SameText(m.path, name);
  std::wstring want = name;
  if (!want.empty() && want.back() == L'.')
    want.pop_back();
  else if (want.find(L'.') == std::wstring::npos)
    want += L".dll";
  return SameText(FileName(m.path), want);
}

bool InSystemDirectory(const Module& m) {
  const std::size_t slash = m.path.find_last_of(L"\\/");
  return slash != std::wstring::npos && SameText(m.path.substr(0, slash), kSystemDirectory);
}

HMODULE Load(LPCWSTR name, DWORD flags) {
  std::lock_guard lock(R().mutex);
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  R().requests.push_back({name, flags});
  // The system-directory restriction applies only to bare names; a name with a directory is
  // matched by its full path whatever the flags.
  const bool systemOnly = (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0 && !HasDirectory(name);
  // Modules are searched in registry order: process, kernel32, then later registrations. When two
  // modules match, the earlier one wins. Each success adds a reference, even to a module others
  // already hold.
  for (Module& m : R().modules)
    if (Matches(m, name) && (!systemOnly || InSystemDirectory(m))) {
      ++m.refs;
      return m.handle;
    }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

Module* ByHandle(HMODULE h) {
  for (Module& m : R().modules)
    if (m.handle == h) return &m;
  return nullptr;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR name) {
  std::lock_guard lock(R().mutex);
  // GetModuleHandleW adds no reference, and modules that are registered but not loaded are
  // skipped.
  if (!name) return R().modules.front().handle;
  for (const Module& m : R().modules)
    if (m.Loaded() && Matches(m, name)) return m.handle;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Lookups by ordinal are not supported and fail before the lock is taken.
  if (!name || IS_INTRESOURCE(reinterpret_cast<ULONG_PTR>(name))) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(R().mutex);
  const Module* m = ByHandle(module);
  void* p = nullptr;
  if (m && m->Loaded()) {
    if (m->kind == Kind::Deliverable) {
      p = dlsym(m->library, name);
    } else if (auto it = m->exports.find(name); it != m->exports.end()) {
      p = it->second;
    }
  }
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(p);
}

HMODULE LoadLibraryW(LPCWSTR name) { return Load(name, 0); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  // Only a null file handle is accepted.
  if (file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(name, flags);
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard lock(R().mutex);
  Module* m = ByHandle(module);
  if (!m || !m->Loaded()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // The reference count never drops below zero. A module held by others stays loaded once its
  // count reaches 0, while a fake nobody holds fails to free again.
  if (m->refs > 0) --m->refs;
  return TRUE;
}

namespace simwin {

void RegisterLoadedModule(HMODULE module, const std::string& path, void* libraryHandle) {
  std::lock_guard lock(R().mutex);
  // Any earlier entry with the same handle is replaced. Each byte of the path becomes one wide
  // character.
  std::erase_if(R().modules, [&](const Module& m) { return m.handle == module; });
  Module m;
  m.handle = module;
  m.path.assign(path.begin(), path.end());
  m.kind = Kind::Deliverable;
  m.library = libraryHandle;
  m.loadedByOthers = true;
  R().modules.push_back(std::move(m));
}

void ForgetLoadedModule(HMODULE module) {
  std::lock_guard lock(R().mutex);
  std::erase_if(R().modules, [&](const Module& m) { return m.handle == module && m.kind == Kind::Deliverable; });
}

}  // namespace simwin

namespace simwin::testcontrol {

HMODULE RegisterFakeModule(const std::wstring& path, const std::vector<std::pair<std::string, void*>>& exports,
                           bool loaded) {
  std::lock_guard lock(R().mutex);
  Module m;
  // Handles are spaced 0x10000 apart and never reused. Passing loaded as true makes the module
  // count as already held, before any LoadLibraryW call.
  R().nextFake += 0x10000;
  m.handle = reinterpret_cast<HMODULE>(R().nextFake);
  m.path = path;
  m.kind = Kind::Fake;
  m.loadedByOthers = loaded;
  // If an export name appears twice, the later address wins.
  for (const auto& [name, p] : exports) m.exports[name] = p;
  R().modules.push_back(std::move(m));
  return R().modules.back().handle;
}

int ModuleLoadCount(HMODULE module) {
  std::lock_guard lock(R().mutex);
  const Module* m = ByHandle(module);
  // An unknown handle answers 0.
  return m ? m->refs : 0;
}

bool IsModuleLoaded(HMODULE module) {
  std::lock_guard lock(R().mutex);
  const Module* m = ByHandle(module);
  return m && m->Loaded();
}

// Every load request since the last ForgetFakeModules is listed in order, including failed ones.
const std::vector<LoadRequest>& LoadLibraryRequests() { return R().requests; }

void ForgetFakeModules() {
  std::lock_guard lock(R().mutex);
  std::erase_if(R().modules, [](const Module& m) { return m.kind == Kind::Fake; });
  // The counts of the remaining modules, such as kernel32 and the deliverables, go back to 0 so a
  // test's loads do not carry over to the next one.
  for (Module& m : R().modules) m.refs = 0;
  R().requests.clear();
}

}  // namespace simwin::testcontrol
