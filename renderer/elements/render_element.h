// The element class all twelve render-element kinds share. It only stores its
// settings, in its one parameter block; the renderer collects the enabled elements
// with an output bitmap at each render and the finish writes them by kind.
#pragma once

#include "platform/host/render/render_element.h"
#include "renderer/one_block_owner.h"

namespace owelem {

class OWElement : public OneBlockOwner<IRenderElement> {
public:
  // Not loading: with its automatic block, named after its class. Loading: no block
  // yet; the host restores it from the scene file.
  OWElement(int kind, bool loading);
  ~OWElement() override;

  int Kind() const { return kind_; }
  void GetClassName(MSTR& s, bool localized = true) const override;
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
  Class_ID ClassID() override;
  void* GetInterface(ULONG id) override { return IRenderElement::GetInterface(id); }
  // The same kind with a copy of the block.
  RefTargetHandle Clone(RemapDir& remap) override;

  // Each reads or writes its parameter at time 0.
  void SetEnabled(BOOL enabled) override;
  BOOL IsEnabled() override;                // false without a block
  void SetFilterEnabled(BOOL filterEnabled) override;
  BOOL IsFilterEnabled() override;          // true without a block
  void SetElementName(const MCHAR* newName) override;
  const MCHAR* ElementName() override;      // the class name while the name is none or empty
  void SetPBBitmap(PBBitmap*& bitmap) override;
  void GetPBBitmap(PBBitmap*& bitmap) override;  // null without a block

private:
  int kind_;
};

}  // namespace owelem
