/*
 * Implements scene nodes as a tree kept by raw parent and child pointers, plus two references
 * handled through the reference system: the object in slot 0 and the material in slot 1. Parenting
 * keeps both sides in step, since attaching takes the child out of its old parent's list and
 * destroying a node unlinks it from its parent and leaves its children as roots. Evaluation hands
 * the node to a modifier stack, and changes to the material or the transform are announced to
 * dependents.
 */
#include "platform/host/scene/inode.h"

#include "platform/host/materials/mtl.h"
#include "platform/host/scene/derived_object.h"

#include <algorithm>

INode::INode(ULONG handle, const MSTR& name) : handle_(handle), name_(name) {}

INode::~INode() {
  // The object and material references go first; the children are only orphaned, never deleted.
  DeleteAllRefs();
  if (parent_) std::erase(parent_->children_, this);
  for (INode* c : children_) c->parent_ = nullptr;
}

INode* INode::GetChildNode(int i) const {
  return (i >= 0 && i < NumberOfChildren()) ? children_[static_cast<std::size_t>(i)] : nullptr;
}

void INode::AttachChild(INode* child) {
  if (!child || child == this) return;
  // Walks up from this node; if child is an ancestor, attaching would close a cycle. With A over B
  // over C, C->AttachChild(A) meets A on the walk and returns unchanged.
  for (INode* p = this; p; p = p->parent_)
    if (p == child) return;  // would make a cycle
  // Leaving the old parent's list first keeps each node in exactly one children list.
  if (child->parent_) std::erase(child->parent_->children_, child);
  child->parent_ = this;
  children_.push_back(child);
}

// The argument is ignored; only the node's own flag counts.
BOOL INode::IsNodeHidden(BOOL) const { return hidden_ ? TRUE : FALSE; }

void INode::SetObjectRef(Object* obj) { ReplaceReference(0, obj); }

void INode::SetMtl(Mtl* m) {
  // Setting the same material again returns before any notification.
  if (m == mtl_) return;
  ReplaceReference(1, m);
  // A new material is a material change of the node for whatever depends on it.
  NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

ObjectState INode::EvalWorldState(TimeValue t, BOOL) {
  if (!object_) return ObjectState();
  // A modifier stack is evaluated for this node: its modifiers are told which node they serve.
  if (object_->SuperClassID() == GEN_DERIVOB_CLASS_ID) return static_cast<IDerivedObject*>(object_)->Eval(t, this);
  return object_->Eval(t);
}

Matrix3 INode::GetNodeTM(TimeValue, Interval* valid) {
  // The transform is constant over time, so the caller's interval is left unchanged.
  if (valid) *valid &= FOREVER;
  return nodeTM_;
}

void INode::SetNodeTM(TimeValue, const Matrix3& tm) {
  nodeTM_ = tm;
  NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE);
}

// Points multiply on the left, so the object offset applies before the node transform.
Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) { return objOffset_ * GetNodeTM(t, valid); }

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) { return GetObjectTM(t, valid); }

RefTargetHandle INode::GetReference(int i) {
  if (i == 0) return object_;
  return i == 1 ? mtl_ : nullptr;
}

void INode::SetReference(int i, RefTargetHandle r) {
  // Slots other than 0 and 1 are ignored, matching GetReference.
  if (i == 0) object_ = static_cast<Object*>(r);
  if (i == 1) mtl_ = static_cast<Mtl*>(r);
}

// Messages from the object or material are neither acted on nor passed on.
RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

void INode::GetClassName(MSTR& s, bool) const { s = L"Node"; }
