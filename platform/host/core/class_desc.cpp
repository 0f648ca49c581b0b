/*
 * Implements ClassDesc2's bookkeeping of parameter-block descriptors and of the automatic dialogs
 * that are open while an object is edited. Descriptors keep their order of addition with no
 * duplicates. MakeAutoParamBlocks builds the blocks flagged for automatic construction, and
 * BeginEditParams opens one map per rollout for each automatic-UI block the owner already holds,
 * keeping the maps until EndEditParams destroys them all.
 */
#include "platform/host/core/class_desc.h"

#include "platform/host/params/param_block.h"
#include "platform/host/params/param_map.h"

#include <algorithm>

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
  // Any index out of range, negative ones included, gives null.
  return (i >= 0 && i < NumParamBlockDescs()) ? pbDescs_[static_cast<std::size_t>(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(short id) const {
  // When two descriptors share an id, the first one added wins.
  for (ParamBlockDesc2* d : pbDescs_)
    if (d->ID == id) return d;
  return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* desc) {
  if (desc && std::find(pbDescs_.begin(), pbDescs_.end(), desc) == pbDescs_.end()) pbDescs_.push_back(desc);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  if (!owner) return;
  for (ParamBlockDesc2* d : pbDescs_) {
    if (!(d->flags & P_AUTO_CONSTRUCT)) continue;
    // Each block goes into the reference slot its descriptor names, replacing whatever was there.
    owner->ReplaceReference(d->ref_no, CreateParameterBlock2(d, owner));
  }
}

void ClassDesc2::BeginEditParams(IObjParam*, ReferenceMaker* owner, ULONG, Animatable*) {
  if (!owner) return;
  for (ParamBlockDesc2* d : pbDescs_) {
    if (!(d->flags & P_AUTO_UI)) continue;
    // A descriptor whose slot holds no parameter block is skipped.
    auto* pb = dynamic_cast<IParamBlock2*>(owner->GetReference(d->ref_no));
    if (!pb) continue;
    for (const RolloutDef& r : d->Rollouts()) openMaps_.push_back(CreateCPParamMap2(r.map, pb, r));
  }
}

void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {
  for (IParamMap2* m : openMaps_) DestroyCPParamMap2(m);
  openMaps_.clear();
}

IParamMap2* ClassDesc2::GetParamMap(short id, int map) const {
  for (IParamMap2* m : openMaps_)
    if (m->GetParamBlock() && m->GetParamBlock()->ID() == id && m->GetMapIndex() == map) return m;
  return nullptr;
}
