/*
 * Keeps the reference graph's links in both directions and carries messages along them.
 * ReplaceReference updates the maker's linked_ and the target's dependents_ together, one entry
 * per slot, and refuses the loops that DependsOn detects; the destructors undo those links from
 * either side. NotifyDependents recurses through dependents that are themselves targets, and
 * RemapDir gives each original one clone.
 */
#include "platform/host/scene/reference.h"

#include "platform/host/scene/custom_attrib.h"

#include <algorithm>
#include <iterator>

Animatable::~Animatable() { DeleteCustAttribContainer(); }

void Animatable::GetClassName(MSTR& s, bool) const { s.clear(); }

ReferenceMaker::~ReferenceMaker() {
  for (ReferenceTarget* t : linked_) {
    auto& deps = t->dependents_;
    auto it = std::find(deps.begin(), deps.end(), this);
    if (it != deps.end()) deps.erase(it);
  }
}

RefResult ReferenceMaker::ReplaceReference(int i, RefTargetHandle target, BOOL delOld) {
  if (i < 0 || i >= NumRefs()) return REF_FAIL;
  // Example: A holds B; B.ReplaceReference(i, A) asks A->DependsOn(B), which finds B in A's
  // linked_, so the link is refused.
  if (target && target->IsRefTarget() && this->IsRefTarget() && target->DependsOn(static_cast<ReferenceTarget*>(this)))
    return REF_FAIL;  // would close a loop
  ReferenceTarget* old = GetReference(i);
  if (old == target) return REF_SUCCEED;
  // Only one entry is removed on each side, so a maker that holds the same target in two slots
  // keeps the other link.
  if (old) {
    // From the back: a maker dropping its slots newest first unlinks each in constant time.
    auto it = std::find(linked_.rbegin(), linked_.rend(), old);
    if (it != linked_.rend()) linked_.erase(std::next(it).base());
    auto& deps = old->dependents_;
    auto d = std::find(deps.begin(), deps.end(), this);
    if (d != deps.end()) deps.erase(d);
  }
  SetReference(i, target);
  if (target) {
    linked_.push_back(target);
    target->dependents_.push_back(this);
  }
  // Checked after unlinking, so the old target is deleted only when this maker was its last
  // dependent.
  if (old && delOld && old->dependents_.empty()) old->DeleteThis();
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() {
  for (int i = 0; i < NumRefs(); ++i)
    if (GetReference(i)) ReplaceReference(i, nullptr);
  return REF_SUCCEED;
}

ReferenceTarget::~ReferenceTarget() {
  // Dependents forget this target before it goes.
  const std::vector<ReferenceMaker*> deps = dependents_;
  for (ReferenceMaker* m : deps) {
    PartID part = PART_ALL;
    m->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, FALSE);
  }
  // Every dependent hears of the deletion before any slot is emptied; SetReference clears the
  // slots without going through ReplaceReference.
  for (ReferenceMaker* m : deps) {
    auto it = std::find(m->linked_.begin(), m->linked_.end(), this);
    while (it != m->linked_.end()) {
      m->linked_.erase(it);
      it = std::find(m->linked_.begin(), m->linked_.end(), this);
    }
    for (int i = 0; i < m->NumRefs(); ++i)
      if (m->GetReference(i) == this) m->SetReference(i, nullptr);
  }
  dependents_.clear();
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate, RefTargetHandle hTarget) {
  if (notifying_) return REF_SUCCEED;
  notifying_ = true;
  RefTargetHandle source = hTarget ? hTarget : this;
  const std::vector<ReferenceMaker*> deps = dependents_;
  for (ReferenceMaker* m : deps) {
    if (sclass != NOTIFY_ALL && m->SuperClassID() != sclass) continue;
    PartID part = partID;
    const RefResult r = m->NotifyRefChanged(changeInt, source, part, message, propagate);
    if (r == REF_STOP) break;
    // Only REF_SUCCEED propagates, and the recursive call passes a null hTarget, so each level
    // names itself as the source.
    if (r == REF_SUCCEED && propagate && m->IsRefTarget())
      static_cast<ReferenceTarget*>(m)->NotifyDependents(changeInt, part, message, sclass, propagate, nullptr);
  }
  notifying_ = false;
  return REF_SUCCEED;
}

bool ReferenceTarget::DependsOn(ReferenceTarget* target) {
  if (target == this) return true;
  for (ReferenceTarget* t : linked_)
    if (t->DependsOn(target)) return true;
  return false;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
  if (!from || !to || from == to) return;
  const ICustAttribContainer* attribs = from->GetCustAttribContainer();
  if (!attribs) return;
  for (int i = 0; i < attribs->GetNumCustAttribs(); ++i) {
    // Cloned through remap, so an attribute shared by several originals gets one copy; a result
    // that is not a CustAttrib is dropped.
    auto* copy = dynamic_cast<CustAttrib*>(remap.CloneRef(attribs->GetCustAttrib(i)));
    if (!copy) continue;
    to->AllocCustAttribContainer();
    to->GetCustAttribContainer()->AppendCustAttrib(copy);
  }
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle original) {
  if (!original) return nullptr;
  for (auto& [from, to] : done_)
    if (from == original) return to;
  // Recorded even when Clone returns null, so a failed original is not retried and later calls
  // also get null.
  RefTargetHandle copy = original->Clone(*this);
  done_.emplace_back(original, copy);
  return copy;
}
