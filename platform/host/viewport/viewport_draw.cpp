// The simulated host's viewport pass: every visible node hands its render
// items to the device, and the device's recorded draws become a picture.
#include "platform/host/core/interface.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/object_display.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace MaxSDK::Graphics;

// An object that exposes the display interface supplies its own per-node items; otherwise it is
// converted to a triangle mesh and the mesh's render items are used. Objects with neither produce
// nothing.
void CollectItems(INode* node, TimeValue t, IRenderItemContainer& items) {
  ObjectState os = node->EvalWorldState(t);
  Object* obj = os.obj;
  if (!obj) return;
  UpdateDisplayContext displayContext(t);
  UpdateNodeContext nodeContext(node);
  if (auto* display = static_cast<IObjectDisplay2*>(obj->GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID))) {
    display->PrepareDisplay(displayContext);
    display->UpdatePerNodeItems(displayContext, nodeContext, items);
    return;
  }
  if (!obj->CanConvertToType(triObjectClassID)) return;
  auto* tri = static_cast<TriObject*>(obj->ConvertToType(t, triObjectClassID));
  if (!tri) return;
  GenerateMeshRenderItemsContext meshContext;
  meshContext.GenerateDefaultContext(displayContext);
  tri->GetMesh().GetRenderItems(meshContext, nodeContext, items);
  // Conversion may return the object itself; only a separate converted copy is deleted here.
  if (tri != obj) tri->DeleteThis();
}

void DrawNode(INode* node, TimeValue t) {
  // The root and hidden nodes draw nothing themselves, but the recursion below still visits their
  // children, so a hidden parent does not hide its children.
  if (!node->IsRootNode() && !node->IsNodeHidden()) {
    IRenderItemContainer items;
    CollectItems(node, t, items);
    // One context per node carries the node's object transform, so every draw made by that node's
    // items records it.
    DrawContext dc(ViewportDevice(), node->GetObjectTM(t));
    for (std::size_t i = 0; i < items.GetNumberOfRenderItems(); ++i) {
      ICustomRenderItem* item = items.GetRenderItem(i);
      item->Realize(dc);
      item->Display(dc);
    }
  }
  for (int i = 0; i < node->NumberOfChildren(); ++i) DrawNode(node->GetChildNode(i), t);
}

// Depth is view distance; smaller is nearer. The buffer starts at infinity, so the first positive
// depth at any pixel always wins.
struct Raster {
  int w, h;
  std::vector<uint8_t>& rgba;
  std::vector<float> depth;

  void Plot(int x, int y, float z, uint32_t c) {
    // Off-window pixels are dropped, and so are non-positive depths; NaN fails the comparison and
    // is dropped as well.
    if (x < 0 || y < 0 || x >= w || y >= h || !(z > 0.0f)) return;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    // On equal depth the pixel drawn first is kept.
    if (z >= depth[i]) return;
    depth[i] = z;
    // The colour's low byte goes to the first channel and the next two bytes follow; the colour's
    // top byte is ignored and alpha is written as 255.
    rgba[4 * i] = static_cast<uint8_t>(c & 0xFF);
    rgba[4 * i + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
    rgba[4 * i + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    rgba[4 * i + 3] = 255;
  }
};

struct Vertex {
  float x, y, z;
  uint32_t colour;
};

// Blends the three low bytes of the colours by the weights, rounding to nearest and clamping to
// 0..255. Example: weights 0.5, 0.5, 0 on channels 255 and 0 give 127.5 + 0.5, which becomes 128.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t c, float wa, float wb, float wc) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    const float v = wa * static_cast<float>((a >> s) & 0xFF) + wb * static_cast<float>((b >> s) & 0xFF) +
                    wc * static_cast<float>((c >> s) & 0xFF);
    out |= static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << s;
  }
  return out;
}

// The pixel column or row of a window coordinate; far outside the window
// coordinates clamp to just outside it.
int Pixel(float v) { return static_cast<int>(std::floor(std::clamp(v, -1.0f, 1e8f))); }

// Lines and points draw slightly in front of the surfaces they lie on.
constexpr float kWireBias = 0.999f;

void DrawLine(Raster& r, const Vertex& a, const Vertex& b) {
  // The step count is the longer window-axis span. A line from (0,0) to (3.2,1) gives 4 steps and
  // 5 plotted samples at s = 0, 0.25, …, 1.
  const float steps = std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
  // Also rejects NaN spans, so huge or non-finite lines are skipped.
  if (!(steps < 1e5f)) return;
  const int n = std::max(1, static_cast<int>(steps));
  for (int i = 0; i <= n; ++i) {
    const float s = static_cast<float>(i) / static_cast<float>(n);
    r.Plot(Pixel(a.x + (b.x - a.x) * s), Pixel(a.y + (b.y - a.y) * s), (a.z + (b.z - a.z) * s) * kWireBias,
           s < 0.5f ? a.colour : b.colour);
  }
}

