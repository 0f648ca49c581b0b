/*
 * Finds the cloud and tornado products' function tables and caches each one in its own
 * process-wide ProductBridge record. FindTable returns the cached table when there is one.
 * Otherwise it looks for the module among those already loaded, and asks the host for a deferred
 * load at most once per record when it is absent. It then calls the named export and keeps the
 * table only when it is non-null with a version word of at least 1. ForgetBridges clears both
 * records.
 */
#include "renderer/bridges/bridges.h"

#include "platform/host/core/class_directory.h"
#include "platform/host/core/interface.h"
#include "platform/win/system/win_module.h"
#include "renderer/bridges/bridge_test_control.h"

namespace {

struct ProductBridge {
  const wchar_t* module;
  Class_ID objectClass;
  const char* exportName;
  void* table = nullptr;
  bool loadRequested = false;
};

ProductBridge gCloud{kCloudProductModule, kCloudObjectClassId, kCloudBridgeExport};
ProductBridge gTornado{kTornadoProductModule, kTornadoObjectClassId, kTornadoBridgeExport};

// Has the host complete a deferred load of the product through its object's class.
void RequestDeferredLoad(const ProductBridge& product) {
  Interface* ip = GetCOREInterface();
  if (!ip) return;
  if (ClassEntry* entry = ip->GetDllDir().ClassDir().FindClass(GEOMOBJECT_CLASS_ID, product.objectClass))
    entry->FullCD();
}

void* FindTable(ProductBridge& product) {
  if (product.table) return product.table;
  HMODULE module = GetModuleHandleW(product.module);
  if (!module) {
    if (product.loadRequested) return nullptr;
    // This is set before the host is asked, so a load that still leaves the module absent is not
    // requested again until ForgetBridges.
    product.loadRequested = true;
    RequestDeferredLoad(product);
    module = GetModuleHandleW(product.module);
    if (!module) return nullptr;
  }
  auto getBridge = reinterpret_cast<void* (*)()>(GetProcAddress(module, product.exportName));
  if (!getBridge) return nullptr;
  void* table = getBridge();
  // Both tables start with their version word.
  if (!table || *static_cast<const int32_t*>(table) < 1) return nullptr;
  product.table = table;
  return table;
}

}  // namespace

CloudBridgeTable* GetCloudBridge() { return static_cast<CloudBridgeTable*>(FindTable(gCloud)); }

TornadoBridgeTable* GetTornadoBridge() { return static_cast<TornadoBridgeTable*>(FindTable(gTornado)); }

int64_t CloudViewportPointCount() {
  CloudBridgeTable* table = GetCloudBridge();
  // A table can be accepted with this entry null, so both the table and the function are checked.
  return table && table->viewportPointCount ? table->viewportPointCount() : 0;
}

namespace owbridge::testcontrol {

void ForgetBridges() {
  for (ProductBridge* p : {&gCloud, &gTornado}) {
    p->table = nullptr;
    p->loadRequested = false;
  }
}

}  // namespace owbridge::testcontrol
