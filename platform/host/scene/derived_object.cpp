/*
 * Implements the modifier stack: reference 0 is the base object, and reference 1 + i is the
 * modifier at index i, where index 0 is the top. Eval converts the base to a mesh, runs the
 * modifiers bottom to top on a private copy and caches the result until its interval lapses or a
 * change empties it. Interface7::AddModifier wraps the node's object in a new stack when needed
 * and records a ModifierAddRestore, so undo and redo can take the modifier off and put it back.
 */
#include "platform/host/scene/derived_object.h"

#include "platform/host/core/host_counters.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/inode.h"
#include "platform/host/undo/hold.h"

#include <algorithm>

IDerivedObject::~IDerivedObject() { DeleteAllRefs(); }

void IDerivedObject::GetClassName(MSTR& s, bool) const { s = L"Derived Object"; }

Modifier* IDerivedObject::GetModifier(int index) const {
  return (index >= 0 && index < NumModifiers()) ? mods_[static_cast<std::size_t>(index)].mod : nullptr;
}

ModContext* IDerivedObject::GetModContext(int index) const {
  return (index >= 0 && index < NumModifiers()) ? mods_[static_cast<std::size_t>(index)].mc.get() : nullptr;
}

int IDerivedObject::IndexOf(const Modifier* mod) const {
  for (int i = 0; i < NumModifiers(); ++i)
    if (mods_[static_cast<std::size_t>(i)].mod == mod) return i;
  return -1;
}

// before is clamped, so with three modifiers 7 becomes 3 (the bottom) and -2 becomes 0 (the top).
// The entry goes in with a null modifier first so that SetReference finds slot 1 + before.
bool IDerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
  if (!mod) return false;
  before = std::clamp(before, 0, NumModifiers());
  const auto at = mods_.begin() + before;
  mods_.insert(at, Entry{nullptr, mc ? std::unique_ptr<ModContext>(mc) : std::make_unique<ModContext>()});
  if (ReplaceReference(1 + before, mod, FALSE) != REF_SUCCEED) {
    Entry refused = std::move(mods_[static_cast<std::size_t>(before)]);
    mods_.erase(mods_.begin() + before);
    if (mc) (void)refused.mc.release();  // the caller keeps its context
    return false;
  }
  // Emptying the interval forces the next Eval to rerun the pipeline.
  resultValid_.SetEmpty();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

void IDerivedObject::DeleteModifier(int index) {
  if (index < 0 || index >= NumModifiers()) return;
  ReplaceReference(1 + index, nullptr, TRUE);
  mods_.erase(mods_.begin() + index);
  resultValid_.SetEmpty();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

std::unique_ptr<ModContext> IDerivedObject::DetachModifier(int index) {
  if (index < 0 || index >= NumModifiers()) return nullptr;
  // The context is handed back so the undo record can later reinsert the modifier with it.
  ReplaceReference(1 + index, nullptr, FALSE);
  std::unique_ptr<ModContext> mc = std::move(mods_[static_cast<std::size_t>(index)].mc);
  mods_.erase(mods_.begin() + index);
  resultValid_.SetEmpty();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return mc;
}

bool IDerivedObject::ReferenceObject(Object* obj) {
  if (ReplaceReference(0, obj) != REF_SUCCEED) return false;
  resultValid_.SetEmpty();
  return true;
}

// Stacked derived objects evaluate recursively with the same node. Without modifiers the object
// below is answered unchanged and nothing is cached.
ObjectState IDerivedObject::Eval(TimeValue t, INode* node) {
  if (!objRef_) return ObjectState();
  auto evalBelow = [&]() {
    if (objRef_->SuperClassID() == GEN_DERIVOB_CLASS_ID) return static_cast<IDerivedObject*>(objRef_)->Eval(t, node);
    return objRef_->Eval(t);
  };
  if (mods_.empty()) return evalBelow();
  if (result_ && resultValid_.InInterval(t)) return ObjectState(result_.get());

  ++simhost::Counters().pipelineRuns;
  const ObjectState in = evalBelow();
  // Without a mesh form there is nothing for the modifiers to work on.
  if (!in.obj || !in.obj->CanConvertToType(triObjectClassID)) return in;
  // The input's validity seeds every channel of the copy, so the result starts as valid as its
  // input.
  const Interval inputValid = in.obj->ObjectValidity(t);
  std::unique_ptr<TriObject> work;
  Object* converted = in.obj->ConvertToType(t, triObjectClassID);
  if (!converted) return in;
  // When ConvertToType answers the input itself, its mesh is copied into a fresh TriObject so the
  // modifiers never change the object below. Otherwise the converted object is new and owned here.
  if (converted == in.obj) {
    work = std::make_unique<TriObject>();
    work->mesh = static_cast<TriObject*>(converted)->mesh;
  } else {
    work.reset(static_cast<TriObject*>(converted));
  }
  for (int c = 0; c < NUM_OBJ_CHANS; ++c) work->SetChannelValidity(c, inputValid);

  // Bottom of the stack first; modifiers change the copy in place.
  for (int i = NumModifiers() - 1; i >= 0; --i) {
    Entry& e = mods_[static_cast<std::size_t>(i)];
    if (!e.mod) continue;  // its modifier was deleted
    ObjectState os(work.get());
    e.mod->ModifyObject(t, *e.mc, &os, node);
  }
  resultValid_ = work->ObjectValidity(t);
  result_ = std::move(work);
  return ObjectState(result_.get());
}

Interval IDerivedObject::ObjectValidity(TimeValue t) {
  if (!objRef_) return NEVER;
  if (mods_.empty()) return objRef_->ObjectValidity(t);
  Eval(t, nullptr);
  return resultValid_;
}

RefTargetHandle IDerivedObject::GetReference(int i) {
  if (i == 0) return objRef_;
  return GetModifier(i - 1);
}

// An index past NumModifiers is ignored, which is why AddModifier inserts the entry before calling
// ReplaceReference.
void IDerivedObject::SetReference(int i, RefTargetHandle r) {
  if (i == 0) objRef_ = static_cast<Object*>(r);
  else if (i >= 1 && i <= NumModifiers()) mods_[static_cast<std::size_t>(i - 1)].mod = static_cast<Modifier*>(r);
}

RefResult IDerivedObject::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED) resultValid_.SetEmpty();
  return REF_SUCCEED;
}

