/*
 * Implements the calls that the plant object and scripts make into the aging subsystem. Aging
 * modifiers are found by walking a node's modifier stacks. AgeTargets, NotifyFollowers and
 * AgingInfo all build on that walk. Aged materials come from host script: the script text is
 * loaded once per process, and then a whAgeMaterials command is built from the node's handle, its
 * grime channel and the material ids of its evaluated mesh. AgeTargets wraps its changes in a
 * HoldScope so they undo as one step. NotifyFollowers zeroes paramsHash on each matching modifier,
 * which then ages again.
 */
#include "aging/aging_commands.h"

#include "aging/aged_materials_script.h"
#include "aging/aging_desc.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "aging/aging_settings.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/derived_object.h"
#include "platform/host/scene/inode.h"
#include "platform/host/script/script_values.h"
#include "platform/host/undo/hold.h"

#include <memory>

namespace {

// Material indices at or above this are ignored, so the used table is always 1023 flags long
// whatever the mesh holds.
constexpr int kMaxMaterialIndex = 1023;

// True when the host reports that the script ran; ApplyAgedMaterials stores this in the once-flag.
bool RunScript(const MCHAR* text) { return ExecuteMAXScriptScript(text, 0, false, nullptr, true); }

// The 1-based material ids the node's evaluated mesh uses, ascending.
std::vector<int> MaterialIdsOf(INode* node) {
  std::vector<int> ids;
  Object* obj = node->EvalWorldState(CurrentTime()).obj;
  if (!obj || !obj->CanConvertToType(triObjectClassID)) return ids;
  // The conversion can return the evaluated object itself, which the pipeline owns, so the deleter
  // frees only a distinct converted copy, on every return path.
  auto free = [obj](Object* o) {
    if (o && o != obj) o->DeleteThis();
  };
  std::unique_ptr<Object, decltype(free)> tri(obj->ConvertToType(CurrentTime(), triObjectClassID), free);
  if (!tri) return ids;
  std::vector<bool> used(kMaxMaterialIndex, false);
  for (const Face& f : static_cast<TriObject*>(tri.get())->GetMesh().faces)
    if (f.getMatID() < kMaxMaterialIndex) used[f.getMatID()] = true;
  for (int i = 0; i < kMaxMaterialIndex; ++i)
    if (used[static_cast<std::size_t>(i)]) ids.push_back(i + 1);
  return ids;
}

// The target list of a plant object's block: parameter 0 of block 0, when it is one.
IParamBlock2* TargetListOf(INode* node) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  IParamBlock2* pb = base ? base->GetParamBlockByID(0) : nullptr;
  // Only a block whose parameter 0 is a node table counts as a target list; anything else gives
  // null, and the callers then do nothing.
  return (pb && pb->GetParameterType(0) == TYPE_INODE_TAB) ? pb : nullptr;
}

// Closes the hold whatever happens, so that what was done stays one undo step.
class HoldScope {
public:
  explicit HoldScope(const MCHAR* name) : name_(name) { theHold.Begin(); }
  // Accept runs in the destructor, so a continue or an early return in AgeTargets still closes the
  // hold.
  ~HoldScope() { theHold.Accept(name_); }
  HoldScope(const HoldScope&) = delete;
  HoldScope& operator=(const HoldScope&) = delete;

private:
  const MCHAR* name_;
};

}  // namespace

bool& AgedMaterialsScriptLoaded() {
  // A function-local static: one flag per process that starts false and is shared by every caller.
  static bool loaded = false;
  return loaded;
}

std::vector<WildholdAgingMod*> AgingModifiersOf(INode* node) {
  std::vector<WildholdAgingMod*> mods;
  Object* obj = node ? node->GetObjectRef() : nullptr;
  // Reads each derived object's modifiers top first and then follows its object reference, so a
  // stack nested inside another is searched too. The walk stops at the first object that is not
  // derived.
  while (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
    auto* stack = static_cast<IDerivedObject*>(obj);
    for (int i = 0; i < stack->NumModifiers(); ++i) {
      Modifier* mod = stack->GetModifier(i);
      if (mod && mod->ClassID() == WILDHOLD_AGING_CLASS_ID) mods.push_back(static_cast<WildholdAgingMod*>(mod));
    }
    obj = stack->GetObjRef();
  }
  return mods;
}

