/*
 * Implements BlockMtl. Sub-map and validity work is left to BlockBacked, and the diffuse colour is
 * read from the parameter named at construction.
 */
#include "platform/host/materials/block_mtl.h"

namespace simhost {

BlockMtl::BlockMtl(std::wstring className, Class_ID classId, const std::vector<ParamBlockDesc2*>& descs,
                   std::wstring diffuseParam)
    : BlockBacked(descs), className_(std::move(className)), classId_(classId), diffuseParam_(std::move(diffuseParam)) {}

BlockMtl::~BlockMtl() { DeleteAllRefs(); }

void BlockMtl::GetClassName(MSTR& s, bool) const { s = className_; }

Color BlockMtl::GetDiffuse(int, BOOL) {
  const auto [pb, id] = Find(diffuseParam_.c_str());
  Color c(0.5f, 0.5f, 0.5f);
  Interval ignore = FOREVER;
  // The read uses the time of the last Update (0 before any update). When no parameter has that
  // name, the colour stays 0.5 grey.
  if (pb) pb->GetValue(id, updated_, c, ignore);
  return c;
}

void BlockMtl::Update(TimeValue t, Interval& valid) {
  // The time is stored first so that later GetDiffuse calls read at it.
  updated_ = t;
  BlockBacked::Update(t, valid);
  valid &= Validity(t);
}

}  // namespace simhost
