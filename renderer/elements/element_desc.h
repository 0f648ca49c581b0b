// The class descriptors of the twelve render elements, one per element kind, with
// the parameter-block descriptor of each, and the class ids that tell a kind apart
// from any other renderer's elements.
#pragma once

#include "platform/host/core/class_desc.h"
#include "platform/host/params/param_block.h"

namespace owelem {

inline constexpr int kElementKinds = 12;
inline constexpr ULONG kElementClassIdA = 0x5E2C1A30;  // plus the kind
inline constexpr ULONG kElementClassIdB = 0x6C19E4A7;

constexpr Class_ID ElementClassID(int kind) { return Class_ID(kElementClassIdA + static_cast<ULONG>(kind), kElementClassIdB); }

// The kind (0 to 11) of an element of this class, or -1 for any other class.
constexpr int ElementKindOf(const Class_ID& id) {
  if (id.PartB() != kElementClassIdB || id.PartA() < kElementClassIdA) return -1;
  const ULONG k = id.PartA() - kElementClassIdA;
  return k < static_cast<ULONG>(kElementKinds) ? static_cast<int>(k) : -1;
}

// "WHD Alpha" .. "WHD Raw Depth", the names the finish writes the elements under;
// null outside 0 to 11.
const MCHAR* ElementClassName(int kind);

// The one parameter block of every kind.
inline constexpr BlockID kElementParamsId = 0;
enum ElementParamId : ParamID {
  elem_enabled = 0,
  elem_filterOn = 1,
  elem_elementName = 2,  // none until the element is made
  elem_bitmap = 3,
};

class ElemDesc : public ClassDesc2 {
public:
  explicit ElemDesc(int kind) : kind_(kind) {}
  int Kind() const { return kind_; }
  int IsPublic() override { return 1; }
  // A new element of this kind; loading leaves its block to the scene file.
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override;
  const MCHAR* NonLocalizedClassName() override { return ClassName(); }
  const MCHAR* InternalName() override;
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
  Class_ID ClassID() override { return ElementClassID(kind_); }
  const MCHAR* Category() override { return L""; }

private:
  int kind_;
};

// "params": enabled and filtering on, no name, no bitmap; built automatically as
// reference 0, without a user interface.
class ElemParamsDesc : public ParamBlockDesc2 {
public:
  explicit ElemParamsDesc(ElemDesc* owner);
};

// In kind order.
extern ElemDesc ElementDescs[kElementKinds];
extern ElemParamsDesc ElementParams[kElementKinds];

}  // namespace owelem
