// One counted reference to a render item, held by the plant object: the item is
// made on first use and released when the object goes.
#pragma once

#include <utility>

template <class Item>
class RenderItemRef {
public:
  RenderItemRef() = default;
  RenderItemRef(const RenderItemRef&) = delete;
  RenderItemRef& operator=(const RenderItemRef&) = delete;
  ~RenderItemRef() { Reset(); }

  Item* Get() const { return item_; }
  Item* operator->() const { return item_; }
  explicit operator bool() const { return item_ != nullptr; }

  // The item, made now when there is none yet.
  Item* Ensure() {
    if (!item_) {
      Item* made = new Item();
      made->AddRef();
      item_ = made;
    }
    return item_;
  }
  void Reset() {
    if (Item* item = std::exchange(item_, nullptr)) item->Release();
  }

private:
  Item* item_ = nullptr;
};
