// RenderBegin and RenderEnd for the whole scene: objects prepare their render state
// (full meshes, render-only modifiers) for the length of a render cycle.
#include "platform/host/scene/inode.h"
#include "renderer/cloud_renderer.h"

#include <vector>

namespace {

class BeginEndVisitor : public RefEnumProc {
public:
  BeginEndVisitor(TimeValue t, bool begin) : t_(t), begin_(begin) {}
  int proc(ReferenceMaker* maker) override {
    if (maker->IsRefTarget()) {
      auto* target = static_cast<ReferenceTarget*>(maker);
      if (begin_) target->RenderBegin(t_, 0);
      else target->RenderEnd(t_);
    }
    return REF_ENUM_CONTINUE;
  }

private:
  TimeValue t_;
  bool begin_;
};

}  // namespace

void OLCloudRenderer::WhdBeginEnd(INode* root, TimeValue t, bool begin) {
  if (!root) return;
  BeginEndVisitor visitor(t, begin);
  visitor.BeginEnumeration();
  // Depth first in child order, without recursion: scene trees can be deep. Only the
  // given node can be the scene's root; its descendants all have a parent.
  std::vector<INode*> stack{root};
  while (!stack.empty()) {
    INode* node = stack.back();
    stack.pop_back();
    if (node != root || !root->IsRootNode()) node->EnumRefHierarchy(visitor, true, true, true, true);
    for (int i = node->NumberOfChildren() - 1; i >= 0; --i) {
      if (INode* child = node->GetChildNode(i)) stack.push_back(child);
    }
  }
  visitor.EndEnumeration();
}
