// The aging modifier: weathers a building mesh (grime, moss and salt in map
// channels), breaks its glass and ruins its towers, with the years of its own or
// of a plant object it follows. Its caches make an unchanged mesh cost a copy and
// a short hash: measuring runs when the mesh changes, aging when a setting does.
#pragma once

#include "aging/aging_input.h"
#include "aging/engine/aging_records.h"
#include "aging/engine/weathering.h"
#include "growth/measure/measure_records.h"
#include "growth/measure/surface_sample.h"
#include "platform/host/params/param_map.h"
#include "platform/host/scene/modifier.h"

#include <cstdint>
#include <string>
#include <vector>

class WildholdObj;

// What the modifier keeps per node: the box of the mesh it was last given.
class AgingLocalData : public LocalModData {
public:
  LocalModData* Clone() override { return new AgingLocalData(*this); }
  Box3 inputBox;  // object space; empty for an empty mesh
};

class WildholdAgingMod : public Modifier {
public:
  WildholdAgingMod();
  ~WildholdAgingMod() override;

  void GetClassName(MSTR& s, bool localized = true) const override;
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle r) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  // A new modifier with a copy of the block only: it measures again.
  RefTargetHandle Clone(RemapDir& remap) override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  Interval LocalValidity(TimeValue t) override;
  ChannelMask ChannelsUsed() override;
  ChannelMask ChannelsChanged() override;
  Class_ID InputType() override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  // Shows `status` in the rollout when it is open.
  void ShowStatus();

  IParamBlock2* pblock = nullptr;
  std::wstring status = L"Put this on a OstluneCity (or any mesh).";
  uint64_t meshHash = 0;  // 0: nothing measured
  std::vector<wh::Sample> samples;
  std::vector<wh::Fields> fields;
  std::vector<float> heights;
  wh::GlassPanes panes;
  wh::BuildingBoxes buildings;
  int32_t ruinedCount = 0;
  float unitsPerMetre = 1.0f;
  uint64_t paramsHash = 0;  // 0: age at the next evaluation
  std::vector<wh::Weathering> weathering;
  wh::MeshEdits edits;

private:
  struct Switches {
    bool breakGlass = true;
    bool grimeOn = true;
    int grimeChannel = 0;
    bool followed = false;
  };
  void Evaluate(TimeValue t, ModContext& mc, TriObject& tri);
  wh::AgingSettings SettingsAt(TimeValue t, Switches& switches);
  // False (status set, meshHash 0) when the GPU step fails.
  bool Measure(uint64_t hash);
  void Age(const wh::AgingSettings& settings, const Switches& switches);

  AgingInput input_;  // the working copy of one evaluation, kept for its storage
};

// The node whose years the modifier follows at t: `follow` when set, else the
// node with handle `followHandle` when that is not 0 (null when it is gone).
INode* FollowedNode(IParamBlock2* params, TimeValue t);
// The plant object of the followed node, or null when it holds none.
WildholdObj* FollowedPlant(IParamBlock2* params, TimeValue t);

// The rollout's dialog procedure: APPLY AGED MATERIALS for the selected nodes.
class AgingDlgProcClass : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  WildholdAgingMod* mod = nullptr;  // the modifier whose rollout is open
};

extern AgingDlgProcClass AgingDlgProc;
