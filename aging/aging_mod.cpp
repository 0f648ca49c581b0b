/*
 * Implements the aging modifier's host plumbing: its single parameter block, with reference,
 * sub-anim and block access all mapping index 0 to pblock, plus cloning, the channels it touches
 * and its validity interval. FollowedNode and FollowedPlant decide whose years apply, preferring
 * the follow node over the stored handle. LocalValidity uses them, so a modifier that follows a
 * plant growing with the timeline is evaluated again at every instant.
 */
#include "aging/aging_mod.h"

#include "aging/aging_desc.h"
#include "aging/aging_params.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/inode.h"

#include <exception>

// The descriptor creates the block for this class and installs it through SetReference.
WildholdAgingMod::WildholdAgingMod() { AgingDesc.MakeAutoParamBlocks(this); }

WildholdAgingMod::~WildholdAgingMod() {
  // The open rollout must not act for a modifier that is gone.
  if (AgingDlgProc.mod == this) AgingDlgProc.mod = nullptr;
  DeleteAllRefs();
}

void WildholdAgingMod::GetClassName(MSTR& s, bool) const { s = L"OstluneWildhold Aging"; }
Class_ID WildholdAgingMod::ClassID() { return WILDHOLD_AGING_CLASS_ID; }
const MCHAR* WildholdAgingMod::GetObjectName(bool) const { return L"OstluneWildhold Aging"; }

Animatable* WildholdAgingMod::SubAnim(int i) { return i == 0 ? pblock : nullptr; }
MSTR WildholdAgingMod::SubAnimName(int i, bool) { return i == 0 ? MSTR(L"Parameters") : MSTR(); }
IParamBlock2* WildholdAgingMod::GetParamBlock(int i) { return i == 0 ? pblock : nullptr; }
IParamBlock2* WildholdAgingMod::GetParamBlockByID(short id) {
  return (pblock && pblock->ID() == id) ? pblock : nullptr;
}
RefTargetHandle WildholdAgingMod::GetReference(int i) { return i == 0 ? pblock : nullptr; }

void WildholdAgingMod::SetReference(int i, RefTargetHandle r) {
  if (i != 0) return;
  pblock = static_cast<IParamBlock2*>(r);
  // Claims ownership only of a block that has no owner yet.
  if (pblock && !pblock->GetOwner()) pblock->SetOwner(this);
}

RefResult WildholdAgingMod::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  // Messages from the block are accepted with no further action here.
  return REF_SUCCEED;
}

RefTargetHandle WildholdAgingMod::Clone(RemapDir& remap) {
  WildholdAgingMod* copy = nullptr;
  try {
    copy = new WildholdAgingMod();
    // The block is cloned through remap; the caches start empty in the new modifier, so it
    // measures again.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
  } catch (const std::exception&) {
    // A partly built copy is released before returning null, which tells the host the clone
    // failed.
    if (copy) copy->DeleteThis();
    return nullptr;
  }
  return copy;
}

// Topology and geometry change as faces are removed and added; texture and vertex-colour channels
// change as channels are carried over or filled.
ChannelMask WildholdAgingMod::ChannelsUsed() { return TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | VERTCOLOR_CHANNEL; }
ChannelMask WildholdAgingMod::ChannelsChanged() { return ChannelsUsed(); }
Class_ID WildholdAgingMod::InputType() { return triObjectClassID; }

INode* FollowedNode(IParamBlock2* params, TimeValue t) {
  if (!params) return nullptr;
  INode* follow = nullptr;
  // The follow value's own validity goes into a throwaway interval, so it narrows nothing.
  Interval ignore = FOREVER;
  params->GetValue(ag_follow, t, follow, ignore);
  if (follow) return follow;
  const int handle = params->GetInt(ag_followHandle, t);
  Interface* ip = GetCOREInterface();
  // A handle of 0 means none; a handle whose node is gone gives null.
  return (handle != 0 && ip) ? ip->GetINodeByHandle(static_cast<ULONG>(handle)) : nullptr;
}

WildholdObj* FollowedPlant(IParamBlock2* params, TimeValue t) {
  return WildholdObj::OfNode(FollowedNode(params, t));
}

Interval WildholdAgingMod::LocalValidity(TimeValue t) {
  Interval valid = FOREVER;
  if (!pblock) return valid;
  float f = 0.0f;
  for (ParamID id : {ag_years, ag_pace, ag_grime, ag_streaks, ag_moss, ag_wet, ag_breakage, ag_collapse})
    pblock->GetValue(id, t, f, valid);
  int channel = 0;
  pblock->GetValue(ag_mapChannel, t, channel, valid);
  // A followed plant object's years change every instant while it grows with the
  // timeline, whether or not it has a plan yet; frozen, they change with the year.
  if (WildholdObj* plant = FollowedPlant(pblock, t); plant && plant->pblock2) {
    int mode = 0;
    plant->pblock2->GetValue(pb_timeMode, t, mode, valid);
    // Example: at frame 10 the result is valid only for [10, 10], so frame 11 evaluates again.
    if (mode == 0) valid &= Interval(t, t);
    else plant->pblock2->GetValue(pb_frozenYear, t, f, valid);
  }
  return valid;
}
