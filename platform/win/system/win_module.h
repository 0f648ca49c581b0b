// Modules of the headless Windows layer: the deliverables the host loaded
// and fake modules that tests register with named exports. Nothing else
// loads: LoadLibraryW finds only those, and the system's own kernel library.
#pragma once

#include "platform/win/win_types.h"

// Callers cast it to the export's own type; the generic function type lets
// them do so without a cast warning.
using FARPROC = void (*)();

// Null names the host process. A name without a directory matches a loaded
// module's file name ignoring case (".dll" added when it has no extension);
// a path must match the path the module was registered under.
HMODULE GetModuleHandleW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Loads a registered module (or adds a reference to a loaded one); null with
// ERROR_MOD_NOT_FOUND otherwise.
HMODULE LoadLibraryW(LPCWSTR name);
// Drops a reference; a fake module unloads at the last one. A deliverable
// stays: the host holds it.
BOOL FreeLibrary(HMODULE module);
