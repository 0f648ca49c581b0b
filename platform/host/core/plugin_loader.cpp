/*
 * Loads plug-in shared libraries and keeps two process-wide lists under gMutex: the owned
 * PluginLibrary records, and every class descriptor they export, tagged with its record. A load
 * opens the file, runs DllMain attach, resolves the Lib entry points, checks LibVersion against
 * gHostVersion, collects the descriptors and calls LibInitialize. It registers anything only after
 * all of that succeeded. Unloading goes backwards: it drops the record and its classes, calls
 * LibShutdown and DllMain detach, then closes the library.
 */
#include "platform/host/core/plugin_loader.h"

#include "platform/host/core/host_counters.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/plugin_registry.h"
#include "platform/win/win_loader_link.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using LibVersionFn = ULONG (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibDescriptionFn = const wchar_t* (*)();
using LibInitializeFn = int (*)();
using LibShutdownFn = int (*)();
using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Tags a descriptor with the PluginLibrary that returned it. The pointer is only compared, so one
// library's descriptors can be dropped together.
struct Entry {
  ClassDesc* cd;
  const void* library;
};

std::mutex gMutex;
std::vector<Entry> gClasses;
std::vector<std::unique_ptr<PluginLibrary>> gLibraries;
// A plug-in's LibVersion must equal this value exactly; tests may change it through testcontrol.
std::atomic<ULONG> gHostVersion{kPluginApiVersion2027};

// Zero-padded to eight hex digits for error messages, e.g. 0x1A gives "0x0000001A".
std::string Hex(ULONG v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// Closes the library. Notification registrations, redraw callbacks and window
// classes are never removed while a library is loaded, but when dlclose unmaps
// its code nothing may call into it any more. A library may stay resident
// (unique symbols keep it), and then its registrations stand, as its static
// state does.
int CloseLibrary(void* handle, const std::string& path) {
  // The library's notification procedures and redraw callbacks are collected while it is still
  // mapped, since after dlclose their addresses can no longer be matched to it.
  std::vector<NOTIFYPROC> procs;
  std::vector<RedrawViewsCallback*> callbacks;
  Dl_info info{};
  // LibVersion serves only as some address inside the library, so that dladdr yields its base.
  // Without that export nothing is collected and nothing is forgotten.
  if (void* entry = dlsym(handle, "LibVersion"); entry && dladdr(entry, &info) != 0) {
    procs = simhost::ModuleNotificationProcs(info.dli_fbase);
    callbacks = simhost::ModuleRedrawCallbacks(info.dli_fbase);
  }
  const auto module = reinterpret_cast<HMODULE>(handle);
  simwin::ForgetLoadedModule(module);
  const int rc = dlclose(handle);
  // On failure the registrations stay, and the caller reads dlerror for the reason.
  if (rc != 0) return rc;
  // RTLD_NOLOAD returns a handle only if the library is still resident. That handle takes one more
  // reference, which is released at once.
  if (void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(resident);
  } else {
    simhost::ForgetNotificationProcs(procs);
    simhost::ForgetRedrawCallbacks(callbacks);
    simwin::ForgetModuleClasses(module);
  }
  return 0;
}

}  // namespace

namespace simhost {

void RegisterClassDesc(ClassDesc* cd, const void* library) {
  std::lock_guard lock(gMutex);
  gClasses.push_back({cd, library});
}

void ForgetLibraryClasses(const void* library) {
  std::lock_guard lock(gMutex);
  std::erase_if(gClasses, [&](const Entry& e) { return e.library == library; });
}

ClassDesc* FindRegisteredClass(SClass_ID superClass, Class_ID classId) {
  std::lock_guard lock(gMutex);
  for (const Entry& e : gClasses)
    if (e.cd->SuperClassID() == superClass && e.cd->ClassID() == classId) return e.cd;
  return nullptr;
}

int RegisteredClassCount() {
  std::lock_guard lock(gMutex);
  return static_cast<int>(gClasses.size());
}

}  // namespace simhost

