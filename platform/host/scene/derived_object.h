// The derived object: what a node references once it has modifiers. It holds the
// object below and the modifiers applied to it as references (so that reference
// loops through a modifier's parameters are seen), and evaluates them bottom-up
// on a triangle-mesh copy of that object, keeping the result while it is valid.
#pragma once

#include "platform/host/scene/modifier.h"

#include <memory>
#include <vector>

class IDerivedObject : public Object {
public:
  IDerivedObject() = default;
  ~IDerivedObject() override;

  SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
  Class_ID ClassID() override { return derivObjClassID; }
  void GetClassName(MSTR& s, bool localized = true) const override;

  // Modifiers from the top of the stack (index 0) down.
  int NumModifiers() const { return static_cast<int>(mods_.size()); }
  Modifier* GetModifier(int index) const;
  ModContext* GetModContext(int index) const;
  // Inserts mod above the entry now at `before` (0: on top; NumModifiers(): at the
  // bottom), with a new context when mc is null (the stack then owns mc). False,
  // with nothing changed, when the link would close a reference loop.
  bool AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
  // Unlinks the modifier at index; it is deleted when nothing else refers to it.
  void DeleteModifier(int index = 0);
  // The object at the bottom of this stack (it may itself be a derived object).
  Object* GetObjRef() { return objRef_; }
  bool ReferenceObject(Object* obj);

  Object* FindBaseObject() override { return objRef_ ? objRef_->FindBaseObject() : nullptr; }
  ObjectState Eval(TimeValue t) override { return Eval(t, nullptr); }
  // The stack's result at t for node (handed to the modifiers).
  ObjectState Eval(TimeValue t, INode* node);
  Interval ObjectValidity(TimeValue t) override;

  int NumRefs() override { return 1 + NumModifiers(); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle r) override;
  // Any change below empties the kept result; the message goes on to the nodes.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

private:
  friend class ModifierAddRestore;
  friend class Interface7;
  struct Entry {
    Modifier* mod = nullptr;
    std::unique_ptr<ModContext> mc;
  };
  // Unlinks the entry at index without deleting the modifier and hands back its context.
  std::unique_ptr<ModContext> DetachModifier(int index);
  int IndexOf(const Modifier* mod) const;

  Object* objRef_ = nullptr;
  std::vector<Entry> mods_;
  std::unique_ptr<TriObject> result_;
  Interval resultValid_ = NEVER;
};

// A new derived object over obj (which may be null).
IDerivedObject* CreateDerivedObject(Object* obj = nullptr);
