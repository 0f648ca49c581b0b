// Custom attributes: parameter sets that users and plug-ins attach to any animatable
// (a light's "visible to camera" switch, say), held in the animatable's container.
#pragma once

#include "platform/host/scene/reference.h"

#include <vector>

inline constexpr SClass_ID CUST_ATTRIB_CLASS_ID = 0xC10;

// One attribute; its parameters live in its own references (a parameter block).
class CustAttrib : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return CUST_ATTRIB_CLASS_ID; }
  virtual const MCHAR* GetName(bool localized = true) { (void)localized; return L"Custom Attribute"; }
};

// The attributes of one animatable, in the order they were added. The container holds
// a reference to each, so an attribute nothing else refers to goes with it.
class ICustAttribContainer : public ReferenceTarget {
public:
  ~ICustAttribContainer() override;

  int GetNumCustAttribs() const { return static_cast<int>(attribs_.size()); }
  CustAttrib* GetCustAttrib(int i) const;
  void AppendCustAttrib(CustAttrib* attrib);
  void RemoveCustAttrib(int i);

  int NumRefs() override { return GetNumCustAttribs(); }
  RefTargetHandle GetReference(int i) override { return GetCustAttrib(i); }
  void SetReference(int i, RefTargetHandle target) override;

private:
  std::vector<CustAttrib*> attribs_;
};