PluginLibrary* LoadPluginLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = path + ": cannot open the plug-in: " + (why ? why : "unknown error");
    return nullptr;
  }
  {
    std::lock_guard lock(gMutex);
    for (const auto& l : gLibraries)
      if (l->handle == handle) {
        dlclose(handle);  // drops the extra reference this dlopen took
        error = path + ": the plug-in is already loaded";
        return nullptr;
      }
  }
  // The operating system maps and attaches the library before the host looks at it.
  auto dllMain = reinterpret_cast<DllMainFn>(dlsym(handle, "DllMain"));
  // The handle doubles as the HINSTANCE. The module is registered with simwin before DllMain, so
  // it is already known while attach code runs.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(handle);
  simwin::RegisterLoadedModule(instance, path, handle);
  // DllMain is optional; a refused attach closes the library without a detach call.
  if (dllMain && !dllMain(instance, DLL_PROCESS_ATTACH, nullptr)) {
    error = path + ": the library refused to attach";
    CloseLibrary(handle, path);
    return nullptr;
  }
  // From here on the library is attached, so each failure detaches before closing. No descriptor
  // is registered yet, so there are none to forget.
  auto fail = [&](const std::string& why) -> PluginLibrary* {
    error = path + ": " + why;
    if (dllMain) dllMain(instance, DLL_PROCESS_DETACH, nullptr);
    CloseLibrary(handle, path);
    return nullptr;
  };
  auto version = reinterpret_cast<LibVersionFn>(dlsym(handle, "LibVersion"));
  auto numberClasses = reinterpret_cast<LibNumberClassesFn>(dlsym(handle, "LibNumberClasses"));
  auto classDesc = reinterpret_cast<LibClassDescFn>(dlsym(handle, "LibClassDesc"));
  auto description = reinterpret_cast<LibDescriptionFn>(dlsym(handle, "LibDescription"));
  auto initialize = reinterpret_cast<LibInitializeFn>(dlsym(handle, "LibInitialize"));
  // Names the first required export that is absent; LibInitialize is optional.
  const char* missing = !version ? "LibVersion"
                        : !numberClasses ? "LibNumberClasses"
                        : !classDesc ? "LibClassDesc"
                        : !description ? "LibDescription"
                                       : nullptr;
  if (missing) return fail(std::string("missing entry point ") + missing);
  const ULONG v = version();
  const ULONG want = gHostVersion.load();
  // No range is accepted: a plug-in answering kPluginApiVersion2026 is refused by a host set to
  // kPluginApiVersion2027.
  if (v != want)
    return fail("plug-in API version " + Hex(v) + " does not match the host's " + Hex(want));

  auto lib = std::make_unique<PluginLibrary>();
  lib->path = path;
  lib->handle = handle;
  lib->instance = instance;
  lib->version = v;
  // A count of zero or less loads a library with no classes; one null descriptor fails the whole
  // load.
  const int n = numberClasses();
  for (int i = 0; i < n; ++i) {
    ClassDesc* cd = classDesc(i);
    if (!cd) return fail("class descriptor " + std::to_string(i) + " of " + std::to_string(n) + " is missing");
    lib->classes.push_back(cd);
  }
  const wchar_t* d = description();
  lib->description = d ? d : L"";
  if (initialize) {
    ++simhost::Counters().libInitializeCalls;
    if (!initialize()) return fail("LibInitialize failed");
  }
  if (auto* optimus = static_cast<const unsigned int*>(dlsym(handle, "NvOptimusEnablementCuda"))) {
    lib->hasOptimusExport = true;
    lib->optimusValue = *optimus;
  }
  // Descriptors become visible only after every check passed. The tag lib.get() stays valid
  // because moving the unique_ptr does not move the object.
  for (ClassDesc* cd : lib->classes) simhost::RegisterClassDesc(cd, lib.get());
  std::lock_guard lock(gMutex);
  gLibraries.push_back(std::move(lib));
  return gLibraries.back().get();
}

bool UnloadPluginLibrary(PluginLibrary* library, std::string& error) {
  std::unique_ptr<PluginLibrary> owned;
  {
    std::lock_guard lock(gMutex);
    auto it = std::find_if(gLibraries.begin(), gLibraries.end(),
                           [&](const std::unique_ptr<PluginLibrary>& l) { return l.get() == library; });
    if (it == gLibraries.end()) {
      error = "the plug-in is not loaded";
      return false;
    }
    // Taking the record out under the lock means a second unload of the same pointer reports it
    // not loaded.
    owned = std::move(*it);
    gLibraries.erase(it);
  }
  // Classes are forgotten before LibShutdown runs, so lookups no longer find them while the
  // library shuts down.
  simhost::ForgetLibraryClasses(owned.get());
  if (auto shutdown = reinterpret_cast<LibShutdownFn>(dlsym(owned->handle, "LibShutdown"))) {
    ++simhost::Counters().libShutdownCalls;
    shutdown();
  }
  if (auto dllMain = reinterpret_cast<DllMainFn>(dlsym(owned->handle, "DllMain")))
    dllMain(owned->instance, DLL_PROCESS_DETACH, nullptr);
  // The record is already gone and is freed when owned goes out of scope, so a failed close cannot
  // be retried through this pointer.
  if (CloseLibrary(owned->handle, owned->path) != 0) {
    const char* why = dlerror();
    error = owned->path + ": cannot close the plug-in: " + (why ? why : "unknown error");
    return false;
  }
  return true;
}

int LoadedPluginCount() {
  std::lock_guard lock(gMutex);
  return static_cast<int>(gLibraries.size());
}

namespace simhost {

HostCounters& Counters() {
  static HostCounters counters;
  return counters;
}

void ResetCounters() {
  HostCounters& c = Counters();
  c.triObjectsCreated = 0;
  c.triObjectsDeleted = 0;
  c.buildMeshCalls = 0;
  c.libInitializeCalls = 0;
  c.libShutdownCalls = 0;
  c.meshPrepareDisplayCalls = 0;
  c.lastPreparedFaces = 0;
  c.pipelineRuns = 0;
}

}  // namespace simhost

namespace simhost::testcontrol {

void SetHostPluginVersion(ULONG version) { gHostVersion.store(version); }
ULONG HostPluginVersion() { return gHostVersion.load(); }

}  // namespace simhost::testcontrol
