// The viewport's drawing device. The simulated one draws nothing itself: it
// records every draw with the buffers, stream layout and world transform bound
// at the time, for tests to read and for the viewport picture to rasterise.
#pragma once

#include "platform/host/maths/matrix3.h"
#include "platform/host/viewport/graphics_buffers.h"

#include <vector>

namespace MaxSDK::Graphics {

enum PrimitiveType { PrimitivePointList = 0, PrimitiveLineList = 1, PrimitiveTriangleList = 2 };

// One draw call as the device received it.
struct RecordedDraw {
  PrimitiveType type = PrimitivePointList;
  int startIndex = 0;
  int primitiveCount = 0;
  std::vector<VertexBufferHandle> streams;
  MaterialRequiredStreams layout;
  Matrix3 world;
  bool materialActive = false;
  uint32_t pass = 0;
};

class IVirtualDevice {
public:
  void SetStreamRequirement(const MaterialRequiredStreams& streams) { layout_ = streams; }
  void SetVertexStreams(const VertexBufferHandleArray& buffers);
  void SetIndexBuffer(const IndexBufferHandle&) {}
  // Draws primitiveCount primitives from vertex startIndex of the bound streams.
  void Draw(PrimitiveType type, int startIndex, int primitiveCount);

  // Set by the material handles and the draw context.
  void SetMaterialPass(bool active, uint32_t pass) { materialActive_ = active; pass_ = pass; }
  void SetWorldMatrix(const Matrix3& world) { world_ = world; }

  const std::vector<RecordedDraw>& Draws() const { return draws_; }
  void ClearDraws() { draws_.clear(); }

private:
  std::vector<VertexBufferHandle> streams_;
  MaterialRequiredStreams layout_;
  Matrix3 world_;
  bool materialActive_ = false;
  uint32_t pass_ = 0;
  std::vector<RecordedDraw> draws_;
};

// The device of the simulated host's viewports.
IVirtualDevice& ViewportDevice();

}  // namespace MaxSDK::Graphics
