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
// ERROR_MOD_NOT_FOUND otherwise. A name without a directory finds a module in
// any folder, as the standard search order would (the application's folder,
// the current folder, PATH).
HMODULE LoadLibraryW(LPCWSTR name);
// Search flags of LoadLibraryExW.
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
// Where a module registered with a path in the system directory lies.
inline constexpr const wchar_t* kSystemDirectory = L"C:\\Windows\\System32";

// LoadLibraryW with search flags, each call recorded with them. With
// LOAD_LIBRARY_SEARCH_SYSTEM32 a name without a directory finds only a module
// registered in the system directory; a path must match as LoadLibraryW's
// does. Without flags it is LoadLibraryW. A file handle is refused.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
// Drops a reference; a fake module unloads at the last one. A deliverable
// stays: the host holds it.
BOOL FreeLibrary(HMODULE module);
