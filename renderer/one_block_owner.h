// The renderer's host classes whose settings are one parameter block: the block is
// reference 0 and sub-animatable 0 ("Parameters"); a clone takes a copy of it.
#pragma once

#include "platform/host/params/param_block.h"

template <class Base>
class OneBlockOwner : public Base {
public:
  IParamBlock2* pblock = nullptr;

  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  MSTR SubAnimName(int i, bool = true) override { return i == 0 ? MSTR(L"Parameters") : MSTR(); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle target) override {
    if (i != 0) return;
    pblock = static_cast<IParamBlock2*>(target);
    // A cloned block has no owner until its object takes it.
    if (pblock && !pblock->GetOwner()) pblock->SetOwner(this);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

protected:
  // Completes a clone made without a block: reference 0 := the remapped copy of this
  // block, then the host's share. The copy keeps what was cloned when that throws.
  RefTargetHandle FinishClone(OneBlockOwner* copy, RemapDir& remap) {
    if (!copy) return nullptr;
    try {
      copy->ReplaceReference(0, remap.CloneRef(pblock));
      this->BaseClone(this, copy, remap);
    } catch (...) {
    }
    return copy;
  }
};
