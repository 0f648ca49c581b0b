// The plant object's viewport render item for points, lines or triangles with a
// colour per vertex, and the colour packing its vertices use.
#pragma once

#include "platform/host/viewport/graphics_buffers.h"
#include "platform/host/viewport/render_item.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Opaque 0xAABBGGRR from linear components: each clamped to 0..1 (NaN and
// anything not above 0 read as 0), scaled by 255 and rounded.
uint32_t PackColour(float r, float g, float b);

// The vertex streams of the display items: positions in stream 0, packed
// colours in stream 1.
void SetupColourStreams(MaxSDK::Graphics::MaterialRequiredStreams& streams);

// Device buffers hold at most this many vertices: a multiple of 2 and 3, so
// chunking splits no line and no triangle.
inline constexpr std::size_t kMaxVerticesPerBuffer = 6000000;

class PointItem : public MaxSDK::Graphics::ICustomRenderItem {
public:
  PointItem();
  ~PointItem() override;

  // Rebuilds the device buffers when changeCounter moved since the last build.
  void Realize(MaxSDK::Graphics::DrawContext& drawContext) override;
  void Display(MaxSDK::Graphics::DrawContext& drawContext) override;
  // Points, lines or triangles drawn from the realized vertices.
  std::size_t GetPrimitiveCount() const override;

  // Vertices with both a position and a colour.
  std::size_t VertexCount() const;

  // The data, in object space and scene units. Whoever changes positions or
  // colours raises changeCounter by one.
  std::vector<float> positions;   // 3 per vertex
  std::vector<uint32_t> colours;  // 1 per vertex, PackColour
  uint64_t changeCounter = 0;
  uint8_t triangles = 0;  // every three vertices form a triangle
  uint8_t lines = 0;      // every two vertices form a line; wins over triangles

  // Device side: one position and one colour buffer per chunk.
  std::vector<MaxSDK::Graphics::VertexBufferHandle> positionBuffers;
  std::vector<MaxSDK::Graphics::VertexBufferHandle> colourBuffers;
  std::vector<std::size_t> chunkVertices;
  std::size_t totalVertices = 0;
  uint64_t realizedCounter = UINT64_MAX;
  MaxSDK::Graphics::MaterialRequiredStreams streams;
  MaxSDK::Graphics::VertexColorMaterialHandle material;
  uint8_t materialInitialised = 0;

private:
  void ReleaseBuffers();
};
