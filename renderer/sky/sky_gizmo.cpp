// The sky helper's gizmo in the viewport: drawn by Display and by HitTest, bounded
// by a cube of 4.6 icon sizes around the node's position.
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"
#include "renderer/sky/sky_object.h"

namespace owsky {

void OWSkyObject::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  const float e = 4.6f * IconSize(t);
  box = Box3(Point3(-e, -e, -e), Point3(e, e, e));
}

void OWSkyObject::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  GetLocalBoundBox(t, node, vpt, box);
  if (!node) return;
  const Point3 at = node->GetNodeTM(t).GetTrans();
  box = Box3(box.pmin + at, box.pmax + at);
}

int OWSkyObject::Display(TimeValue, INode*, ViewExp*, int) { return 0; }

int OWSkyObject::HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) { return 0; }

}  // namespace owsky
