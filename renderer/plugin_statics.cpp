// The deliverable's static objects, defined in one place so that they are built in this
// order at load and destroyed in reverse at unload: the environment cache, the renderer's
// descriptor, the twelve render element descriptors in kind order, the sky helper's
// descriptor and its parameter-block descriptor.
#include "renderer/element_desc.h"
#include "renderer/environment/environment.h"
#include "renderer/renderer_desc.h"
#include "renderer/sky/sky_desc.h"
#include "renderer/sky/sky_params.h"

EnvironmentCache EnvCache;

OLCloudRendererDesc CloudRendererDesc;

namespace owelem {
ElemDesc ElementDescs[kElementKinds] = {ElemDesc(0), ElemDesc(1), ElemDesc(2), ElemDesc(3), ElemDesc(4),  ElemDesc(5),
                                        ElemDesc(6), ElemDesc(7), ElemDesc(8), ElemDesc(9), ElemDesc(10), ElemDesc(11)};
}  // namespace owelem

namespace owsky {
OWSkyClassDesc SkyDesc;
OWSkyParamsDesc SkyParams(&SkyDesc);
}  // namespace owsky
