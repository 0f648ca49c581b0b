// Materials and maps whose state lives in parameter blocks (the Physical
// Material, the procedural maps, the test fixtures), held as BlockHolder holds
// them. Texture-map parameters, in block and parameter order, are the sub-
// texture-maps, each slot named by its parameter's label, else its internal name.
#pragma once

#include "platform/host/materials/texmap.h"
#include "platform/host/params/block_holder.h"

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
class BlockBacked : public BlockHolder<Base> {
public:
  explicit BlockBacked(const std::vector<ParamBlockDesc2*>& descs) : BlockHolder<Base>(descs) {}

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
    for (IParamBlock2* pb : this->Blocks())
      if (pb) pb->GetValidity(t, valid);
    return valid;
  }

  // The first parameter with this internal name (exactly), over the blocks in order.
  std::pair<IParamBlock2*, ParamID> Find(const wchar_t* name) {
    const auto [pb, def] = FindParamExact(this, name);
    return {pb, def ? def->ID : ParamID(0)};
  }

private:
  std::vector<std::pair<IParamBlock2*, ParamID>> MapSlots() {
    std::vector<std::pair<IParamBlock2*, ParamID>> slots;
    for (IParamBlock2* pb : this->Blocks()) {
      if (!pb) continue;
      for (int j = 0; j < pb->NumParams(); ++j) {
        const ParamDef& d = pb->GetDesc()->GetParamDefByIndex(j);
        if (d.type == TYPE_TEXMAP) slots.emplace_back(pb, d.ID);
      }
    }
    return slots;
  }
};

}  // namespace simhost
