/*
 * Turns the logo into a line list on the viewport's virtual device. Realize copies BuildLogo's
 * points into a float position buffer and a same-length colour buffer; Display binds both with a
 * vertex-colour material and draws vertexCount / 2 lines in each material pass. The object sets
 * logoSize before drawing, and Realize rebuilds only when that size differs from builtSize or
 * nothing was built. vertexCount stays 0 whenever building or uploading fails, which turns Display
 * into a no-op.
 */
#include "plants/display/mark_item.h"

#include "plants/display/logo.h"
#include "plants/display/point_item.h"
#include "platform/host/viewport/virtual_device.h"

#include <cmath>
#include <exception>

// The stream layout the vertex-colour material needs, filled once and set on the device in every
// Display.
MarkItem::MarkItem() { SetupColourStreams(streams); }

MarkItem::~MarkItem() {
  positionBuffer.Release();
  colourBuffer.Release();
  material.Release();
}

void MarkItem::Realize(MaxSDK::Graphics::DrawContext&) {
  // Rebuild only when no buffers exist or the size changed by 1e-6 or more.
  if (vertexCount > 0 && std::fabs(logoSize - builtSize) < 1e-6f) return;
  builtSize = logoSize;
  positionBuffer.Release();
  colourBuffer.Release();
  vertexCount = 0;
  try {
    const std::vector<Point3> lines = BuildLogo(logoSize);
    vertices.clear();
    vertices.reserve(3 * lines.size());
    for (const Point3& p : lines) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    colours.assign(lines.size(), kLogoColour);
  } catch (const std::exception&) {
    vertices.clear();
    colours.clear();
    return;
  }
  // colours holds one entry per vertex, so its size counts the vertices of both buffers.
  if (colours.empty()) return;
  if (positionBuffer.Initialize(3 * sizeof(float), colours.size(), vertices.data()) &&
      colourBuffer.Initialize(sizeof(uint32_t), colours.size(), colours.data()))
    vertexCount = colours.size();
}

void MarkItem::Display(MaxSDK::Graphics::DrawContext& drawContext) {
  using namespace MaxSDK::Graphics;
  if (vertexCount == 0 || !positionBuffer.IsValid() || !colourBuffer.IsValid()) return;
  // The material is made on the first draw; if that fails, the next frame tries again.
  if (!materialInitialised) {
    if (!material.Initialize()) return;
    materialInitialised = 1;
  }
  try {
    IVirtualDevice& device = drawContext.GetVirtualDevice();
    device.SetStreamRequirement(streams);
    device.SetIndexBuffer(IndexBufferHandle());
    VertexBufferHandleArray buffers;
    buffers.append(positionBuffer);
    buffers.append(colourBuffer);
    device.SetVertexStreams(buffers);
    material.Activate(drawContext);
    const uint32_t passes = material.GetPassCount(drawContext);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      material.ActivatePass(drawContext, pass);
      // Each pair of vertices is one line, so 2n vertices draw n lines.
      device.Draw(PrimitiveLineList, 0, static_cast<int>(vertexCount / 2));
    }
    material.PassesFinished(drawContext);
  } catch (const std::exception&) {
    // The device could not record the draw: this frame lacks the logo.
  }
}
