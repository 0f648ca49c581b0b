// The per-node viewport display interface of objects, the display context the
// host hands to it, and the display interface of meshes.
#pragma once

#include "platform/host/core/class_id.h"
#include "platform/host/core/time_value.h"
#include "platform/host/viewport/render_item_container.h"

inline constexpr Interface_ID IOBJECT_DISPLAY2_INTERFACE_ID(0x471404B6u, 0x71EE66A1u);
inline constexpr Interface_ID IMESH_DISPLAY2_INTERFACE_ID(0x32E05C1Au, 0x5B4C30D2u);

namespace MaxSDK::Graphics {

class UpdateDisplayContext {
public:
  explicit UpdateDisplayContext(TimeValue t = 0) : time_(t) {}
  TimeValue GetDisplayTime() const { return time_; }

private:
  TimeValue time_;
};

// What a mesh needs to build its render items; the default one follows the
// display context.
class GenerateMeshRenderItemsContext {
public:
  void GenerateDefaultContext(const UpdateDisplayContext& displayContext);
  bool IsGenerated() const { return generated_; }
  TimeValue Time() const { return time_; }

private:
  bool generated_ = false;
  TimeValue time_ = 0;
};

// A mesh's own viewport data and render items.
class IMeshDisplay2 {
public:
  virtual ~IMeshDisplay2() = default;
  // Adds the mesh's items for the node to the container.
  virtual bool GetRenderItems(const GenerateMeshRenderItemsContext& context, UpdateNodeContext& nodeContext,
                              IRenderItemContainer& target) = 0;
};

class IObjectDisplay2 {
public:
  virtual ~IObjectDisplay2() = default;
  virtual bool PrepareDisplay(const UpdateDisplayContext&) { return false; }
  virtual bool UpdatePerNodeItems(const UpdateDisplayContext&, UpdateNodeContext&, IRenderItemContainer&) {
    return false;
  }
};

}  // namespace MaxSDK::Graphics