void DrawTriangle(Raster& r, const Vertex& a, const Vertex& b, const Vertex& c) {
  // Twice the signed area. Near-zero triangles are skipped, and either winding draws because the
  // weights are divided by the signed area.
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) > 1e-12f)) return;
  // The bounding box is clamped to the window, so only pixels on screen are tested.
  const int x0 = std::max(0, Pixel(std::min({a.x, b.x, c.x})));
  const int x1 = std::min(r.w - 1, Pixel(std::max({a.x, b.x, c.x})));
  const int y0 = std::max(0, Pixel(std::min({a.y, b.y, c.y})));
  const int y1 = std::min(r.h - 1, Pixel(std::max({a.y, b.y, c.y})));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      const float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
      const float wc = 1.0f - wa - wb;
      // Pixel centres with a weight of exactly zero, on an edge, still count as inside.
      if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
      r.Plot(x, y, wa * a.z + wb * b.z + wc * c.z, Mix(a.colour, b.colour, c.colour, wa, wb, wc));
    }
}

// Finds the position stream (stride 12, three floats) and the diffuse stream (stride 4, one packed
// colour) named by the layout. A later layout element of the same usage replaces an earlier one.
void RasteriseDraw(Raster& r, const RecordedDraw& d, const ViewCamera& camera) {
  const VertexBufferHandle* pos = nullptr;
  const VertexBufferHandle* col = nullptr;
  for (std::size_t e = 0; e < d.layout.GetNumberOfStreams(); ++e) {
    const MaterialRequiredStreamElement& el = d.layout.GetStreamElement(e);
    const auto s = static_cast<std::size_t>(el.GetStreamIndex());
    if (s >= d.streams.size() || !d.streams[s].IsValid()) continue;
    if (el.GetUsage() == VertexFieldUsagePosition && d.streams[s].GetVertexStride() == 12) pos = &d.streams[s];
    if (el.GetUsage() == VertexFieldUsageDiffuse && d.streams[s].GetVertexStride() == 4) col = &d.streams[s];
  }
  if (!pos || !d.materialActive) return;
  // The vertex range is limited by the shorter of the position and colour streams.
  const std::size_t available =
      std::min(pos->GetNumberOfVertices(), col ? col->GetNumberOfVertices() : pos->GetNumberOfVertices());
  const std::size_t per = d.type == PrimitiveTriangleList ? 3 : (d.type == PrimitiveLineList ? 2 : 1);
  const auto start = static_cast<std::size_t>(std::max(d.startIndex, 0));
  const std::size_t wanted = static_cast<std::size_t>(std::max(d.primitiveCount, 0)) * per;
  if (start >= available) return;
  // Rounds down to whole primitives. Example: a triangle list with start 2, 5 vertices available
  // and 2 triangles wanted (6 vertices) keeps min(6, 3) = 3 vertices, which gives end 5 and one
  // triangle.
  const std::size_t end = start + std::min(wanted, available - start) / per * per;
  const auto* p = reinterpret_cast<const float*>(pos->Data());
  const auto* c = col ? reinterpret_cast<const uint32_t*>(col->Data()) : nullptr;
  Vertex v[3];
  for (std::size_t i = start; i < end; i += per) {
    bool front = true;
    for (std::size_t k = 0; k < per; ++k) {
      const std::size_t j = i + k;
      const Point3 world = Point3(p[3 * j], p[3 * j + 1], p[3 * j + 2]) * d.world;
      // The projection is written first in the expression, so every vertex is projected even after
      // an earlier one has failed.
      front = ProjectToWindow(camera, world, v[k].x, v[k].y, v[k].z) && front;
      // Without a colour stream, vertices are opaque white.
      v[k].colour = c ? c[j] : 0xFFFFFFFFu;
    }
    if (!front) continue;  // no clipping: primitives reaching behind the eye are left out
    if (per == 1) r.Plot(Pixel(v[0].x), Pixel(v[0].y), v[0].z * kWireBias, v[0].colour);
    else if (per == 2) DrawLine(r, v[0], v[1]);
    else DrawTriangle(r, v[0], v[1], v[2]);
  }
}

}  // namespace

namespace simhost::testcontrol {

// Clears earlier draws first, so the records hold only this pass; with no core interface the pass
// leaves them empty.
void DrawActiveViewport(TimeValue t) {
  ViewportDevice().ClearDraws();
  Interface* ip = GetCOREInterface();
  if (ip) DrawNode(ip->GetRootNode(), t);
}

void RasteriseDraws(const ViewCamera& camera, std::vector<uint8_t>& rgba) {
  // A width or height below 1 is drawn as 1.
  const int w = std::max(camera.width, 1), h = std::max(camera.height, 1);
  rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  // The viewport's background: a soft vertical gradient.
  for (int y = 0; y < h; ++y) {
    // Grey rises from 72 at the top row toward 112; with h = 480 the last row gets 72 + 40 ×
    // 479/480 ≈ 111.9, stored as 111. Blue is always 10 higher.
    const float s = static_cast<float>(y) / static_cast<float>(h);
    const auto g = static_cast<uint8_t>(72.0f + 40.0f * s);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      uint8_t* px = &rgba[4 * i];
      px[0] = g;
      px[1] = g;
      px[2] = static_cast<uint8_t>(g + 10);
      px[3] = 255;
    }
  }
  Raster r{w, h, rgba, std::vector<float>(rgba.size() / 4, std::numeric_limits<float>::infinity())};
  // Draws are rasterised in recorded order; the depth test decides overlaps, and an equal depth
  // keeps the earlier draw.
  for (const RecordedDraw& d : ViewportDevice().Draws()) RasteriseDraw(r, d, camera);
}

}  // namespace simhost::testcontrol
