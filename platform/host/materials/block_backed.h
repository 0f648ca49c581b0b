// Host classes whose state lives in parameter blocks (the Physical Material,
// the procedural maps, the test fixtures): references 0 .. n-1 are the blocks,
// made from the descriptors at construction, then the class's own references.
// Texture-map parameters, in block and parameter order, are the sub-texture-
// maps, each slot named by its parameter's label, else its internal name.
// Changes of the blocks reach the object's dependents.
#pragma once

#include "platform/host/materials/texmap.h"
#include "platform/host/params/param_block.h"

#include <utility>
#include <vector>

namespace simhost {

// The first parameter whose internal name is exactly name, over the object's
// blocks in order: its block and definition, or nulls.
inline std::pair<IParamBlock2*, const ParamDef*> FindParamExact(Animatable* obj, const wchar_t* name) {
  if (!obj || !name) return {nullptr, nullptr};
  for (int b = 0; b < obj->NumParamBlocks(); ++b) {
    IParamBlock2* pb = obj->GetParamBlock(b);
    if (!pb) continue;
    for (int j = 0; j < pb->NumParams(); ++j) {
      const ParamDef& d = pb->GetDesc()->GetParamDefByIndex(j);
      if (d.int_name == name) return {pb, &d};
    }
  }
  return {nullptr, nullptr};
}

// A block descriptor of a host class: built by Fill on first use, then kept for
// the process, as class descriptors are.
template <void (*Fill)(ParamBlockDesc2&)>
ParamBlockDesc2* HostBlockDesc(BlockID id, const wchar_t* name) {
  static ParamBlockDesc2 desc = [&] {
    ParamBlockDesc2 d(id, name, 0, nullptr, 0, id);
    Fill(d);
    return d;
  }();
  return &desc;
}

template <class Base>
class BlockBacked : public Base {
public:
  explicit BlockBacked(const std::vector<ParamBlockDesc2*>& descs) {
    blocks_.assign(descs.size(), nullptr);
    for (std::size_t i = 0; i < descs.size(); ++i)
      this->ReplaceReference(static_cast<int>(i), CreateParameterBlock2(descs[i], this));
  }
  // Final classes release their own references (and with them the blocks) first.
  ~BlockBacked() override {
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      if (blocks_[i]) this->ReplaceReference(static_cast<int>(i), nullptr);
  }

  int NumRefs() override { return BlockCount() + NumExtraRefs(); }
  RefTargetHandle GetReference(int i) override {
    if (i >= 0 && i < BlockCount()) return blocks_[static_cast<std::size_t>(i)];
    return GetExtraRef(i - BlockCount());
  }
  void SetReference(int i, RefTargetHandle r) override {
    if (i >= 0 && i < BlockCount()) blocks_[static_cast<std::size_t>(i)] = static_cast<IParamBlock2*>(r);
    else if (i >= BlockCount()) SetExtraRef(i - BlockCount(), r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

  int NumParamBlocks() override { return BlockCount(); }
  IParamBlock2* GetParamBlock(int i) override {
    return i >= 0 && i < BlockCount() ? blocks_[static_cast<std::size_t>(i)] : nullptr;
  }
  IParamBlock2* GetParamBlockByID(short id) override {
    for (IParamBlock2* pb : blocks_)
      if (pb && pb->ID() == id) return pb;
    return nullptr;
  }

  int NumSubTexmaps() override { return static_cast<int>(MapSlots().size()); }
  Texmap* GetSubTexmap(int i) override {
    const auto slots = MapSlots();
    if (i < 0 || i >= static_cast<int>(slots.size())) return nullptr;
    return slots[static_cast<std::size_t>(i)].first->GetTexmap(slots[static_cast<std::size_t>(i)].second);
  }
  void SetSubTexmap(int i, Texmap* m) override {
    const auto slots = MapSlots();
    if (i >= 0 && i < static_cast<int>(slots.size()))
      slots[static_cast<std::size_t>(i)].first->SetValue(slots[static_cast<std::size_t>(i)].second, 0, m);
  }
  MSTR GetSubTexmapSlotName(int i, bool) override {
    const auto slots = MapSlots();
    if (i < 0 || i >= static_cast<int>(slots.size())) return MSTR();
    const auto& [pb, id] = slots[static_cast<std::size_t>(i)];
    const ParamDef& d = pb->GetParamDef(id);
    return d.ui.label.empty() ? d.int_name : d.ui.label;
  }

  // The blocks' validity at t and that of the sub-maps.
  Interval Validity(TimeValue t) override {
    Interval valid = Base::Validity(t);
    for (IParamBlock2* pb : blocks_)
      if (pb) pb->GetValidity(t, valid);
    return valid;
  }

  // The first parameter with this internal name (exactly), over the blocks in order.
  std::pair<IParamBlock2*, ParamID> Find(const wchar_t* name) {
    const auto [pb, def] = FindParamExact(this, name);
    return {pb, def ? def->ID : ParamID(0)};
  }

protected:
  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  virtual int NumExtraRefs() { return 0; }
  virtual RefTargetHandle GetExtraRef(int) { return nullptr; }
  virtual void SetExtraRef(int, RefTargetHandle) {}

private:
  std::vector<std::pair<IParamBlock2*, ParamID>> MapSlots() {
    std::vector<std::pair<IParamBlock2*, ParamID>> slots;
    for (IParamBlock2* pb : blocks_) {
      if (!pb) continue;
      for (int j = 0; j < pb->NumParams(); ++j) {
        const ParamDef& d = pb->GetDesc()->GetParamDefByIndex(j);
        if (d.type == TYPE_TEXMAP) slots.emplace_back(pb, d.ID);
      }
    }
    return slots;
  }

  std::vector<IParamBlock2*> blocks_;
};

}  // namespace simhost
