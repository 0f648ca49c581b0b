/*
 * Keeps a process-wide table of plug-in files marked for deferred loading, and a list of class
 * entries handed out by FindClass. An entry takes its descriptor from the plug-in registry. When
 * the class is not registered yet, FullCD finds the deferred file that lists it, counts the
 * request and loads the file through the plug-in loader. All table access holds one recursive
 * mutex, so a load whose entry points look classes up again can re-enter it. The test controls
 * register, fail, inspect and forget deferred files.
 */
#include "platform/host/core/class_directory.h"

#include "platform/host/core/deferred_load_test_control.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/core/plugin_registry.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct DeferredFile {
  std::string path;
  std::vector<std::pair<SClass_ID, Class_ID>> classes;
  bool failLoad = false;
  int requests = 0;
  PluginLibrary* library = nullptr;
};

struct Directory {
  std::recursive_mutex mutex;  // a load runs the plug-in's entry points, which may look up classes
  std::vector<DeferredFile> deferred;
  std::deque<ClassEntry> entries;  // stable addresses
};

Directory& D() {
  static Directory d;
  return d;
}

// Linear scan that answers the first deferred file whose class list holds the pair, or null when
// no file lists it.
DeferredFile* DeferredFileOf(SClass_ID superClass, Class_ID classId) {
  for (DeferredFile& f : D().deferred)
    for (const auto& [sc, id] : f.classes)
      if (sc == superClass && id == classId) return &f;
  return nullptr;
}

DeferredFile* DeferredFileAt(const std::string& path) {
  for (DeferredFile& f : D().deferred)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace

bool ClassEntry::IsLoaded() const { return CD() != nullptr; }

ClassDesc* ClassEntry::CD() const { return simhost::FindRegisteredClass(superClass_, classId_); }

ClassDesc* ClassEntry::FullCD() {
  if (ClassDesc* cd = CD()) return cd;
  std::lock_guard lock(D().mutex);
  DeferredFile* file = DeferredFileOf(superClass_, classId_);
  if (!file) return nullptr;
  // The request is counted before the failLoad check, so refused loads show up in
  // DeferredLoadRequests too.
  ++file->requests;
  if (file->failLoad) return nullptr;
  std::string error;
  // The path is copied because the load may register more files, growing the vector and
  // invalidating file.
  const std::string path = file->path;
  PluginLibrary* lib = LoadPluginLibrary(path, error);
  // The load may have registered further files: look the record up again.
  if (DeferredFile* again = DeferredFileAt(path); again && lib) again->library = lib;
  // Asks the registry again, so the result is null when the load failed or the file did not
  // register this class.
  return CD();
}

ClassEntry* ClassDirectory::FindClass(SClass_ID superClass, Class_ID classId) {
  std::lock_guard lock(D().mutex);
  // Only registered or deferred classes get an entry; the scan below returns the existing entry,
  // so repeated calls give the same pointer.
  if (!simhost::FindRegisteredClass(superClass, classId) && !DeferredFileOf(superClass, classId)) return nullptr;
  for (ClassEntry& e : D().entries)
    if (e.SuperClassID() == superClass && e.ClassID() == classId) return &e;
  // Appending to a deque leaves earlier elements in place, so pointers already handed out stay
  // valid.
  return &D().entries.emplace_back(superClass, classId);
}

DllDir& TheDllDir() {
  static DllDir dir;
  return dir;
}

namespace simhost::testcontrol {

void RegisterDeferredPlugin(const std::string& path, const std::vector<std::pair<SClass_ID, Class_ID>>& classes) {
  std::lock_guard lock(D().mutex);
  // Registering a known path again replaces only its class list; its request count, fail flag and
  // library are kept.
  if (DeferredFile* f = DeferredFileAt(path)) {
    f->classes = classes;
    return;
  }
  D().deferred.push_back({path, classes, false, 0, nullptr});
}

void FailDeferredLoad(const std::string& path, bool fail) {
  std::lock_guard lock(D().mutex);
  if (DeferredFile* f = DeferredFileAt(path)) f->failLoad = fail;
}

int DeferredLoadRequests(const std::string& path) {
  std::lock_guard lock(D().mutex);
  const DeferredFile* f = DeferredFileAt(path);
  return f ? f->requests : 0;
}

PluginLibrary* DeferredLibrary(const std::string& path) {
  std::lock_guard lock(D().mutex);
  const DeferredFile* f = DeferredFileAt(path);
  return f ? f->library : nullptr;
}

void ForgetDeferredPlugins() {
  std::lock_guard lock(D().mutex);
  D().deferred.clear();
}

}  // namespace simhost::testcontrol
