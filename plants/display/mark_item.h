// The render item of the plant object's logo: its line picture at the object's
// logo size, rebuilt only when the size changes.
#pragma once

#include "platform/host/viewport/graphics_buffers.h"
#include "platform/host/viewport/render_item.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kLogoColour = 0xFFB4FFE0u;

class MarkItem : public MaxSDK::Graphics::ICustomRenderItem {
public:
  MarkItem();
  ~MarkItem() override;

  void Realize(MaxSDK::Graphics::DrawContext& drawContext) override;
  void Display(MaxSDK::Graphics::DrawContext& drawContext) override;
  std::size_t GetPrimitiveCount() const override { return vertexCount / 2; }

  float logoSize = 1.0f;  // set by the object before each draw
  std::vector<float> vertices;    // 3 per vertex; pairs form lines
  std::vector<uint32_t> colours;  // kLogoColour each
  std::size_t vertexCount = 0;    // 0 when the buffers could not be made
  float builtSize = -1.0f;
  MaxSDK::Graphics::VertexBufferHandle positionBuffer;
  MaxSDK::Graphics::VertexBufferHandle colourBuffer;
  MaxSDK::Graphics::MaterialRequiredStreams streams;
  MaxSDK::Graphics::VertexColorMaterialHandle material;
  uint8_t materialInitialised = 0;
};
