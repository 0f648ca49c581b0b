// Entry points of the OstluneWildholdRender deliverable, called by the host when it
// loads the plug-in file.
#include "platform/host/core/notifications.h"
#include "platform/host/core/plugin_loader.h"
#include "renderer/element_desc.h"
#include "renderer/module_instance.h"
#include "renderer/renderer_desc.h"
#include "renderer/scene_caches.h"
#include "renderer/sky_desc.h"
#include "renderer/version.h"

#include <atomic>
#include <cstdint>

#define WH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<bool> gNotificationsRegistered{false};
}

// Asks hybrid-graphics drivers for the discrete GPU.
WH_EXPORT const std::uint32_t NvOptimusEnablementCuda = 1;

WH_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetRendererModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

WH_EXPORT const wchar_t* LibDescription() { return kRendererLibDescription; }

WH_EXPORT int LibNumberClasses() { return 2 + owelem::kElementKinds; }

WH_EXPORT ClassDesc* LibClassDesc(int i) {
  if (i == 0) return &CloudRendererDesc;
  if (i == 1) return &owsky::SkyDesc;
  if (i >= 2 && i < 2 + owelem::kElementKinds) return &owelem::ElementDescs[i - 2];
  return nullptr;
}

// The renderer is built for the 2027 release only, whatever release the object plug-in
// is built for.
WH_EXPORT ULONG LibVersion() { return kPluginApiVersion2027; }

WH_EXPORT int LibInitialize() {
  // Registered once per process and never removed: the host drops them at unload.
  if (!gNotificationsRegistered.exchange(true)) {
    for (int code : {NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_PRE_NEW, NOTIFY_FILE_PRE_OPEN, NOTIFY_SYSTEM_POST_RESET,
                     NOTIFY_FILE_POST_OPEN})
      RegisterNotification(OnSceneReset, nullptr, code);
    RegisterNotification(OnSystemShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
  }
  return 1;
}

WH_EXPORT int LibShutdown() { return 1; }
