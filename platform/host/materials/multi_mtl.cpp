/*
 * Implements the host's multi-material on a parameter-block base. The block holds materialIDList,
 * and two parallel vectors hold each slot's sub-material and name. Sub-materials are kept as extra
 * references numbered after the blocks, so SetSubMtl goes through ReplaceReference at BlockCount()
 * + i rather than writing the vector itself. SetNumSubMtls first releases the slots above the new
 * count, then resizes both vectors and the id list together.
 */
#include "platform/host/materials/block_backed.h"
#include "platform/host/materials/mtl.h"

namespace {

// Id of the variable-size int table in block 0; entry i is the face material id of slot i.
constexpr ParamID kMaterialIdList = 0;

void FillMulti(ParamBlockDesc2& d) { d.AddParam(kMaterialIdList, L"materialIDList", TYPE_INT_TAB, P_VARIABLE_SIZE); }

class MultiMaterial : public simhost::BlockBacked<MultiMtl> {
public:
  // One block, id 0, named "parameters"; it precedes the sub-material references, hence their
  // BlockCount() offset.
  MultiMaterial() : BlockBacked({simhost::HostBlockDesc<FillMulti>(0, L"parameters")}) {}
  ~MultiMaterial() override { DeleteAllRefs(); }

  Class_ID ClassID() override { return MULTI_MTL_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Multi/Sub-Object"; }
  BOOL IsMultiMtl() override { return TRUE; }

  int NumSubMtls() override { return static_cast<int>(subs_.size()); }
  Mtl* GetSubMtl(int i) override { return Valid(i) ? subs_[static_cast<std::size_t>(i)] : nullptr; }
  void SetSubMtl(int i, Mtl* m) override {
    // An out-of-range slot is ignored. With one block, slot 2 is reference 3.
    if (Valid(i)) ReplaceReference(BlockCount() + i, m);
  }
  MSTR GetSubMtlSlotName(int i, bool) override { return GetSubMtlName(i); }
  MSTR GetSubMtlName(int i) override { return Valid(i) ? names_[static_cast<std::size_t>(i)] : MSTR(); }

  void SetNumSubMtls(int n) override {
    if (n < 0) n = 0;
    // Released top-down while subs_ still holds them, so each drop goes through the reference
    // machinery before resize discards the pointer: 5 → 3 releases slots 4 and 3.
    for (int i = NumSubMtls() - 1; i >= n; --i) ReplaceReference(BlockCount() + i, nullptr);
    const int before = NumSubMtls();
    subs_.resize(static_cast<std::size_t>(n), nullptr);
    names_.resize(static_cast<std::size_t>(n));
    IParamBlock2* pb = GetParamBlock(0);
    pb->SetCount(kMaterialIdList, n);
    // Only new slots get an id, equal to their index; kept slots keep theirs. 2 → 4 writes ids 2
    // and 3.
    for (int i = before; i < n; ++i) pb->SetValue(kMaterialIdList, 0, i, i);
  }
  void SetSubMtlAndName(int i, Mtl* m, const MSTR& name) override {
    // An invalid slot changes neither the name nor the material.
    if (!Valid(i)) return;
    names_[static_cast<std::size_t>(i)] = name;
    SetSubMtl(i, m);
  }

protected:
  int NumExtraRefs() override { return NumSubMtls(); }
  RefTargetHandle GetExtraRef(int i) override { return GetSubMtl(i); }
  void SetExtraRef(int i, RefTargetHandle r) override {
    // Only stores the pointer; the slot count is set by SetNumSubMtls alone.
    if (Valid(i)) subs_[static_cast<std::size_t>(i)] = static_cast<Mtl*>(r);
  }

private:
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(subs_.size()); }

  std::vector<Mtl*> subs_;
  std::vector<MSTR> names_;
};

}  // namespace

MultiMtl* NewDefaultMultiMtl() { return new MultiMaterial(); }
