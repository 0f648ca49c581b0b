/*
 * Drives a renderer through one cycle. It falls back to the scene root, opens the renderer once,
 * renders each requested frame into the cycle's output and closes it whatever Open answered, with
 * the render notifications around all of it.
 */
#include "platform/host/render/render_cycle.h"

#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"

int RunRenderCycle(Renderer& renderer, RenderCycle& cycle, const std::vector<TimeValue>& frames) {
  INode* scene = cycle.scene;
  if (!scene) {
    Interface* ip = GetCOREInterface();
    scene = ip ? ip->GetRootNode() : nullptr;
  }
  BroadcastNotification(NOTIFY_PRE_RENDER);
  int rendered = 0;
  if (renderer.Open(scene, cycle.viewNode, cycle.view, cycle.params, cycle.hwnd, nullptr, 0, cycle.progress)) {
    for (TimeValue t : frames) {
      FrameRendParams frame;
      if (renderer.Render(t, cycle.output, frame, cycle.hwnd, cycle.progress, cycle.view)) ++rendered;
    }
  }
  renderer.Close(cycle.hwnd, cycle.progress);
  BroadcastNotification(NOTIFY_POST_RENDER);
  return rendered;
}
