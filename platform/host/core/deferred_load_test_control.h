// Test controls of deferred plug-in loading: a plug-in file whose classes the
// host lists without having loaded it, as the host does for files marked for
// deferred loading. Never included by plug-in code.
#pragma once

#include "platform/host/core/class_id.h"

#include <string>
#include <utility>
#include <vector>

struct PluginLibrary;

namespace simhost::testcontrol {

// The host lists these classes of the file; the file loads (through the plug-in
// loader) the first time an entry of one of them is asked for its full descriptor.
void RegisterDeferredPlugin(const std::string& path, const std::vector<std::pair<SClass_ID, Class_ID>>& classes);
// Every later load of the file fails (or succeeds again).
void FailDeferredLoad(const std::string& path, bool fail);
// Loads of the file the host was asked for, failed ones included.
int DeferredLoadRequests(const std::string& path);
// The library a deferred load opened, else null (for tests to unload it).
PluginLibrary* DeferredLibrary(const std::string& path);
// Forgets every deferred file; libraries they loaded stay loaded.
void ForgetDeferredPlugins();

}  // namespace simhost::testcontrol
