// Entry points of the OstluneWildholdRender deliverable, called by the host when it
// loads the plug-in file.
#include "platform/host/core/notifications.h"
#include "platform/host/core/plugin_loader.h"
#include "renderer/elements/element_desc.h"
#include "renderer/module_instance.h"
#include "renderer/renderer_desc.h"
#include "renderer/scene_caches.h"
#include "renderer/sky/sky_desc.h"
#include "renderer/version.h"

#include <atomic>
#include <cstdint>
#include <iterator>

#define WH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The classes the host lists, in this order: the renderer, the sky helper, the render
// elements of kinds 0 to 11.
ClassDesc* const kClasses[] = {
    &CloudRendererDesc,       &owsky::SkyDesc,
    &owelem::ElementDescs[0], &owelem::ElementDescs[1], &owelem::ElementDescs[2],  &owelem::ElementDescs[3],
    &owelem::ElementDescs[4], &owelem::ElementDescs[5], &owelem::ElementDescs[6],  &owelem::ElementDescs[7],
    &owelem::ElementDescs[8], &owelem::ElementDescs[9], &owelem::ElementDescs[10], &owelem::ElementDescs[11],
};
constexpr int kClassCount = static_cast<int>(std::size(kClasses));
static_assert(kClassCount == 2 + owelem::kElementKinds);

std::atomic<bool> gNotificationsRegistered{false};

}  // namespace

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

WH_EXPORT int LibNumberClasses() { return kClassCount; }

WH_EXPORT ClassDesc* LibClassDesc(int i) { return i >= 0 && i < kClassCount ? kClasses[i] : nullptr; }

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
