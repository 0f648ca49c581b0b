/*
 * Turns a flat list of fixture parameter specs into parameter-block descriptors, and later writes
 * the specs' values into blocks made from those descriptors. FixtureBlockDescs groups the specs by
 * block number and gives them ids 0, 1, ... in list order within each block. SetFixtureValues
 * counts ids the same way, so both functions must be given the same list.
 */
#include "platform/host/params/fixture_blocks_test_control.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace simhost::testcontrol {

namespace {

// Descriptors of fixtures live for the process, as class descriptors do.
std::mutex gDescMutex;
// A deque keeps each descriptor at a fixed address as more are added, so the pointers already
// handed out stay valid.
std::deque<ParamBlockDesc2> gDescs;

}  // namespace

std::vector<ParamBlockDesc2*> FixtureBlockDescs(const std::vector<ParamSpec>& params) {
  int blocks = 0;
  // The block count is one past the highest block number. For example, specs in blocks 0 and 2
  // give three descriptors, and the middle one has no parameters.
  for (const ParamSpec& p : params) blocks = std::max(blocks, p.block + 1);
  std::vector<ParamBlockDesc2*> descs;
  std::lock_guard lock(gDescMutex);
  for (int b = 0; b < blocks; ++b) {
    ParamBlockDesc2& d = gDescs.emplace_back(static_cast<BlockID>(b), L"fixture", 0, nullptr, 0, b);
    ParamID next = 0;
    for (const ParamSpec& p : params) {
      if (p.block != b) continue;
      ParamDef& def = d.AddParam(next++, p.name, p.type, P_ANIMATABLE);
      if (p.slotLabel) def.ui.label = p.slotLabel;
    }
    descs.push_back(&d);
  }
  return descs;
}

void SetFixtureValues(Animatable* obj, const std::vector<ParamSpec>& params) {
  std::vector<ParamID> next;
  for (const ParamSpec& p : params) {
    if (p.block < 0) continue;
    if (next.size() <= static_cast<std::size_t>(p.block)) next.resize(static_cast<std::size_t>(p.block) + 1, 0);
    IParamBlock2* pb = obj->GetParamBlock(p.block);
    // The id counter moves on even when the object lacks the block, so later ids in that block
    // still match the descriptor.
    const ParamID id = next[static_cast<std::size_t>(p.block)]++;
    if (!pb) continue;
    switch (p.type & ~TYPE_TAB) {
      case TYPE_FLOAT:
      case TYPE_ANGLE:
      case TYPE_PCNT_FRAC:
      case TYPE_WORLD: pb->SetValue(id, 0, p.value.r); break;
      case TYPE_INT:
      case TYPE_BOOL:
        if (!(p.type & TYPE_TAB)) pb->SetValue(id, 0, static_cast<int>(p.value.r));
        break;
      case TYPE_RGBA:
      case TYPE_COLOR:
      case TYPE_FRGBA: pb->SetValue(id, 0, p.value); break;
      case TYPE_TEXMAP: pb->SetValue(id, 0, p.map); break;
      default: break;
    }
  }
}

}  // namespace simhost::testcontrol
