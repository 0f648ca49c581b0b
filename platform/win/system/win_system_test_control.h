// Test controls of the headless Windows layer's modules and system figures.
// Never included by plug-in code.
#pragma once

#include "platform/win/system/win_module.h"
#include "platform/win/system/win_system.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simwin::testcontrol {

// A module with named exports, registered under a file name or path.
// Loaded ones are found by GetModuleHandleW at once (as if another plug-in
// of the host had loaded them); others only after LoadLibraryW.
HMODULE RegisterFakeModule(const std::wstring& path, const std::vector<std::pair<std::string, void*>>& exports,
                           bool loaded);
// The references LoadLibraryW took on it, and whether it is loaded.
int ModuleLoadCount(HMODULE module);
bool IsModuleLoaded(HMODULE module);
// Every name LoadLibraryW and LoadLibraryExW were asked for, in order, with
// LoadLibraryExW's flags (0 for LoadLibraryW).
struct LoadRequest {
  std::wstring name;
  DWORD flags = 0;
};
const std::vector<LoadRequest>& LoadLibraryRequests();
void ForgetFakeModules();

// 100-nanosecond counts since start-up.
void SetSystemTimes(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user);
void SetMemoryStatus(std::uint64_t totalPhys, std::uint64_t availPhys);
void SetProcessWorkingSet(std::uint64_t bytes);

struct ShellCall {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  INT show = 0;
};
const std::vector<ShellCall>& ShellExecuteCalls();

// Back to the defaults: no fake modules (the fake management library's readings
// reset too), times 0, 16 GiB of which 8 free, a
// working set of 1 GiB, no recorded calls.
void ResetSystem();

}  // namespace simwin::testcontrol
