/*
 * Walks the host's render-element list in order and keeps each enabled element of a known kind
 * whose parameter block holds a bitmap with an image, pairing the kind with that image.
 */
#include "renderer/elements/element_outputs.h"

#include "platform/host/render/bitmap.h"
#include "platform/host/render/render_element.h"
#include "renderer/elements/element_desc.h"

namespace owelem {

std::vector<ElementOutput> CollectElementOutputs(IRenderElementMgr* manager) {
  std::vector<ElementOutput> out;
  if (!manager || !manager->GetElementsActive()) return out;
  const int count = manager->NumRenderElements();
  for (int i = 0; i < count; ++i) {
    IRenderElement* element = manager->GetRenderElement(i);
    if (!element || !element->IsEnabled()) continue;
    const int kind = ElementKindOf(element->ClassID());
    // ElementKindOf gives a negative kind for any class ID it does not map.
    if (kind < 0) continue;
    PBBitmap* output = nullptr;
    element->GetPBBitmap(output);
    if (output && output->bm) out.push_back({kind, output->bm});
  }
  return out;
}

}  // namespace owelem
