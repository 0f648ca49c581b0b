// What the plant object and scripts ask of the aging subsystem: aged materials for
// a node, a node's aging status, aging modifiers on a plant object's targets that
// follow its years, and telling those followers that its time changed.
#pragma once

#include "platform/host/core/time_value.h"
#include "platform/host/maths/box3.h"

#include <string>
#include <vector>

class INode;
class IParamBlock2;
class Object;
class WildholdAgingMod;

// Every aging modifier on node's stack, from the top down through nested stacks.
std::vector<WildholdAgingMod*> AgingModifiersOf(INode* node);

// The once-flag: true after the aged-materials script ran successfully in this
// process; the host's script engine keeps its functions from then on.
bool& AgedMaterialsScriptLoaded();

// Runs the aged-materials script once per process (again after a failure), then the
// command that gives node its aged materials for the ids its mesh uses. False for a
// null node or when the command fails.
bool ApplyAgedMaterials(INode* node, int grimeChannel);

// The status of node's first aging modifier, or why there is none.
std::wstring AgingInfo(INode* node);

// Gives every target of the plant object on plantNode an aging modifier following
// it (reusing one that is there), and its aged materials, in one undo step. Answers
// the number of targets reached; 0 when the node holds no block with a target list.
int AgeTargets(INode* plantNode);

// Every aging modifier on the targets of plantParams that follows plantNode ages
// again at its next evaluation.
void NotifyFollowers(INode* plantNode, IParamBlock2* plantParams);

// When target's top modifier is an aging modifier following the plant object
// `plant`: true, with the box of the mesh that modifier was last given.
bool FollowerInputBox(INode* target, Object* plant, TimeValue t, Box3& box);

// The aged-materials command for node: its handle, the grime channel and its ids.
std::wstring AgedMaterialsCommand(unsigned long handle, int grimeChannel, const std::vector<int>& ids);
