// Host objects whose parameters live in parameter blocks: references 0 .. n-1
// are the blocks, made from the descriptors at construction, then the class's
// own references. Changes of the blocks reach the object's dependents.
#pragma once

#include "platform/host/params/param_block.h"

#include <utility>
#include <vector>

namespace simhost {

template <class Base>
class BlockHolder : public Base {
public:
  // The arguments after the descriptors go to Base.
  template <class... Args>
  explicit BlockHolder(const std::vector<ParamBlockDesc2*>& descs, Args&&... baseArgs)
      : Base(std::forward<Args>(baseArgs)...) {
    blocks_.assign(descs.size(), nullptr);
    for (std::size_t i = 0; i < descs.size(); ++i)
      this->ReplaceReference(static_cast<int>(i), CreateParameterBlock2(descs[i], this));
  }
  // Final classes release their own references (and with them the blocks) first.
  ~BlockHolder() override {
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      if (blocks_[i]) this->ReplaceReference(static_cast<int>(i), nullptr);
  }

  int NumRefs() override { return BlockCount() + NumExtraRefs(); }
  RefTargetHandle GetReference(int i) override {
    if (i >= 0 && i < BlockCount()) return blocks_[static_cast<std::size_t>(i)];
    return GetExtraRef(i - BlockCount());
  }
  void SetReference(int i, RefTargetHandle r) override {
    if (i >= 0 && i < BlockCount()) blocks_[static_cast<std::size_t>(i)] = static_cast<IParamBlock2*>(r);
    else if (i >= BlockCount()) SetExtraRef(i - BlockCount(), r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

  int NumParamBlocks() override { return BlockCount(); }
  IParamBlock2* GetParamBlock(int i) override {
    return i >= 0 && i < BlockCount() ? blocks_[static_cast<std::size_t>(i)] : nullptr;
  }
  IParamBlock2* GetParamBlockByID(short id) override {
    for (IParamBlock2* pb : blocks_)
      if (pb && pb->ID() == id) return pb;
    return nullptr;
  }

protected:
  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  const std::vector<IParamBlock2*>& Blocks() const { return blocks_; }
  virtual int NumExtraRefs() { return 0; }
  virtual RefTargetHandle GetExtraRef(int) { return nullptr; }
  virtual void SetExtraRef(int, RefTargetHandle) {}

private:
  std::vector<IParamBlock2*> blocks_;
};

}  // namespace simhost
