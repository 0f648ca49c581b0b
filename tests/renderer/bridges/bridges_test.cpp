/*
 * Checks how GetCloudBridge and GetTornadoBridge find each sibling product's bridge table. A
 * deferred load is asked for at most once per product, and a module loaded later is still found. A
 * table is cached only when its version is at least 1. Each test starts from
 * SiblingProducts::Reset and ends with UnloadAll, so no loaded module, cached table or spent
 * request carries over from one test to the next.
 */
#include "renderer/bridges/bridges.h"

#include "platform/host/core/interface.h"
#include "tests/renderer/bridges/sibling_products.h"

#include <gtest/gtest.h>

namespace sib = olsib::testcontrol;
namespace tc = simhost::testcontrol;

namespace {

class BridgesTest : public ::testing::Test {
protected:
  void SetUp() override { products_.Reset(); }
  void TearDown() override { products_.UnloadAll(); }
  SiblingProducts products_;
};

TEST_F(BridgesTest, AsksForTheDeferredLoadOnceAndFindsAModuleLoadedLater) {
  tc::RegisterDeferredPlugin(CLOUD_PRODUCT_PATH, {{GEOMOBJECT_CLASS_ID, kCloudObjectClassId}});
  // The deferred load is made to fail, so both calls return null, and the count below shows that
  // the second call did not ask again.
  tc::FailDeferredLoad(CLOUD_PRODUCT_PATH, true);
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(tc::DeferredLoadRequests(CLOUD_PRODUCT_PATH), 1) << "asked once per process";

  // The host loads the product some other way: the next call finds it.
  products_.Load(CLOUD_PRODUCT_PATH);
  // The earlier failed request does not stop the lookup: the module loaded directly is found, and
  // the request count stays at 1.
  CloudBridgeTable* table = GetCloudBridge();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->version, 1);
  EXPECT_NE(table->getCloudDecks, nullptr);
  EXPECT_EQ(tc::DeferredLoadRequests(CLOUD_PRODUCT_PATH), 1);
}

TEST_F(BridgesTest, TheDeferredLoadBringsTheProductIn) {
  tc::RegisterDeferredPlugin(TORNADO_PRODUCT_PATH, {{GEOMOBJECT_CLASS_ID, kTornadoObjectClassId}});
  TornadoBridgeTable* table = GetTornadoBridge();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->getTornado, nullptr);
  EXPECT_NE(table->releaseTornado, nullptr);
  EXPECT_EQ(tc::DeferredLoadRequests(TORNADO_PRODUCT_PATH), 1);
  EXPECT_EQ(GetTornadoBridge(), table);
  // Two GetTornadoBridge calls make only one request to the module, because the second call is
  // answered from the cache.
  EXPECT_EQ(sib::TornadoBridgeRequests(), 1) << "an accepted table is kept";
  // The cloud product's flag is its own.
  EXPECT_EQ(GetCloudBridge(), nullptr);
}

TEST_F(BridgesTest, NoProductAnywhereGivesNullWithoutAskingAgain) {
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(GetTornadoBridge(), nullptr);
  // Both lookups above already used their one request while nothing was registered. Listing the
  // product now triggers no load, so the count stays 0.
  tc::RegisterDeferredPlugin(CLOUD_PRODUCT_PATH, {{GEOMOBJECT_CLASS_ID, kCloudObjectClassId}});
  EXPECT_EQ(GetCloudBridge(), nullptr) << "the request was spent before the product was listed";
  EXPECT_EQ(tc::DeferredLoadRequests(CLOUD_PRODUCT_PATH), 0);
}

TEST_F(BridgesTest, AVersionBelowOneIsNeverCached) {
  products_.LoadBoth();
  sib::SetCloudTable(0);
  sib::SetTornadoTable(-3);
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(GetTornadoBridge(), nullptr);
  // Version 0 and version -3 are both rejected. Nothing is cached, so two cloud calls make two
  // module requests.
  EXPECT_EQ(sib::CloudBridgeRequests(), 2) << "each call asks the module again";

  sib::SetCloudTable(1);
  sib::SetTornadoTable(7);
  CloudBridgeTable* cloud = GetCloudBridge();
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(GetTornadoBridge(), nullptr);
  EXPECT_EQ(GetCloudBridge(), cloud);
  // Two rejected requests plus one accepted request make 3, and the call on the line before came
  // from the cache. The tornado count is one rejected plus one accepted.
  EXPECT_EQ(sib::CloudBridgeRequests(), 3);
  EXPECT_EQ(sib::TornadoBridgeRequests(), 2);
}

TEST_F(BridgesTest, ViewportPointsComeFromTheCloudProduct) {
  EXPECT_EQ(CloudViewportPointCount(), 0);
  products_.Load(CLOUD_PRODUCT_PATH);
  // The count is larger than a 32-bit integer can hold, so it must come back unchanged through a
  // wider type.
  sib::SetViewportPointCount(123456789012);
  EXPECT_EQ(CloudViewportPointCount(), 123456789012);
  // The cached table is dropped, so the next call fetches the replacement table with its points
  // entry off, and the count falls back to 0.
  owbridge::testcontrol::ForgetBridges();
  sib::SetCloudTable(1, true, true, true, /*points=*/false);
  EXPECT_EQ(CloudViewportPointCount(), 0);
}

void* NullBridge() { return nullptr; }

TEST_F(BridgesTest, AModuleWithoutTheExportOrATableGivesNull) {
  // One module is registered with no exports, and the other exports OLW_GetBridge returning null.
  // Both lookups must give null.
  simwin::testcontrol::RegisterFakeModule(L"C:\\plugins\\OstluneCloud.dlo", {}, true);
  simwin::testcontrol::RegisterFakeModule(L"OstluneTornado.dlo", {{"OLW_GetBridge", reinterpret_cast<void*>(&NullBridge)}},
                                          true);
  EXPECT_EQ(GetCloudBridge(), nullptr);
  EXPECT_EQ(GetTornadoBridge(), nullptr);
}

}  // namespace
