/*
 * Checks LoadPluginLibrary and UnloadPluginLibrary against test plug-in libraries. The tests cover
 * what a load reads from a library, refusing duplicates and bad files with messages that name the
 * path, creating objects from the library's classes, and what unloading takes away. After an
 * unload, two tests probe with dlopen and RTLD_NOLOAD whether the system kept the library
 * resident. They then expect the library's notifications or window class to be gone only if it was
 * not kept.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/scene/object.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/win/system/win_module.h"
#include "platform/win/win_window.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

class LoaderTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

}  // namespace

TEST_F(LoaderTest, LoadsListsCreatesAndShutsDown) {
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(TEST_PLUGIN_GOOD, error);
  ASSERT_NE(lib, nullptr) << error;
  // The library reports the version it was built against, and no Optimus export.
  EXPECT_EQ(lib->version, kPluginApiVersion2027);
  EXPECT_EQ(lib->description, L"Test plug-in");
  ASSERT_EQ(lib->classes.size(), 1u);
  EXPECT_STREQ(lib->classes[0]->ClassName(), L"TestBox");
  EXPECT_FALSE(lib->hasOptimusExport);
  EXPECT_EQ(tc::LibInitializeCalls(), 1);
  EXPECT_EQ(LoadedPluginCount(), 1);
  // A second load of the same file is refused with "already loaded", and the count stays at 1.
  EXPECT_EQ(LoadPluginLibrary(TEST_PLUGIN_GOOD, error), nullptr);
  EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
  EXPECT_EQ(LoadedPluginCount(), 1);

  auto* obj = static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x1234, 0x5678)));
  ASSERT_NE(obj, nullptr);
  // A wrong Class_ID, or the right one under another superclass, creates nothing.
  EXPECT_EQ(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(1, 2)), nullptr);
  EXPECT_EQ(GetCOREInterface()->CreateInstance(OSM_CLASS_ID, Class_ID(0x1234, 0x5678)), nullptr);
  INode* node = GetCOREInterface()->CreateObjectNode(obj);
  EXPECT_STREQ(node->GetName(), L"TestBox");
  // Evaluating the node at time 0 and converting it to a TriObject gives the test plug-in's mesh:
  // one face with material index 3.
  auto* tri = static_cast<TriObject*>(node->EvalWorldState(0).obj->ConvertToType(0, triObjectClassID));
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->GetMesh().getNumFaces(), 1);
  EXPECT_EQ(tri->GetMesh().getFaceMtlIndex(0), 3);
  tri->DeleteThis();
  EXPECT_EQ(tc::TriObjectsDeleted(), 1);

  // The scene goes before the code of its objects.
  tc::ResetScene();
  // Unloading calls the library's shutdown exactly once and drops the loaded count to 0.
  ASSERT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  EXPECT_EQ(tc::LibShutdownCalls(), 1);
  EXPECT_EQ(LoadedPluginCount(), 0);
  EXPECT_EQ(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x1234, 0x5678)), nullptr);
}

// Counts calls through the int its parameter points to.
void HostShutdownProc(void* calls, NotifyInfo*) { ++*static_cast<int*>(calls); }

TEST_F(LoaderTest, UnloadForgetsTheLibrarysNotificationsOnly) {
  int hostCalls = 0;
  RegisterNotification(HostShutdownProc, &hostCalls, NOTIFY_SYSTEM_SHUTDOWN);
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(TEST_PLUGIN_GOOD, error);
  ASSERT_NE(lib, nullptr) << error;
  // The host's own registration plus one the library made while loading.
  ASSERT_EQ(tc::NotificationCount(), 2);
  ASSERT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  // Once the library's code is gone only the host's own registration is left;
  // a library that stays resident keeps its registration, which is still safe.
  void* resident = dlopen(TEST_PLUGIN_GOOD, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD returns a handle only if the library is still loaded; dlclose drops the reference
  // this probe took.
  if (resident) dlclose(resident);
  const int expected = resident ? 2 : 1;
  EXPECT_EQ(tc::NotificationCount(), expected);
  // The broadcast returns how many registrations it called, and the host's callback ran once.
  EXPECT_EQ(BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN), expected);
  EXPECT_EQ(hostCalls, 1);
}

TEST_F(LoaderTest, ALoadedLibraryIsAModuleAndItsClassesGoWithItsCode) {
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(TEST_PLUGIN_GOOD, error);
  ASSERT_NE(lib, nullptr) << error;
  const std::string path = TEST_PLUGIN_GOOD;
  // The file name after the last slash, widened one char at a time, because GetModuleHandleW looks
  // modules up by name.
  const std::wstring file(path.begin() + static_cast<std::ptrdiff_t>(path.rfind('/') + 1), path.end());
  HMODULE module = GetModuleHandleW(file.c_str());
  EXPECT_EQ(module, lib->instance);
  using VersionFn = ULONG (*)();
  // The library's entry points are reachable through GetProcAddress on its module.
  auto version = reinterpret_cast<VersionFn>(GetProcAddress(module, "LibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), kPluginApiVersion2027);
  WNDCLASSEXW wc;
  EXPECT_TRUE(GetClassInfoExW(lib->instance, L"TestPluginWindow", &wc));

  // Copied before unloading, since lib is not used after UnloadPluginLibrary.
  const HINSTANCE instance = lib->instance;
  ASSERT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  EXPECT_EQ(GetModuleHandleW(file.c_str()), nullptr);
  // The class goes with the code; a library that stays resident keeps both.
  void* resident = dlopen(TEST_PLUGIN_GOOD, RTLD_NOW | RTLD_NOLOAD);
  if (resident) dlclose(resident);
  EXPECT_EQ(GetClassInfoExW(instance, L"TestPluginWindow", &wc) != FALSE, resident != nullptr);
}

TEST_F(LoaderTest, RefusesBadLibrariesWithClearMessages) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Each message must contain both the expected reason and the path.
  const Case cases[] = {
      {TEST_PLUGIN_OLD, "plug-in API version 0x65904000 does not match the host's 0x71484600"},
      {TEST_PLUGIN_NOENTRY, "missing entry point LibClassDesc"},
      {"/nonexistent/plugin.so", "cannot open the plug-in"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LoadPluginLibrary(c.path, error), nullptr) << c.path;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  EXPECT_EQ(LoadedPluginCount(), 0);
  // A refused library never has its initialize called.
  EXPECT_EQ(tc::LibInitializeCalls(), 0);
}

TEST_F(LoaderTest, HostReleaseDecidesTheAcceptedVersion) {
  // With the host set to the older version, the old plug-in loads and the current one is refused.
  tc::SetHostPluginVersion(kPluginApiVersion2024);
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(TEST_PLUGIN_OLD, error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_EQ(LoadPluginLibrary(TEST_PLUGIN_GOOD, error), nullptr);
  EXPECT_TRUE(UnloadPluginLibrary(lib, error));
  // Unloading the same library a second time fails.
  EXPECT_FALSE(UnloadPluginLibrary(lib, error));
  tc::SetHostPluginVersion(kPluginApiVersion2027);
}
