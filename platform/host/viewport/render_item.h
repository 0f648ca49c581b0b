// Custom render items: objects draw themselves in the viewports through items
// that the host realizes (device buffers built from their data) and displays
// (drawn through the draw context's device), both on the viewport thread.
#pragma once

#include "platform/host/maths/matrix3.h"

#include <atomic>
#include <cstddef>

namespace MaxSDK::Graphics {

class IVirtualDevice;

// Intrusive reference count of the host's graphics objects: a new object has no
// reference; the last Release deletes it.
class ARefObject {
public:
  ARefObject() = default;
  ARefObject(const ARefObject&) = delete;
  ARefObject& operator=(const ARefObject&) = delete;
  virtual ~ARefObject() = default;

  long AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  long Release() {
    const long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  long RefCount() const { return refs_.load(std::memory_order_relaxed); }

private:
  std::atomic<long> refs_{0};
};

// What an item draws with: the device, and the world transform the host set for
// the node being drawn.
class DrawContext {
public:
  // On the viewport device, with the identity as world transform.
  DrawContext();
  explicit DrawContext(IVirtualDevice& device, const Matrix3& world = Matrix3());
  IVirtualDevice& GetVirtualDevice() { return *device_; }
  const Matrix3& GetWorldMatrix() const { return world_; }
  // Later draws through this context take the new transform.
  void SetWorldMatrix(const Matrix3& world);

private:
  IVirtualDevice* device_;
  Matrix3 world_;
};

class ICustomRenderItem : public ARefObject {
public:
  ~ICustomRenderItem() override = default;
  // Builds the item's device data; called before Display whenever the host draws.
  virtual void Realize(DrawContext& drawContext) = 0;
  virtual void Display(DrawContext& drawContext) = 0;
  virtual std::size_t GetPrimitiveCount() const = 0;
};

}  // namespace MaxSDK::Graphics
