/*
 * Implements the one render-element class that every element kind shares. The kind index picks the
 * class name and the class ID. Every setting lives in the single parameter block the base owns,
 * and each accessor reads or writes it at time 0. When there is no block, each accessor falls back
 * to a fixed answer instead.
 */
#include "renderer/elements/render_element.h"

#include "platform/host/params/param_block.h"
#include "platform/host/render/bitmap.h"
#include "renderer/elements/element_desc.h"

#include <new>

namespace owelem {

OWElement::OWElement(int kind, bool loading) : kind_(kind) {
  // Loading skips the block because the host restores it. A kind outside 0 to 11 also gets no
  // block, so every accessor then gives its no-block answer.
  if (loading || kind < 0 || kind >= kElementKinds) return;
  ElementDescs[kind].MakeAutoParamBlocks(this);
  SetElementName(ElementClassName(kind));
}

OWElement::~OWElement() { DeleteAllRefs(); }

void OWElement::GetClassName(MSTR& s, bool) const {
  const MCHAR* className = ElementClassName(kind_);
  s = className ? className : L"";
}

Class_ID OWElement::ClassID() { return ElementClassID(kind_); }

// The copy is built as loading, so its constructor makes no block and sets no name of its own;
// FinishClone receives the new element together with the remap.
RefTargetHandle OWElement::Clone(RemapDir& remap) { return FinishClone(new (std::nothrow) OWElement(kind_, true), remap); }

void OWElement::SetEnabled(BOOL enabled) {
  if (pblock) pblock->SetValue(elem_enabled, 0, enabled ? 1 : 0);
}

BOOL OWElement::IsEnabled() { return pblock && pblock->GetInt(elem_enabled, 0) ? TRUE : FALSE; }

void OWElement::SetFilterEnabled(BOOL filterEnabled) {
  if (pblock) pblock->SetValue(elem_filterOn, 0, filterEnabled ? 1 : 0);
}

BOOL OWElement::IsFilterEnabled() { return !pblock || pblock->GetInt(elem_filterOn, 0) ? TRUE : FALSE; }

void OWElement::SetElementName(const MCHAR* newName) {
  if (pblock) pblock->SetValue(elem_elementName, 0, newName);
}

const MCHAR* OWElement::ElementName() {
  const MCHAR* given = pblock ? pblock->GetStr(elem_elementName, 0) : nullptr;
  // A stored empty string counts as no name, so an element renamed to an empty string reports its
  // class name.
  return given && given[0] != L'\0' ? given : ElementClassName(kind_);
}

void OWElement::SetPBBitmap(PBBitmap*& bitmap) {
  if (pblock) pblock->SetValue(elem_bitmap, 0, bitmap);
}

void OWElement::GetPBBitmap(PBBitmap*& bitmap) { bitmap = pblock ? pblock->GetBitmap(elem_bitmap, 0) : nullptr; }

}  // namespace owelem
