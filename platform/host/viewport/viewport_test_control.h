// Test controls of the simulated viewports and their device; never used by
// plug-in code.
#pragma once

#include "platform/host/core/time_value.h"
#include "platform/host/viewport/graphics_window.h"
#include "platform/host/viewport/view_camera.h"
#include "platform/host/viewport/virtual_device.h"

#include <cstdint>
#include <vector>

class INode;
class ViewExp;

namespace simhost::testcontrol {

// From the n-th vertex buffer made from now on (1 = the next), every buffer
// fails to initialise; 0 lifts the failure.
void FailVertexBuffersFrom(int n);
// The next count vertex-colour materials fail to initialise.
void FailMaterialInits(int count);
// Vertex buffers and materials made since the last reset.
int VertexBuffersMade();
int MaterialsMade();
// The draws of the viewport device since the last reset or viewport pass.
const std::vector<MaxSDK::Graphics::RecordedDraw>& RecordedDraws();
// Back to no failures, zero counts and no draws.
void ResetViewportDevice();

// A viewport's camera (which also projects for its graphics window), whether it
// is alive, and whether it has a graphics window.
void SetViewCamera(ViewExp& vp, const ViewCamera& camera);
// The view looks through a camera node, as when the user picks it for the
// viewport: the node becomes the view's camera, and the view takes the node's
// transform, the camera's projection and field of view at t (a parallel view as
// wide as the field of view at the target distance). A node that is no camera,
// or null, leaves a free view with the camera it has.
void LookThroughCamera(ViewExp& vp, INode* node, TimeValue t);
void SetViewAlive(ViewExp& vp, bool alive);
void SetViewGraphicsWindow(ViewExp& vp, bool present);
const ViewCamera& ViewCameraOf(const ViewExp& vp);
// The polylines drawn into a viewport's graphics window outside pick mode, in
// order, and forgetting them.
std::vector<DrawnPolyline> DrawnPolylines(ViewExp& vp);
void ClearDrawnPolylines(ViewExp& vp);
// The active viewport back to alive, with its graphics window, and the default
// camera: a free perspective view at the origin looking down -z.
void ResetActiveViewport();

// One viewport pass at t: the device's draws are replaced by those of every
// visible node (plug-in objects through their per-node items, meshes through
// their own items), each drawn with its object transform.
void DrawActiveViewport(TimeValue t);
// The device's recorded draws seen through the camera, depth-tested, over the
// viewport background: camera.width x camera.height RGBA pixels, top row first.
void RasteriseDraws(const ViewCamera& camera, std::vector<uint8_t>& rgba);

}  // namespace simhost::testcontrol
