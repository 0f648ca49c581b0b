/*
 * Turns a PointItem's flat position array and packed colour array into device vertex buffers, and
 * draws them as points, lines or triangles. Realize rebuilds the buffers only when changeCounter
 * differs from realizedCounter, and cuts the vertices into chunks of at most
 * kMaxVerticesPerBuffer, each chunk with one position buffer and one colour buffer. Display draws
 * every chunk in every pass of the vertex-colour material. totalVertices is zero when nothing is
 * realized, which makes both the drawing and the primitive count empty.
 */
#include "plants/display/point_item.h"

#include "platform/host/viewport/virtual_device.h"

#include <algorithm>
#include <exception>

namespace {

// The inverted test sends NaN, zero and negatives to 0; 0.5 gives 0.5 * 255 + 0.5 = 128.
uint32_t PackComponent(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

}  // namespace

uint32_t PackColour(float r, float g, float b) {
  // Red sits in the low byte and blue in bits 16..23: PackColour(1, 0.5, 0) gives 0xFF0080FF.
  return 0xFF000000u | PackComponent(b) << 16 | PackComponent(g) << 8 | PackComponent(r);
}

void SetupColourStreams(MaxSDK::Graphics::MaterialRequiredStreams& streams) {
  using namespace MaxSDK::Graphics;
  streams.Clear();
  streams.AddStream(MaterialRequiredStreamElement(VertexFieldFloat3, VertexFieldUsagePosition, 0));
  streams.AddStream(MaterialRequiredStreamElement(VertexFieldColor, VertexFieldUsageDiffuse, 1));
}

PointItem::PointItem() { SetupColourStreams(streams); }

PointItem::~PointItem() {
  ReleaseBuffers();
  material.Release();
}

// Ten floats and four colours give min(3, 4) = 3 vertices; a trailing partial position is ignored.
std::size_t PointItem::VertexCount() const { return std::min(positions.size() / 3, colours.size()); }

void PointItem::ReleaseBuffers() {
  for (auto& b : positionBuffers) b.Release();
  for (auto& b : colourBuffers) b.Release();
  positionBuffers.clear();
  colourBuffers.clear();
  chunkVertices.clear();
  totalVertices = 0;
}

void PointItem::Realize(MaxSDK::Graphics::DrawContext&) {
  // realizedCounter starts at UINT64_MAX, so the first call builds. It is set before building, so
  // a failed build is not retried until the data changes again.
  if (changeCounter == realizedCounter) return;
  realizedCounter = changeCounter;
  ReleaseBuffers();
  try {
    const std::size_t count = VertexCount();
    // 13,000,000 vertices give chunks of 6,000,000, 6,000,000 and 1,000,000.
    for (std::size_t start = 0; start < count; start += kMaxVerticesPerBuffer) {
      const std::size_t k = std::min(kMaxVerticesPerBuffer, count - start);
      MaxSDK::Graphics::VertexBufferHandle pos, col;
      if (!pos.Initialize(3 * sizeof(float), k, &positions[3 * start]) ||
          !col.Initialize(sizeof(uint32_t), k, &colours[start]))
        return;  // the chunks made so far stay
      positionBuffers.push_back(pos);
      colourBuffers.push_back(col);
      chunkVertices.push_back(k);
      totalVertices += k;
    }
  } catch (const std::exception&) {
    // Out of memory for the buffer list: draw nothing rather than a torn chunk list.
    ReleaseBuffers();
  }
}

std::size_t PointItem::GetPrimitiveCount() const {
  // Seven vertices drawn as lines count 3; the leftover vertex draws nothing.
  if (lines) return totalVertices / 2;
  if (triangles) return totalVertices / 3;
  return totalVertices;
}

void PointItem::Display(MaxSDK::Graphics::DrawContext& drawContext) {
  using namespace MaxSDK::Graphics;
  if (totalVertices == 0) return;
  if (!materialInitialised) {
    if (!material.Initialize()) return;  // tried again at the next draw
    materialInitialised = 1;
  }
  try {
    IVirtualDevice& device = drawContext.GetVirtualDevice();
    device.SetStreamRequirement(streams);
    device.SetIndexBuffer(IndexBufferHandle());
    material.Activate(drawContext);
    const uint32_t passes = material.GetPassCount(drawContext);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      material.ActivatePass(drawContext, pass);
      for (std::size_t c = 0; c < chunkVertices.size(); ++c) {
        VertexBufferHandleArray buffers;
        buffers.append(positionBuffers[c]);
        buffers.append(colourBuffers[c]);
        device.SetVertexStreams(buffers);
        const auto k = static_cast<int>(chunkVertices[c]);
        // Every chunk but the last holds a multiple of 6 vertices, so the divisions can drop a
        // remainder only from the last chunk.
        if (lines) device.Draw(PrimitiveLineList, 0, k / 2);
        else if (triangles) device.Draw(PrimitiveTriangleList, 0, k / 3);
        else device.Draw(PrimitivePointList, 0, k);
      }
    }
    material.PassesFinished(drawContext);
  } catch (const std::exception&) {
    // The device could not record the draw: this frame lacks the item.
  }
}
