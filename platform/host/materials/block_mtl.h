// A material whose state is its parameter blocks: the host's Physical Material
// and the materials of other renderers that tests stand up. Its diffuse colour
// is one named colour parameter, read at the time of the last update.
#pragma once

#include "platform/host/materials/block_backed.h"
#include "platform/host/materials/mtl.h"

#include <string>
#include <vector>

namespace simhost {

class BlockMtl : public BlockBacked<Mtl> {
public:
  BlockMtl(std::wstring className, Class_ID classId, const std::vector<ParamBlockDesc2*>& descs,
           std::wstring diffuseParam);
  ~BlockMtl() override;

  Class_ID ClassID() override { return classId_; }
  void GetClassName(MSTR& s, bool localized = true) const override;
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  void Update(TimeValue t, Interval& valid) override;

private:
  std::wstring className_;
  Class_ID classId_;
  std::wstring diffuseParam_;
  TimeValue updated_ = 0;
};

}  // namespace simhost
