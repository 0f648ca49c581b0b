/*
 * The constructor resets the whole simulated host. The destructor clears undo steps and the scene
 * before unloading libraries in reverse load order.
 */
#include "apps/host_session.h"

#include "platform/host/core/host_test_control.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/undo/hold.h"

namespace wh::app {

HostSession::HostSession() { simhost::testcontrol::ResetAll(); }

HostSession::~HostSession() {
  theHold.Reset();
  simhost::testcontrol::ResetScene();
  std::string ignored;
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) UnloadPluginLibrary(*it, ignored);
}

bool HostSession::Load(const std::string& path, std::string& error) {
  // A failed load adds nothing, so the destructor unloads only libraries that actually loaded.
  PluginLibrary* library = LoadPluginLibrary(path, error);
  if (!library) return false;
  libraries_.push_back(library);
  return true;
}

}  // namespace wh::app
