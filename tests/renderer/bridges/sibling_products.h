// The sibling product stand-ins as the host loads them, for the renderer's tests:
// each test starts with nothing loaded, no cached bridge and default answers, and
// ends by forgetting the bridges before the products are unloaded.
#pragma once

#include "platform/host/core/deferred_load_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/siblings/sibling_test_control.h"
#include "platform/win/system/win_system_test_control.h"
#include "renderer/bridges/bridge_test_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SiblingProducts {
public:
  void Reset() {
    simhost::testcontrol::ResetAll();
    owbridge::testcontrol::ForgetBridges();
    olsib::testcontrol::ResetSiblings();
  }
  // Loads a product as the host does at start-up.
  PluginLibrary* Load(const char* path) {
    std::string error;
    PluginLibrary* lib = LoadPluginLibrary(path, error);
    EXPECT_NE(lib, nullptr) << error;
    if (lib) loaded_.push_back(lib);
    return lib;
  }
  void LoadBoth() {
    Load(CLOUD_PRODUCT_PATH);
    Load(TORNADO_PRODUCT_PATH);
  }
  void UnloadAll() {
    owbridge::testcontrol::ForgetBridges();
    for (const char* path : {CLOUD_PRODUCT_PATH, TORNADO_PRODUCT_PATH})
      if (PluginLibrary* lib = simhost::testcontrol::DeferredLibrary(path)) loaded_.push_back(lib);
    simhost::testcontrol::ResetAll();
    olsib::testcontrol::ResetSiblings();
    std::string error;
    for (PluginLibrary* lib : loaded_) EXPECT_TRUE(UnloadPluginLibrary(lib, error)) << error;
    loaded_.clear();
  }

private:
  std::vector<PluginLibrary*> loaded_;
};
