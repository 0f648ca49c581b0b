/*
 * Keeps one counted reference per added item, taken when the item is added and dropped when the
 * container is cleared.
 */
#include "platform/host/viewport/render_item_container.h"

namespace MaxSDK::Graphics {

void IRenderItemContainer::AddRenderItem(ICustomRenderItem* item, RenderItemVisibilityGroup group) {
  if (!item) return;
  entries_.reserve(entries_.size() + 1);  // a throw here leaves the count untouched
  item->AddRef();
  entries_.push_back({item, group});
}

void IRenderItemContainer::ClearAllRenderItems() {
  std::vector<Entry> entries;
  // Swapping first leaves the container empty before any Release, which may delete an item, runs.
  entries.swap(entries_);
  for (Entry& e : entries) e.item->Release();
}

}  // namespace MaxSDK::Graphics
