// What the host hands an object's per-node item request: the node being drawn,
// and the container the object adds its render items to, each with the
// visibility group that decides in which viewport modes it shows.
#pragma once

#include "platform/host/viewport/render_item.h"

#include <cstddef>
#include <vector>

class INode;

namespace MaxSDK::Graphics {

enum RenderItemVisibilityGroup {
  RenderItemVisible_Unknown = 0,
  RenderItemVisible_Shaded = 1,
  RenderItemVisible_Wireframe = 2,
  RenderItemVisible_Gizmo = 3,
};

class RenderNodeHandle {
public:
  explicit RenderNodeHandle(INode* node = nullptr) : node_(node) {}
  INode* GetMaxNode() const { return node_; }

private:
  INode* node_;
};

class UpdateNodeContext {
public:
  UpdateNodeContext() = default;
  explicit UpdateNodeContext(INode* node) : node_(node) {}
  RenderNodeHandle& GetRenderNode() { return node_; }

private:
  RenderNodeHandle node_;
};

// Holds a reference to every item added until it is cleared or destroyed.
class IRenderItemContainer {
public:
  IRenderItemContainer() = default;
  IRenderItemContainer(const IRenderItemContainer&) = delete;
  IRenderItemContainer& operator=(const IRenderItemContainer&) = delete;
  ~IRenderItemContainer() { ClearAllRenderItems(); }

  void AddRenderItem(ICustomRenderItem* item, RenderItemVisibilityGroup group);
  std::size_t GetNumberOfRenderItems() const { return entries_.size(); }
  ICustomRenderItem* GetRenderItem(std::size_t i) const { return entries_[i].item; }
  RenderItemVisibilityGroup GetVisibilityGroup(std::size_t i) const { return entries_[i].group; }
  void ClearAllRenderItems();

private:
  struct Entry {
    ICustomRenderItem* item;
    RenderItemVisibilityGroup group;
  };
  std::vector<Entry> entries_;
};

}  // namespace MaxSDK::Graphics
