// The aging modifier's statics, built at load in this order and destroyed in
// reverse: the descriptor, then the block descriptor that names it. Loading also
// gives the plant object its calls into this module.
#include "aging/aging_desc.h"

#include "aging/aging_commands.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "plants/aging_calls.h"
#include "plants/module_instance.h"
#include "plants/wildhold_class_desc.h"

#include <new>

AgingClassDesc AgingDesc;
AgingParamsDesc AgingParams(&AgingDesc);

namespace {

struct ConnectAgingCalls {
  ConnectAgingCalls() {
    AgingCalls() = {NotifyFollowers, AgeTargets, AgingInfo, ApplyAgedMaterials, FollowerInputBox};
  }
} gConnectAgingCalls;

}  // namespace

void* AgingClassDesc::Create(BOOL) {
  try {
    return new WildholdAgingMod();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const MCHAR* AgingClassDesc::Category() { return kWildholdCategory; }
HINSTANCE AgingClassDesc::HInstance() { return ModuleInstance(); }

ClassDesc* GetAgingDesc() { return &AgingDesc; }
