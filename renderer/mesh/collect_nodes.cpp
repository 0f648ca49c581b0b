/*
 * Gathers the nodes a render should see. It walks a node tree and sorts each node's evaluated
 * object into lights or triangle-convertible meshes. Roots, hidden nodes and volume objects are
 * skipped, and in slot 1 so are non-renderable nodes.
 */
#include "renderer/mesh/mesh_extract.h"

#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/bridges/sibling_class_ids.h"
#include "renderer/materials/material_convert.h"

namespace {

bool IsVolumeNode(INode* node) {
  Object* ref = node->GetObjectRef();
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  // Cloud and tornado objects, and any node with the cloud material, are left out of the mesh
  // list.
  if (base && (base->ClassID() == kCloudObjectClassId || base->ClassID() == kTornadoObjectClassId)) return true;
  Mtl* mtl = node->GetMtl();
  return mtl && mtl->ClassID() == kCloudMaterialClassId;
}

void TakeNode(INode* node, TimeValue t, int slot, std::vector<INode*>& meshNodes, std::vector<INode*>& lightNodes) {
  // Only slot 1 checks the node's renderable flag; every slot skips hidden nodes.
  if (node->IsRootNode() || node->IsNodeHidden(TRUE) || (slot == 1 && !node->Renderable())) return;
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return;
  const SClass_ID sc = obj->SuperClassID();
  if (sc == LIGHT_CLASS_ID) {
    lightNodes.push_back(node);
    return;
  }
  if (sc == GEOMOBJECT_CLASS_ID && IsVolumeNode(node)) return;
  if ((sc == GEOMOBJECT_CLASS_ID || sc == SHAPE_CLASS_ID) && obj->IsRenderable() &&
      obj->CanConvertToType(triObjectClassID))
    meshNodes.push_back(node);
}

}  // namespace

void CollectRenderNodes(INode* node, TimeValue t, int slot, std::vector<INode*>& meshNodes,
                        std::vector<INode*>& lightNodes) {
  // Depth first without recursion: a deep hierarchy cannot exhaust the stack.
  std::vector<INode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    TakeNode(n, t, slot, meshNodes, lightNodes);
    // Children are pushed last to first so child 0 is popped first, which keeps the pre-order a
    // recursive walk would give.
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i)
      if (INode* child = n->GetChildNode(i)) stack.push_back(child);
  }
}
