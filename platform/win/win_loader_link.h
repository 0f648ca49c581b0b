// What the simulated host's loader tells the headless Windows layer, as the
// operating system would know it: which deliverables are mapped into the
// process, and when one is really unmapped. Plug-in code never includes this.
#pragma once

#include "platform/win/win_types.h"

#include <string>

namespace simwin {

// A deliverable the host opened: found by GetModuleHandleW and LoadLibraryW
// under its file name, its exports read through dlsym on libraryHandle.
void RegisterLoadedModule(HMODULE module, const std::string& path, void* libraryHandle);
// The host no longer holds it.
void ForgetLoadedModule(HMODULE module);
// Its code is gone: the window classes and dialog templates it registered go
// with it. A library that stays resident keeps them, as it keeps the static
// flags that say they are registered.
void ForgetModuleClasses(HINSTANCE module);

}  // namespace simwin
