// Walking the reference graph: the visited marks and the depth-first walk.
#include "platform/host/scene/custom_attrib.h"
#include "platform/host/scene/reference.h"

#include <array>
#include <atomic>
#include <vector>

namespace {

// Every enumeration gets a mark of its own, so marks never need clearing.
std::atomic<std::uint64_t> gLastMark{0};

std::uint64_t NewMark() { return gLastMark.fetch_add(1) + 1; }

// The walk's stack. Most walks are shallow (a node, its object, a few targets), so the
// first entries live in place and only deep or wide graphs allocate.
class WalkStack {
public:
  bool Empty() const { return used_ == 0 && spill_.empty(); }
  void Push(ReferenceMaker* m) {
    if (spill_.empty() && used_ < near_.size()) near_[used_++] = m;
    else spill_.push_back(m);
  }
  ReferenceMaker* Pop() {
    if (!spill_.empty()) {
      ReferenceMaker* m = spill_.back();
      spill_.pop_back();
      return m;
    }
    return near_[--used_];
  }

private:
  std::array<ReferenceMaker*, 32> near_;  // entries below used_ only: left unset
  std::size_t used_ = 0;
  std::vector<ReferenceMaker*> spill_;
};

}  // namespace

void RefEnumProc::BeginEnumeration() { mark_ = NewMark(); }

bool ReferenceMaker::EnumRefHierarchy(RefEnumProc& proc, bool includeCustAttribs, bool includeIndirectRefs,
                                      bool includeNonPersistentRefs, bool preventDuplicatesViaFlag) {
  // Outside BeginEnumeration a walk still visits each maker once.
  const std::uint64_t mark = !preventDuplicatesViaFlag ? 0 : proc.mark_ != 0 ? proc.mark_ : NewMark();
  // An explicit stack: reference chains can be deeper than the call stack.
  WalkStack stack;
  stack.Push(this);
  while (!stack.Empty()) {
    ReferenceMaker* maker = stack.Pop();
    if (mark != 0) {
      if (maker->enumMark_ == mark) continue;
      maker->enumMark_ = mark;
    }
    const int answer = proc.proc(maker);
    if (answer == REF_ENUM_HALT) return false;
    if (answer == REF_ENUM_SKIP) continue;

    // Pushed last to first: the references are visited first, in order, then the
    // indirect references, then the custom attributes.
    if (includeCustAttribs) {
      if (ICustAttribContainer* attribs = maker->GetCustAttribContainer()) stack.Push(attribs);
    }
    if (includeIndirectRefs) {
      for (int i = maker->NumIndirectRefs() - 1; i >= 0; --i)
        if (RefTargetHandle target = maker->GetIndirectReference(i)) stack.Push(target);
    }
    for (int i = maker->NumRefs() - 1; i >= 0; --i) {
      if (!includeNonPersistentRefs && !maker->IsPersistentRef(i)) continue;
      if (RefTargetHandle target = maker->GetReference(i)) stack.Push(target);
    }
  }
  return true;
}
