/*
 * Runs the simulated viewport device and the buffers and materials that feed it. Vertex buffers
 * and vertex-colour materials count every creation in one shared state, and the test controls can
 * make creations fail from a chosen count onward. The device only stores what it is given:
 * streams, layout, world matrix and material pass. Draw copies all of them into a record, so
 * callers must bind streams, layout, material and world before each Draw. ResetViewportDevice
 * zeroes the counters and failure settings and clears the records, but leaves the last bound
 * streams, layout and world on the device.
 */
#include "platform/host/viewport/graphics_buffers.h"
#include "platform/host/viewport/render_item.h"
#include "platform/host/viewport/viewport_test_control.h"
#include "platform/host/viewport/virtual_device.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Counts and failure settings since the last ResetViewportDevice; failing attempts are counted
// too.
struct DeviceState {
  int buffersMade = 0;
  int materialsMade = 0;
  int buffersFailFrom = 0;   // absolute count at which buffers start failing; 0: never
  int materialFailures = 0;  // materials still to fail
};

// Function-local static, built on first use and shared by every caller in the process.
DeviceState& State() {
  static DeviceState state;
  return state;
}

}  // namespace

namespace MaxSDK::Graphics {

// The single device that every DrawContext built without an explicit device, and every test
// control, reads and writes.
IVirtualDevice& ViewportDevice() {
  static IVirtualDevice device;
  return device;
}

DrawContext::DrawContext() : DrawContext(ViewportDevice()) {}

// Pushes the world matrix to the device at once, so draws issued through this context record it
// without a separate call.
DrawContext::DrawContext(IVirtualDevice& device, const Matrix3& world) : device_(&device), world_(world) {
  device_->SetWorldMatrix(world_);
}

void DrawContext::SetWorldMatrix(const Matrix3& world) {
  world_ = world;
  device_->SetWorldMatrix(world_);
}

bool VertexBufferHandle::Initialize(std::size_t vertexStride, std::size_t numVertices, void* initialData,
                                    BufferUsageType) {
  // Releasing first means any failure below leaves an empty handle rather than the previous
  // buffer.
  Release();
  DeviceState& s = State();
  // The count rises before the failure check, so failed attempts also move the threshold. Example:
  // after 5 buffers, FailVertexBuffersFrom(2) sets the threshold to 7; the 6th succeeds, and the
  // 7th and every later one fail.
  const int n = ++s.buffersMade;
  if (s.buffersFailFrom > 0 && n >= s.buffersFailFrom) return false;
  // A zero stride is refused, and so is a size whose stride × count would overflow size_t.
  if (vertexStride == 0 || (numVertices > 0 && vertexStride > SIZE_MAX / numVertices)) return false;
  try {
    auto data = std::make_shared<std::vector<std::byte>>(vertexStride * numVertices);
    // With no initial data the buffer stays zero-filled; otherwise exactly stride × count bytes
    // are read from initialData.
    if (initialData && !data->empty()) std::memcpy(data->data(), initialData, data->size());
    data_ = std::move(data);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Stride and count are set only after the allocation succeeds.
  stride_ = vertexStride;
  count_ = numVertices;
  return true;
}

void VertexBufferHandle::Release() {
  data_.reset();
  stride_ = 0;
  count_ = 0;
}

bool VertexColorMaterialHandle::Initialize() {
  DeviceState& s = State();
  ++s.materialsMade;
  // Each failing call uses up one of the requested failures, so FailMaterialInits(2) fails the
  // next two calls only.
  if (s.materialFailures > 0) {
    --s.materialFailures;
    valid_ = false;
    return false;
  }
  valid_ = true;
  return true;
}

// An invalid material reports zero passes, so a caller that loops over passes issues no draws.
uint32_t VertexColorMaterialHandle::GetPassCount(DrawContext&) const { return valid_ ? 1u : 0u; }

void VertexColorMaterialHandle::Activate(DrawContext& drawContext) {
  drawContext.GetVirtualDevice().SetMaterialPass(valid_, 0);
}

void VertexColorMaterialHandle::ActivatePass(DrawContext& drawContext, uint32_t pass) {
  drawContext.GetVirtualDevice().SetMaterialPass(valid_, pass);
}

void VertexColorMaterialHandle::PassesFinished(DrawContext& drawContext) {
  // Clears the active flag so that later draws record no material.
  drawContext.GetVirtualDevice().SetMaterialPass(false, 0);
}

void IVirtualDevice::SetVertexStreams(const VertexBufferHandleArray& buffers) {
  streams_.clear();
  for (std::size_t i = 0; i < buffers.length(); ++i) streams_.push_back(buffers[i]);
}

void IVirtualDevice::Draw(PrimitiveType type, int startIndex, int primitiveCount) {
  RecordedDraw d;
  d.type = type;
  d.startIndex = startIndex;
  d.primitiveCount = primitiveCount;
  // Snapshots the bound state, so later rebinding does not change draws already recorded.
  d.streams = streams_;
  d.layout = layout_;
  d.world = world_;
  d.materialActive = materialActive_;
  d.pass = pass_;
  draws_.push_back(std::move(d));
}

}  // namespace MaxSDK::Graphics

namespace simhost::testcontrol {

void FailVertexBuffersFrom(int n) {
  DeviceState& s = State();
  // The threshold is relative to the buffers made so far; zero or a negative n turns failures off.
  s.buffersFailFrom = n > 0 ? s.buffersMade + n : 0;
}

// A negative count is treated as zero.
void FailMaterialInits(int count) { State().materialFailures = count > 0 ? count : 0; }
int VertexBuffersMade() { return State().buffersMade; }
int MaterialsMade() { return State().materialsMade; }

const std::vector<MaxSDK::Graphics::RecordedDraw>& RecordedDraws() {
  return MaxSDK::Graphics::ViewportDevice().Draws();
}

void ResetViewportDevice() {
  State() = DeviceState{};
  MaxSDK::Graphics::ViewportDevice().ClearDraws();
}

}  // namespace simhost::testcontrol
