// The host's own render item for a mesh: its triangles as they were when the
// item was made, one flat-shaded colour per face.
#include "platform/host/scene/inode.h"
#include "platform/host/scene/mesh.h"
#include "platform/host/viewport/virtual_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace {

using namespace MaxSDK::Graphics;

// The item holds a copy of the mesh as unindexed triangles, three vertices per face, in a position
// stream and a colour stream that later become device buffers.
class MeshRenderItem : public ICustomRenderItem {
public:
  MeshRenderItem(const Mesh& mesh, DWORD wireColour) {
    const Point3 light = Point3(0.35f, 0.5f, 0.8f).Normalize();
    const std::size_t nv = mesh.verts.size();
    for (const Face& f : mesh.faces) {
      // Faces with any vertex index out of range are skipped.
      if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) continue;
      const Point3 p[3] = {mesh.verts[f.v[0]], mesh.verts[f.v[1]], mesh.verts[f.v[2]]};
      const Point3 n = CrossProd(p[1] - p[0], p[2] - p[0]).Normalize();
      // Shade runs from 0.55 for a face edge-on to the light up to 1.0 for one facing it either
      // way, so back faces are lit the same as front faces.
      const float shade = 0.55f + 0.45f * std::fabs(DotProd(n, light));
      auto channel = [&](BYTE c) { return static_cast<uint32_t>(std::min(255.0f, c * shade + 0.5f)); };
      // The channels are scaled, rounded and capped at 255, then packed with alpha in the top
      // byte, blue in bits 16-23, green in bits 8-15 and red in the low byte. For example, a wire
      // red of 200 at shade 1.0 stays 200.
      const uint32_t colour = 0xFF000000u | channel(GetBValue(wireColour)) << 16 |
                              channel(GetGValue(wireColour)) << 8 | channel(GetRValue(wireColour));
      for (const Point3& c : p) {
        positions_.insert(positions_.end(), {c.x, c.y, c.z});
        colours_.push_back(colour);
      }
    }
    streams_.AddStream(MaterialRequiredStreamElement(VertexFieldFloat3, VertexFieldUsagePosition, 0));
    // Stream 0 holds positions and stream 1 holds colours, matching the order Display appends the
    // buffers in.
    streams_.AddStream(MaterialRequiredStreamElement(VertexFieldColor, VertexFieldUsageDiffuse, 1));
  }

  void Realize(DrawContext&) override {
    // The buffers are built once. An item with no faces never builds them, so Display draws
    // nothing.
    if (realized_ || colours_.empty()) return;
    // The flag is set before building, so a failed build is not retried; both buffers are released
    // and Display then returns early.
    realized_ = true;
    // The strides are 12 bytes for three floats and 4 bytes for one packed colour; the vertex
    // count is the colour count.
    if (!positionBuffer_.Initialize(12, colours_.size(), positions_.data()) ||
        !colourBuffer_.Initialize(4, colours_.size(), colours_.data())) {
      positionBuffer_.Release();
      colourBuffer_.Release();
    }
  }

  void Display(DrawContext& dc) override {
    if (!positionBuffer_.IsValid() || !colourBuffer_.IsValid()) return;
    // The material is made on the first display; if that fails, nothing is drawn and the next
    // display tries again.
    if (!material_.IsValid() && !material_.Initialize()) return;
    IVirtualDevice& device = dc.GetVirtualDevice();
    device.SetStreamRequirement(streams_);
    VertexBufferHandleArray buffers;
    buffers.append(positionBuffer_);
    buffers.append(colourBuffer_);
    device.SetVertexStreams(buffers);
    material_.Activate(dc);
    device.Draw(PrimitiveTriangleList, 0, static_cast<int>(GetPrimitiveCount()));
    material_.PassesFinished(dc);
  }

  std::size_t GetPrimitiveCount() const override { return positionBuffer_.GetNumberOfVertices() / 3; }

private:
  std::vector<float> positions_;
  std::vector<uint32_t> colours_;
  bool realized_ = false;
  VertexBufferHandle positionBuffer_, colourBuffer_;
  MaterialRequiredStreams streams_;
  VertexColorMaterialHandle material_;
};

}  // namespace

void* Mesh::GetInterface(Interface_ID id) {
  return id == IMESH_DISPLAY2_INTERFACE_ID ? static_cast<IMeshDisplay2*>(this) : nullptr;
}

bool Mesh::GetRenderItems(const GenerateMeshRenderItemsContext& context, UpdateNodeContext& nodeContext,
                          IRenderItemContainer& target) {
  if (!context.IsGenerated()) return false;
  INode* node = nodeContext.GetRenderNode().GetMaxNode();
  MeshRenderItem* item = nullptr;
  bool added = true;
  try {
    // Without a node the item uses a mid-grey wire colour.
    item = new MeshRenderItem(*this, node ? node->GetWireColor() : 0x00808080u);
    item->AddRef();
    target.AddRenderItem(item, RenderItemVisible_Shaded);
  } catch (const std::exception&) {
    added = false;
  }
  // The count goes from 0 to 1 on AddRef and to 2 when the container adds its own, so this Release
  // leaves the container as the only owner. If AddRenderItem throws, this Release deletes the
  // item.
  if (item) item->Release();  // the container holds its own reference
  return added;
}
