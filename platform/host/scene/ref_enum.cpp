// Walking the reference graph: the visited marks and the depth-first walk.
#include "platform/host/scene/custom_attrib.h"
#include "platform/host/scene/reference.h"

#include <atomic>
#include <vector>

namespace {

// Every enumeration gets a mark of its own, so marks never need clearing.
std::atomic<std::uint64_t> gLastMark{0};

std::uint64_t NewMark() { return gLastMark.fetch_add(1) + 1; }

}  // namespace

void RefEnumProc::BeginEnumeration() { mark_ = NewMark(); }

bool ReferenceMaker::EnumRefHierarchy(RefEnumProc& proc, bool includeCustAttribs, bool includeIndirectRefs,
                                      bool includeNonPersistentRefs, bool preventDuplicatesViaFlag) {
  // Outside BeginEnumeration a walk still visits each maker once.
  const std::uint64_t mark = !preventDuplicatesViaFlag ? 0 : proc.mark_ != 0 ? proc.mark_ : NewMark();
  // An explicit stack: reference chains and node trees may be deeper than the call stack.
  std::vector<ReferenceMaker*> stack{this};
  std::vector<ReferenceMaker*> below;
  while (!stack.empty()) {
    ReferenceMaker* maker = stack.back();
    stack.pop_back();
    if (mark != 0) {
      if (maker->enumMark_ == mark) continue;
      maker->enumMark_ = mark;
    }
    const int answer = proc.proc(maker);
    if (answer == REF_ENUM_HALT) return false;
    if (answer == REF_ENUM_SKIP) continue;

    below.clear();
    for (int i = 0; i < maker->NumRefs(); ++i) {
      if (!includeNonPersistentRefs && !maker->IsPersistentRef(i)) continue;
      if (RefTargetHandle target = maker->GetReference(i)) below.push_back(target);
    }
    if (includeIndirectRefs) {
      for (int i = 0; i < maker->NumIndirectRefs(); ++i)
        if (RefTargetHandle target = maker->GetIndirectReference(i)) below.push_back(target);
    }
    if (includeCustAttribs) {
      if (ICustAttribContainer* attribs = maker->GetCustAttribContainer()) below.push_back(attribs);
    }
    // Pushed last to first, so the first reference is visited first.
    stack.insert(stack.end(), below.rbegin(), below.rend());
  }
  return true;
}
