// The callbacks every viewport redraw runs. Registrations are process-wide, as
// the host keeps them for the session, and outlive scene resets.
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_registry.h"
#include "platform/host/viewport/redraw_callback.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Guards gCallbacks for every function below.
std::mutex gCallbackMutex;
std::vector<RedrawViewsCallback*> gCallbacks;

}  // namespace

void Interface::RegisterRedrawViewsCallback(RedrawViewsCallback* cb) {
  if (!cb) return;
  std::lock_guard lock(gCallbackMutex);
  // Null pointers are ignored and a callback is stored once, so it runs once per redraw however
  // often it registers.
  if (std::find(gCallbacks.begin(), gCallbacks.end(), cb) == gCallbacks.end()) gCallbacks.push_back(cb);
}

void Interface::UnRegisterRedrawViewsCallback(RedrawViewsCallback* cb) {
  std::lock_guard lock(gCallbackMutex);
  std::erase(gCallbacks, cb);
}

namespace simhost {

void RunRedrawViewsCallbacks(Interface* ip) {
  std::vector<RedrawViewsCallback*> callbacks;
  {
    std::lock_guard lock(gCallbackMutex);
    // The list is copied under the lock and the callbacks run without it, so a proc can register
    // or unregister without deadlocking; such changes take effect at the next redraw.
    callbacks = gCallbacks;
  }
  for (RedrawViewsCallback* cb : callbacks) cb->proc(ip);
}

std::vector<RedrawViewsCallback*> ModuleRedrawCallbacks(const void* moduleBase) {
  std::vector<RedrawViewsCallback*> found;
  if (!moduleBase) return found;
  std::lock_guard lock(gCallbackMutex);
  for (RedrawViewsCallback* cb : gCallbacks) {
    Dl_info info{};
    // dladdr finds the loaded module that holds the callback object; only callbacks whose module
    // base matches are returned.
    if (dladdr(static_cast<void*>(cb), &info) != 0 && info.dli_fbase == moduleBase) found.push_back(cb);
  }
  return found;
}

void ForgetRedrawCallbacks(const std::vector<RedrawViewsCallback*>& callbacks) {
  std::lock_guard lock(gCallbackMutex);
  // Removes every listed callback in one pass; callbacks that are not registered are ignored.
  std::erase_if(gCallbacks, [&](RedrawViewsCallback* cb) {
    return std::find(callbacks.begin(), callbacks.end(), cb) != callbacks.end();
  });
}

}  // namespace simhost
