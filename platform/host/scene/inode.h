// Scene nodes: a tree with handles, names, flags and transforms; each node
// references its object, which it evaluates to a world state, and its material.
#pragma once

#include "platform/host/scene/object.h"

#include <string>
#include <vector>

class Mtl;

class INode : public ReferenceTarget {
public:
  explicit INode(ULONG handle, const MSTR& name = MSTR());
  ~INode() override;

  ULONG GetHandle() const { return handle_; }
  const MCHAR* GetName() const { return name_.c_str(); }
  void SetName(const MCHAR* name) { name_ = name ? name : L""; }
  BOOL IsRootNode() const { return parent_ == nullptr ? TRUE : FALSE; }
  INode* GetParentNode() const { return parent_; }
  int NumberOfChildren() const { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i) const;
  // Moves the node under parent, appended after its existing children.
  void AttachChild(INode* child);

  BOOL IsNodeHidden(BOOL checkLayerToo = FALSE) const;
  void Hide(BOOL hide) { hidden_ = hide != FALSE; }
  BOOL Renderable() const { return renderable_ ? TRUE : FALSE; }
  void SetRenderable(BOOL r) { renderable_ = r != FALSE; }
  int Selected() const { return selected_ ? 1 : 0; }
  void SetSelected(bool s) { selected_ = s; }
  DWORD GetWireColor() const { return wireColor_; }
  void SetWireColor(DWORD c) { wireColor_ = c; }
  // The node references its material: one it drops is deleted when nothing
  // else references it.
  Mtl* GetMtl() const { return mtl_; }
  void SetMtl(Mtl* m);

  Object* GetObjectRef() { return object_; }
  void SetObjectRef(Object* obj);
  ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
  void SetNodeTM(TimeValue t, const Matrix3& tm);
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
  void SetObjOffset(const Matrix3& offset) { objOffset_ = offset; }
  float GetTargetDistance() const { return targetDistance_; }
  void SetTargetDistance(float d) { targetDistance_ = d; }

  int NumRefs() override { return 2; }  // the object, the material
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle r) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  void GetClassName(MSTR& s, bool localized = true) const override;

private:
  friend class Interface;
  ULONG handle_;
  MSTR name_;
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
  Object* object_ = nullptr;
  Mtl* mtl_ = nullptr;
  Matrix3 nodeTM_;
  Matrix3 objOffset_;
  bool hidden_ = false;
  bool renderable_ = true;
  bool selected_ = false;
  DWORD wireColor_ = 0x00808080;
  float targetDistance_ = 160.0f;
};
