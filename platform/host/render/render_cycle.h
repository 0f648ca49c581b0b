// The host's render cycle: how it drives a renderer over a sequence of frames.
#pragma once

#include "platform/host/render/renderer.h"

#include <vector>

class RenderCycle {
public:
  INode* scene = nullptr;     // null: the scene's root node
  INode* viewNode = nullptr;  // camera or light node, or null
  ViewParams* view = nullptr;
  RendParams params;
  Bitmap* output = nullptr;
  RendProgressCallback* progress = nullptr;
  HWND hwnd = nullptr;
};

// As the host renders: broadcasts the pre-render notification, opens the renderer,
// renders each frame at its time, closes the renderer and broadcasts the post-render
// notification (objects hand the host their render meshes only in between). A renderer
// that refuses to open renders nothing but is still closed and the cycle still
// ends with the post-render notification. Answers how many frames were rendered.
int RunRenderCycle(Renderer& renderer, RenderCycle& cycle, const std::vector<TimeValue>& frames);
