// One run of the simulated host: the plug-in files it loaded and the scene they
// filled, kept for as long as later stages need them (the growth job's plant object,
// then the renderer drawing it), and taken down whole at the end.
#pragma once

#include <string>
#include <vector>

struct PluginLibrary;

namespace wh::app {

class HostSession {
public:
  // A fresh host: an empty scene, no undo steps, default units and counters.
  HostSession();
  // The scene and its undo steps go first (they hold the plug-ins' objects), then the
  // plug-ins, the last loaded first.
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Loads a plug-in file as the host does at start-up; false with the loader's reason.
  bool Load(const std::string& path, std::string& error);

private:
  std::vector<PluginLibrary*> libraries_;
};

}  // namespace wh::app
