/*
 * Checks the class directory that the host's core interface exposes. Entries are keyed by
 * superclass and Class_ID. A deferred plug-in is listed before its file is loaded, and FullCD
 * loads it on request, retrying after each failed load. Files loaded directly also have their
 * classes listed, and those classes leave the directory when the file is unloaded.
 */
#include "platform/host/core/class_directory.h"
#include "platform/host/core/deferred_load_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_loader.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

// The Class_ID that the good test plug-in's TestBox class uses.
constexpr Class_ID kBoxId(0x1234, 0x5678);

class ClassDirectoryTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  // Looks up any library a deferred load brought in, then unloads it after ResetAll, so no plug-in
  // stays loaded into the next test.
  void TearDown() override {
    PluginLibrary* lib = tc::DeferredLibrary(TEST_PLUGIN_GOOD);
    tc::ResetAll();
    std::string error;
    if (lib) {
      EXPECT_TRUE(UnloadPluginLibrary(lib, error)) << error;
    }
  }
  ClassDirectory& Dir() { return GetCOREInterface()->GetDllDir().ClassDir(); }
};

TEST_F(ClassDirectoryTest, FullDescriptorCompletesADeferredLoadOnce) {
  EXPECT_EQ(Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId), nullptr) << "unknown before the file is listed";
  tc::RegisterDeferredPlugin(TEST_PLUGIN_GOOD, {{GEOMOBJECT_CLASS_ID, kBoxId}});
  ClassEntry* entry = Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Dir().FindClass(HELPER_CLASS_ID, kBoxId), nullptr) << "the superclass is part of the key";
  EXPECT_FALSE(entry->IsLoaded());
  // CD() gives nothing until the file is loaded; only FullCD loads it.
  EXPECT_EQ(entry->CD(), nullptr);
  EXPECT_EQ(LoadedPluginCount(), 0);

  // The first FullCD call makes the single load request.
  ClassDesc* cd = entry->FullCD();
  ASSERT_NE(cd, nullptr);
  EXPECT_STREQ(cd->ClassName(), L"TestBox");
  EXPECT_TRUE(entry->IsLoaded());
  EXPECT_EQ(LoadedPluginCount(), 1);
  EXPECT_EQ(tc::DeferredLoadRequests(TEST_PLUGIN_GOOD), 1);
  // Loaded now: the descriptor is at hand without another request.
  EXPECT_EQ(entry->FullCD(), cd);
  EXPECT_EQ(Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId), entry);
  EXPECT_EQ(tc::DeferredLoadRequests(TEST_PLUGIN_GOOD), 1);
}

TEST_F(ClassDirectoryTest, AFailedLoadLeavesTheClassUnloadedAndCountsEachRequest) {
  tc::RegisterDeferredPlugin(TEST_PLUGIN_GOOD, {{GEOMOBJECT_CLASS_ID, kBoxId}});
  tc::FailDeferredLoad(TEST_PLUGIN_GOOD, true);
  ClassEntry* entry = Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId);
  ASSERT_NE(entry, nullptr);
  // Each call on a failing load makes a new request, so two calls give two requests.
  EXPECT_EQ(entry->FullCD(), nullptr);
  EXPECT_EQ(entry->FullCD(), nullptr);
  EXPECT_EQ(tc::DeferredLoadRequests(TEST_PLUGIN_GOOD), 2);
  EXPECT_EQ(LoadedPluginCount(), 0);

  tc::FailDeferredLoad(TEST_PLUGIN_GOOD, false);
  // Once loads succeed again, the third request loads the class.
  EXPECT_NE(entry->FullCD(), nullptr);
  EXPECT_EQ(tc::DeferredLoadRequests(TEST_PLUGIN_GOOD), 3);
}

TEST_F(ClassDirectoryTest, ListsClassesOfLoadedFiles) {
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(TEST_PLUGIN_GOOD, error);
  ASSERT_NE(lib, nullptr) << error;
  ClassEntry* entry = Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->IsLoaded());
  // The entry hands back the loaded library's own descriptor.
  EXPECT_EQ(entry->FullCD(), lib->classes[0]);
  tc::ResetAll();
  ASSERT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  // Unloading the file takes its class out of the directory.
  EXPECT_EQ(Dir().FindClass(GEOMOBJECT_CLASS_ID, kBoxId), nullptr);
}

}  // namespace
