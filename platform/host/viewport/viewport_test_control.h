// Test controls of the simulated viewport device; never used by plug-in code.
#pragma once

#include "platform/host/viewport/virtual_device.h"

namespace simhost::testcontrol {

// From the n-th vertex buffer made from now on (1 = the next), every buffer
// fails to initialise; 0 lifts the failure.
void FailVertexBuffersFrom(int n);
// The next count vertex-colour materials fail to initialise.
void FailMaterialInits(int count);
// Vertex buffers and materials made since the last reset.
int VertexBuffersMade();
int MaterialsMade();
// The draws of the viewport device since the last reset.
const std::vector<MaxSDK::Graphics::RecordedDraw>& RecordedDraws();
// Back to no failures, zero counts and no draws.
void ResetViewportDevice();

}  // namespace simhost::testcontrol
