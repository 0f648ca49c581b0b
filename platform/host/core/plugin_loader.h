// The plug-in loader of the simulated host: opens a deliverable with dlopen as
// the real host opens its plug-in files, checks its entry points and API
// version, lists and registers its classes, and shuts it down at unload.
#pragma once

#include "platform/host/core/class_desc.h"

#include <string>
#include <vector>

// The plug-in API versions of the host releases.
inline constexpr ULONG kPluginApiVersion2024 = 0x65904000u;
inline constexpr ULONG kPluginApiVersion2025 = 0x69784200u;
inline constexpr ULONG kPluginApiVersion2026 = 0x6D604400u;
inline constexpr ULONG kPluginApiVersion2027 = 0x71484600u;

struct PluginLibrary {
  std::string path;
  void* handle = nullptr;
  HINSTANCE instance = nullptr;  // what the library's DllMain was given
  ULONG version = 0;
  std::wstring description;
  std::vector<ClassDesc*> classes;
  bool hasOptimusExport = false;
  unsigned int optimusValue = 0;
};

// Loads the plug-in file. On failure returns null with the reason in error and
// leaves nothing loaded.
PluginLibrary* LoadPluginLibrary(const std::string& path, std::string& error);
// Calls LibShutdown, forgets the library's classes and closes it.
bool UnloadPluginLibrary(PluginLibrary* library, std::string& error);
int LoadedPluginCount();
