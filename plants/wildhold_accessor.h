// The accessor of the plant object's parameter block: marks which stages a
// parameter change makes stale.
#pragma once

#include "platform/host/params/param_block.h"

class WildholdAccessorClass : public PBAccessor {
public:
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;
  void TabChanged(tab_changes change, Tab<PB2Value>* tab, ReferenceMaker* owner, ParamID id, int tabIndex,
                  int count) override;
};

extern WildholdAccessorClass WildholdAccessor;
