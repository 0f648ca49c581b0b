// The per-node viewport display interface of objects and the minimal display
// context the host hands to it. The simulated host records what objects ask of
// it instead of drawing.
#pragma once

#include "platform/host/core/class_id.h"
#include "platform/host/core/time_value.h"

inline constexpr Interface_ID IOBJECT_DISPLAY2_INTERFACE_ID(0x471404B6u, 0x71EE66A1u);

namespace MaxSDK::Graphics {

class UpdateDisplayContext {
public:
  explicit UpdateDisplayContext(TimeValue t = 0) : time_(t) {}
  TimeValue GetDisplayTime() const { return time_; }

private:
  TimeValue time_;
};

class UpdateNodeContext {};
class IRenderItemContainer {};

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

class IObjectDisplay2 {
public:
  virtual ~IObjectDisplay2() = default;
  virtual bool PrepareDisplay(const UpdateDisplayContext&) { return false; }
  virtual bool UpdatePerNodeItems(const UpdateDisplayContext&, UpdateNodeContext&, IRenderItemContainer&) {
    return false;
  }
};

}  // namespace MaxSDK::Graphics