std::wstring AgedMaterialsCommand(unsigned long handle, int grimeChannel, const std::vector<int>& ids) {
  // Example: handle 42, channel 4 and ids {1, 5} give whAgeMaterials (maxOps.getNodeByHandle 42) 4
  // #(1,5).
  std::wstring cmd = L"whAgeMaterials (maxOps.getNodeByHandle " + std::to_wstring(handle) + L") " +
                     std::to_wstring(grimeChannel) + L" #(";
  for (std::size_t i = 0; i < ids.size(); ++i) cmd += (i ? L"," : L"") + std::to_wstring(ids[i]);
  return cmd + L")";
}

bool ApplyAgedMaterials(INode* node, int grimeChannel) {
  if (!node) return false;
  bool& loaded = AgedMaterialsScriptLoaded();
  // The flag turns true only when the load succeeds, so a failed load is tried again on the next
  // call.
  if (!loaded) loaded = RunScript(AgedMaterialsScript());
  return RunScript(AgedMaterialsCommand(node->GetHandle(), grimeChannel, MaterialIdsOf(node)).c_str());
}

std::wstring AgingInfo(INode* node) {
  if (!node) return L"no node";
  const std::vector<WildholdAgingMod*> mods = AgingModifiersOf(node);
  // Only the topmost aging modifier's status is reported, even when several are stacked.
  return mods.empty() ? L"no OstluneWildhold Aging modifier" : mods.front()->status;
}

int AgeTargets(INode* plantNode) {
  IParamBlock2* targets = TargetListOf(plantNode);
  Interface7* ip = GetCOREInterface7();
  if (!targets || !ip) return 0;
  const TimeValue t = CurrentTime();
  int count = 0;
  HoldScope hold(L"OstluneWildhold: age the buildings");
  for (int i = 0; i < targets->Count(0); ++i) {
    INode* node = targets->GetINode(0, t, i);
    if (!node) continue;
    const std::vector<WildholdAgingMod*> mods = AgingModifiersOf(node);
    WildholdAgingMod* mod = mods.empty() ? nullptr : mods.front();
    if (!mod) {
      auto fresh = std::make_unique<WildholdAgingMod>();
      // A target the host refuses is skipped and not counted, and the unique_ptr frees the unused
      // modifier.
      if (!ip->AddModifier(*node, *fresh, 0)) continue;
      mod = fresh.release();  // the node's stack holds it now
    }
    IParamBlock2* pb = mod->pblock;
    if (!pb) continue;
    pb->SetValue(ag_followHandle, t, static_cast<int>(plantNode->GetHandle()));
    // `follow` wins over the handle: a foreign one would keep the building from this object.
    if (INode* follow = pb->GetINode(ag_follow, t); follow && follow != plantNode)
      pb->SetValue(ag_follow, t, static_cast<INode*>(nullptr));
    // Uses the modifier's own map-channel setting. A failed material script still counts the
    // target as reached.
    ApplyAgedMaterials(node, GrimeChannel(pb->GetInt(ag_mapChannel, t)));
    ++count;
  }
  return count;
}

void NotifyFollowers(INode* plantNode, IParamBlock2* plantParams) {
  if (!plantNode || !plantParams || plantParams->GetParameterType(0) != TYPE_INODE_TAB) return;
  const TimeValue t = CurrentTime();
  for (int i = 0; i < plantParams->Count(0); ++i) {
    INode* node = plantParams->GetINode(0, t, i);
    if (!node) continue;
    for (WildholdAgingMod* mod : AgingModifiersOf(node)) {
      // Modifiers on this target that follow some other node are left alone.
      if (FollowedNode(mod->pblock, t) != plantNode) continue;
      mod->paramsHash = 0;
      // With paramsHash at 0 the modifier ages at its next evaluation; this change message makes
      // the host evaluate the stack again.
      mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
  }
}

bool FollowerInputBox(INode* target, Object* plant, TimeValue t, Box3& box) {
  Object* ref = target && plant ? target->GetObjectRef() : nullptr;
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return false;
  auto* stack = static_cast<IDerivedObject*>(ref);
  // Only modifier 0 of the top derived object is checked, so an aging modifier lower in the stack
  // gives false.
  Modifier* top = stack->GetModifier(0);
  if (!top || top->ClassID() != WILDHOLD_AGING_CLASS_ID) return false;
  INode* followed = FollowedNode(static_cast<WildholdAgingMod*>(top)->pblock, t);
  Object* followedRef = followed ? followed->GetObjectRef() : nullptr;
  // The followed node's base object, beneath any modifiers, must be the given plant.
  if (!followedRef || followedRef->FindBaseObject() != plant) return false;
  const ModContext* mc = stack->GetModContext(0);
  // Without local data there is no recorded input box, so the answer is false.
  if (!mc || !mc->localData) return false;
  box = static_cast<const AgingLocalData*>(mc->localData)->inputBox;
  return true;
}
