/*
 * Holds the attributes and their reference slots as one vector: appending adds an empty slot that
 * ReplaceReference fills, and removing clears the reference before erasing the slot. The
 * animatable creates its container only on request.
 */
#include "platform/host/scene/custom_attrib.h"

ICustAttribContainer::~ICustAttribContainer() { DeleteAllRefs(); }

CustAttrib* ICustAttribContainer::GetCustAttrib(int i) const {
  return i >= 0 && i < GetNumCustAttribs() ? attribs_[static_cast<std::size_t>(i)] : nullptr;
}

void ICustAttribContainer::AppendCustAttrib(CustAttrib* attrib) {
  if (!attrib) return;
  attribs_.push_back(nullptr);
  // A refused reference drops the slot again, leaving the count unchanged.
  if (ReplaceReference(GetNumCustAttribs() - 1, attrib) != REF_SUCCEED) attribs_.pop_back();
}

void ICustAttribContainer::RemoveCustAttrib(int i) {
  if (i < 0 || i >= GetNumCustAttribs()) return;
  ReplaceReference(i, nullptr);
  attribs_.erase(attribs_.begin() + i);
}

void ICustAttribContainer::SetReference(int i, RefTargetHandle target) {
  if (i < 0 || i >= GetNumCustAttribs()) return;
  // A target that is not a CustAttrib is stored as null.
  attribs_[static_cast<std::size_t>(i)] = dynamic_cast<CustAttrib*>(target);
}

void Animatable::AllocCustAttribContainer() {
  if (!custAttribs_) custAttribs_ = new ICustAttribContainer;
}

void Animatable::DeleteCustAttribContainer() {
  delete custAttribs_;
  custAttribs_ = nullptr;
}
