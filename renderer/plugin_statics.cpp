// The deliverable's static objects, defined in one place so that they are built in this
// order at load and destroyed in reverse at unload: the environment cache, the two
// mesh-scene slots and their watchers, the renderer's descriptor, the twelve render
// element descriptors in kind order and their parameter-block descriptors, the sky
// helper's descriptor and its parameter-block descriptor, the seven script functions,
// and the settings refresh that keeps open rollouts in step with settings changed by
// name.
#include "engines/records/render_settings.h"
#include "renderer/elements/element_desc.h"
#include "renderer/environment/environment.h"
#include "renderer/mesh/mesh_cache.h"
#include "renderer/renderer_desc.h"
#include "renderer/script_functions.h"
#include "renderer/setup/rend_dlg.h"
#include "renderer/sky/sky_desc.h"
#include "renderer/sky/sky_params.h"

EnvironmentCache EnvCache;

namespace owmesh {
MeshSceneCache MeshCaches[kMeshCacheSlots];
std::unique_ptr<GeoWatcher> GeoWatchers[kMeshCacheSlots];
}  // namespace owmesh

OLCloudRendererDesc CloudRendererDesc;

namespace owelem {
ElemDesc ElementDescs[kElementKinds] = {ElemDesc(0), ElemDesc(1), ElemDesc(2), ElemDesc(3), ElemDesc(4),  ElemDesc(5),
                                        ElemDesc(6), ElemDesc(7), ElemDesc(8), ElemDesc(9), ElemDesc(10), ElemDesc(11)};
ElemParamsDesc ElementParams[kElementKinds] = {
    ElemParamsDesc(&ElementDescs[0]), ElemParamsDesc(&ElementDescs[1]),  ElemParamsDesc(&ElementDescs[2]),
    ElemParamsDesc(&ElementDescs[3]), ElemParamsDesc(&ElementDescs[4]),  ElemParamsDesc(&ElementDescs[5]),
    ElemParamsDesc(&ElementDescs[6]), ElemParamsDesc(&ElementDescs[7]),  ElemParamsDesc(&ElementDescs[8]),
    ElemParamsDesc(&ElementDescs[9]), ElemParamsDesc(&ElementDescs[10]), ElemParamsDesc(&ElementDescs[11])};
}  // namespace owelem

namespace owsky {
OWSkyClassDesc SkyDesc;
OWSkyParamsDesc SkyParams(&SkyDesc);
}  // namespace owsky

Primitive WhdSetFn(L"whdSet", WhdSet);
Primitive WhdGetFn(L"whdGet", WhdGet);
Primitive WhdPresetFn(L"whdPreset", WhdPreset);
Primitive WhdResetFn(L"whdReset", WhdReset);
Primitive WhdCloudPlaybackFn(L"whdCloudPlayback", WhdCloudPlayback);
Primitive WhdPlaybackFn(L"whdPlayback", WhdPlayback);
Primitive WhdVersionFn(L"whdVersion", WhdVersion);

namespace {

// The engine library refreshes no user interface itself; it calls back here.
struct SettingsRefreshRegistration {
  SettingsRefreshRegistration() { SetSettingsRefreshHook(RefreshAllRollouts); }
  ~SettingsRefreshRegistration() { SetSettingsRefreshHook(nullptr); }
};
SettingsRefreshRegistration SettingsRefresh;

}  // namespace
