/*
 * Builds the default mesh render context from the display time, and records each mesh display
 * preparation in the host counters.
 */
#include "platform/host/scene/object_display.h"

#include "platform/host/core/host_counters.h"
#include "platform/host/scene/mesh.h"

namespace MaxSDK::Graphics {

void GenerateMeshRenderItemsContext::GenerateDefaultContext(const UpdateDisplayContext& displayContext) {
  generated_ = true;
  time_ = displayContext.GetDisplayTime();
}

}  // namespace MaxSDK::Graphics

bool Mesh::PrepareDisplay(const MaxSDK::Graphics::GenerateMeshRenderItemsContext& context) {
  // A context that was never generated prepares nothing and counts nothing.
  if (!context.IsGenerated()) return false;
  simhost::HostCounters& c = simhost::Counters();
  ++c.meshPrepareDisplayCalls;
  c.lastPreparedFaces.store(getNumFaces());
  return true;
}
