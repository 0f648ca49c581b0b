// Calls from the plant object into the aging modifier. The modifier's module comes
// after this one, so it fills the table when the deliverable loads; until then every
// call answers "", false or 0 and changes nothing.
#pragma once

#include "platform/host/core/time_value.h"
#include "platform/host/maths/box3.h"

#include <string>

class INode;
class IParamBlock2;
class Object;

struct AgingCallTable {
  // The aging modifiers that follow the plant object on plantNode re-evaluate.
  void (*notifyFollowers)(INode* plantNode, IParamBlock2* plantParams);
  // Adds or reuses an aging modifier on every target of the plant object on
  // plantNode, following it; answers how many targets it reached.
  int (*ageTargets)(INode* plantNode);
  // The status of the first aging modifier on node's stack.
  std::wstring (*agingInfo)(INode* node);
  // Runs the aged-materials command for node; false when the script fails.
  bool (*applyAgedMaterials)(INode* node, int grimeChannel);
  // When target's top modifier is an aging modifier following `plant`: true, with
  // the box (object space) of the mesh that modifier received, which ruins and
  // planks do not widen.
  bool (*followerInputBox)(INode* target, Object* plant, TimeValue t, Box3& box);
};

AgingCallTable& AgingCalls();
