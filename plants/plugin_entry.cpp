// Entry points of the OstluneWildhold deliverable, called by the host when it
// loads the plug-in file.
#include "plants/module_instance.h"
#include "plants/wildhold_class_desc.h"
#include "platform/host/core/class_desc.h"

#include <cstdint>

#ifndef WH_PLUGIN_API_VERSION
#error "WH_PLUGIN_API_VERSION must name the host release the build targets"
#endif

#define WH_EXPORT extern "C" __attribute__((visibility("default")))

ClassDesc* GetAgingDesc();

// Asks hybrid-graphics drivers for the discrete GPU.
WH_EXPORT const std::uint32_t NvOptimusEnablementCuda = 1;

WH_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

WH_EXPORT const wchar_t* LibDescription() { return L"OstluneWildhold - abandonment and aging by OstluneWorks"; }

WH_EXPORT int LibNumberClasses() { return 2; }

WH_EXPORT ClassDesc* LibClassDesc(int i) {
  switch (i) {
    case 0: return &WildholdObjClassDesc;
    case 1: return GetAgingDesc();
    default: return nullptr;
  }
}

WH_EXPORT ULONG LibVersion() { return WH_PLUGIN_API_VERSION; }

WH_EXPORT int LibInitialize() { return 1; }

WH_EXPORT int LibShutdown() { return 1; }
