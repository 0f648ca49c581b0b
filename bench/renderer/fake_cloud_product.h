// A cloud product for the renderer's benchmarks without the product's file: cloud
// objects of its class and a bridge whose decks a benchmark answers.
#pragma once

#include "platform/host/scene/inode.h"
#include "platform/win/system/win_system_test_control.h"
#include "renderer/bridges/bridges.h"
#include "renderer/bridges/sibling_class_ids.h"

namespace whbench {

class FakeCloudObject : public GeomObject {
public:
  Class_ID ClassID() override { return kCloudObjectClassId; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
};

// Registers the product's module with a bridge that answers every cloud with decks.
// Call it after the host's reset, which forgets fake modules.
inline void RegisterFakeCloudProduct(GetCloudDecksFn decks) {
  static CloudBridgeTable table{1, 0, {}, nullptr, nullptr, nullptr, nullptr, nullptr};
  table.getCloudDecks = decks;
  simwin::testcontrol::RegisterFakeModule(
      L"OstluneCloud.dlo", {{"OLK_GetBridge", reinterpret_cast<void*>(+[]() -> void* { return &table; })}}, true);
}

}  // namespace whbench