IDerivedObject* CreateDerivedObject(Object* obj) {
  auto* stack = new IDerivedObject();
  if (obj) stack->ReferenceObject(obj);
  return stack;
}

// Undo of Interface7::AddModifier: takes the modifier off again, and the derived
// object too when the call made it. While undone, the record owns both.
class ModifierAddRestore : public RestoreObj {
public:
  // The node is kept by handle and looked up on each undo and redo, so a deleted node is noticed
  // as null.
  ModifierAddRestore(INode& node, IDerivedObject* stack, Modifier* mod, bool createdStack, Object* below)
      : handle_(node.GetHandle()), stack_(stack), mod_(mod), created_(createdStack), below_(below) {}
  // This only acts when the record is discarded while undone, since the record then owns the
  // modifier, its context and a stack it created; each is deleted unless something still depends
  // on it.
  ~ModifierAddRestore() override {
    if (applied_) return;
    mc_.reset();
    if (mod_->NumDependents() == 0) mod_->DeleteThis();
    if (created_ && stack_->NumDependents() == 0) stack_->DeleteThis();
  }

  void Restore(int) override {
    INode* node = LiveNode();
    // The node is gone or its stack was replaced: there is nothing of ours to take off.
    if (!applied_ || !node || node->GetObjectRef() != stack_) return;
    // The index is searched again because later edits may have moved the modifier, and Redo
    // reinserts at it.
    index_ = stack_->IndexOf(mod_);
    if (index_ < 0) return;
    mc_ = stack_->DetachModifier(index_);
    if (created_) node->ReplaceReference(0, below_, FALSE);
    applied_ = false;
  }

  void Redo() override {
    INode* node = LiveNode();
    // Redo proceeds only if the node still holds what Restore left: the original object when this
    // call created the stack, otherwise the stack.
    if (applied_ || !node || node->GetObjectRef() != (created_ ? below_ : stack_)) return;
    if (created_ && node->ReplaceReference(0, stack_, FALSE) != REF_SUCCEED) return;
    // On failure the original object goes back and mc_ keeps the context, since a refused
    // AddModifier releases a caller's context.
    if (!stack_->AddModifier(mod_, mc_.get(), index_)) {
      if (created_) node->ReplaceReference(0, below_, FALSE);
      return;
    }
    (void)mc_.release();  // the stack owns it again
    applied_ = true;
  }

  MSTR Description() override { return L"Add modifier"; }

private:
  INode* LiveNode() const {
    Interface* ip = GetCOREInterface();
    return ip ? ip->GetINodeByHandle(handle_) : nullptr;
  }

  ULONG handle_;
  IDerivedObject* stack_;
  Modifier* mod_;
  bool created_;
  Object* below_;
  bool applied_ = true;
  int index_ = 0;
  std::unique_ptr<ModContext> mc_;
};

ResCode Interface7::AddModifier(INode& node, Modifier& mod, int modStackIndex) {
  Object* top = node.GetObjectRef();
  const bool hasStack = top && top->SuperClassID() == GEN_DERIVOB_CLASS_ID;
  // With no stack yet, a new one is built around the current object, which may be null.
  IDerivedObject* stack = hasStack ? static_cast<IDerivedObject*>(top) : CreateDerivedObject(top);
  if (!stack->AddModifier(&mod, nullptr, modStackIndex)) {
    if (!hasStack) stack->DeleteThis();
    return 0;
  }
  if (!hasStack && node.ReplaceReference(0, stack) != REF_SUCCEED) {
    // The new stack would close a loop through the node: leave the node as it was.
    (void)stack->DetachModifier(0);
    stack->DeleteThis();
    return 0;
  }
  if (theHold.Holding()) theHold.Put(new ModifierAddRestore(node, stack, &mod, !hasStack, top));
  // A new stack gains the node as a dependent only after AddModifier's own notification, so this
  // one reaches the node.
  stack->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return 1;
}
