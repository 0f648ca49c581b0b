/*
 * Keeps the element vector and the reference slots in step, slot i being element i. Adding grows
 * the vector by an empty slot that ReplaceReference then fills. Removing clears the reference
 * before erasing the slot.
 */
#include "platform/host/render/render_element.h"

#include <algorithm>

namespace simhost {

RenderElementList::~RenderElementList() { DeleteAllRefs(); }

bool RenderElementList::AddRenderElement(IRenderElement* element) {
  if (!element || element->SuperClassID() != RENDER_ELEMENT_CLASS_ID) return false;
  if (std::find(elements_.begin(), elements_.end(), element) != elements_.end()) return false;
  // The empty slot must exist first because SetReference ignores an index past NumRefs. A refused
  // reference pops the slot again, so no null entry remains.
  elements_.push_back(nullptr);
  if (ReplaceReference(static_cast<int>(elements_.size()) - 1, element, FALSE) == REF_SUCCEED) return true;
  elements_.pop_back();
  return false;
}

bool RenderElementList::RemoveRenderElement(IRenderElement* element) {
  const auto it = std::find(elements_.begin(), elements_.end(), element);
  if (!element || it == elements_.end()) return false;
  const auto index = it - elements_.begin();
  // The slot is cleared while it still exists, so SetReference can reach it before the erase
  // shifts later elements down.
  ReplaceReference(static_cast<int>(index), nullptr, TRUE);
  elements_.erase(elements_.begin() + index);
  return true;
}

IRenderElement* RenderElementList::GetRenderElement(int index) {
  return index >= 0 && index < NumRenderElements() ? elements_[static_cast<std::size_t>(index)] : nullptr;
}

RefTargetHandle RenderElementList::GetReference(int i) { return GetRenderElement(i); }

void RenderElementList::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumRefs()) elements_[static_cast<std::size_t>(i)] = static_cast<IRenderElement*>(target);
}

// An element deleted elsewhere leaves its slot empty: GetRenderElement answers null there.
RefResult RenderElementList::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

}  // namespace simhost
