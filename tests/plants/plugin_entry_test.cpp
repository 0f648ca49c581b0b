/*
 * Loads the built plug-in library through the simulated host's loader and checks what its entry
 * points answer: the version, the description, the class descriptors, initialise and shut down,
 * its exported names, object creation, rollouts writing the parameter block, the paint command
 * mode and the script functions. The fixture resets host and window state and sets the host's
 * plug-in API version to the one the build targets before loading. Teardown unloads and sets the
 * version back to the 2027 constant. The two standalone tests load and unload by hand, then use a
 * no-load dlopen to learn whether the library is still mapped, because what survives unloading
 * depends on that.
 */
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_block.h"
#include "platform/host/params/param_map.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/modes/command_mode.h"
#include "platform/host/script/script_test_control.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "tests/platform/host/core/exported_symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

class DeliverableTest : public ::testing::Test {
protected:
  // The version is set before loading, so the library meets a host that claims the API version
  // WH_PLUGIN_API_VERSION names. A fatal assertion here stops the test body from running and
  // prints the loader's error.
  void SetUp() override {
    tc::ResetAll();
    simwin::testcontrol::ResetWindows();
    tc::SetHostPluginVersion(WH_PLUGIN_API_VERSION);
    std::string error;
    lib_ = LoadPluginLibrary(WILDHOLD_PLUGIN_PATH, error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  // Runs even when SetUp could not load, which is why lib_ is checked. Unloading must report
  // success.
  void TearDown() override {
    tc::ResetAll();  // the scene goes before the plug-in's code
    std::string error;
    if (lib_) {
      EXPECT_TRUE(UnloadPluginLibrary(lib_, error)) << error;
    }
    tc::SetHostPluginVersion(kPluginApiVersion2027);
  }
  template <class Fn>
  Fn Entry(const char* name) {
    // Looks the exported name up in the loaded library with dlsym and casts it to the given
    // function pointer type; an unknown name gives null.
    return reinterpret_cast<Fn>(dlsym(lib_->handle, name));
  }
  PluginLibrary* lib_ = nullptr;
};

// The host's plug-in API version of each release the deliverable is built for.
ULONG ApiVersionOfRelease(int release) {
  // Maps the release the build was made for to the host constant of that release. A release not
  // listed gives 0, and the check that uses this prints the release.
  switch (release) {
    case 2024: return kPluginApiVersion2024;
    case 2025: return kPluginApiVersion2025;
    case 2026: return kPluginApiVersion2026;
    case 2027: return kPluginApiVersion2027;
    default: return 0;
  }
}

}  // namespace

TEST_F(DeliverableTest, EntryPointsAnswerAsTheHostExpects) {
  // The version must follow the release the library was built for, so one test serves each release
  // build.
  EXPECT_EQ(lib_->version, ApiVersionOfRelease(WH_HOST_RELEASE)) << "built for release " << WH_HOST_RELEASE;
  EXPECT_EQ(lib_->description, L"OstluneWildhold - abandonment and aging by OstluneWorks");
  ASSERT_EQ(lib_->classes.size(), 2u);
  EXPECT_TRUE(lib_->hasOptimusExport);
  EXPECT_EQ(lib_->optimusValue, 1u);
  // Loading must have made exactly one of the calls the window layer counts as disabling thread
  // calls.
  EXPECT_EQ(simwin::testcontrol::DisableThreadCallsCount(), 1);

  auto classDesc = Entry<ClassDesc* (*)(int)>("LibClassDesc");
  // With two classes, LibClassDesc answers null for -1 and 2. Index 1 must give the same
  // descriptor the loader collected.
  EXPECT_EQ(classDesc(-1), nullptr);
  EXPECT_EQ(classDesc(2), nullptr);
  EXPECT_EQ(classDesc(1), lib_->classes[1]);
  auto init = Entry<int (*)()>("LibInitialize");
  auto shutdown = Entry<int (*)()>("LibShutdown");
  // Three initialise and shutdown pairs must each answer 1, so the library can be started again
  // after a shutdown.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(shutdown(), 1);
  }

  struct Expect {
    const wchar_t* name;
    const wchar_t* internal;
    SClass_ID sclass;
    Class_ID id;
  };
  // Expected identity by descriptor index: the display name, which is also the non-localised name,
  // the internal name, the super class and the class ID.
  const Expect expected[] = {
      {L"OstluneWildhold", L"OstluneWildhold", GEOMOBJECT_CLASS_ID, Class_ID(0x5E2C1B01, 0x1A7D93C5)},
      {L"OstluneWildhold Aging", L"OstluneWildholdAging", OSM_CLASS_ID, Class_ID(0x5E2C1B02, 0x2B8E04D6)},
  };
  for (int i = 0; i < 2; ++i) {
    ClassDesc* cd = lib_->classes[static_cast<std::size_t>(i)];
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), expected[i].name);
    EXPECT_STREQ(cd->NonLocalizedClassName(), expected[i].name);
    EXPECT_STREQ(cd->InternalName(), expected[i].internal);
    EXPECT_EQ(cd->SuperClassID(), expected[i].sclass);
    EXPECT_EQ(cd->ClassID(), expected[i].id);
    EXPECT_STREQ(cd->Category(), L"OstluneWorks");
    EXPECT_EQ(cd->HInstance(), lib_->instance);
    EXPECT_NE(cd->HInstance(), nullptr);
  }
}

TEST_F(DeliverableTest, CarriesNoRuntimeOfItsOwn) {
  std::string error;
  const std::vector<std::string> symbols = simhost::testing::ExportedSymbols(WILDHOLD_PLUGIN_PATH, error);
  ASSERT_FALSE(symbols.empty()) << error;
  // rfind at position 0 matches only at the start, so each exported name that begins with "cuda"
  // fails and is printed.
  for (const std::string& s : symbols) EXPECT_NE(s.rfind("cuda", 0), 0u) << s << " belongs to the shared runtime";
}

TEST_F(DeliverableTest, CreatesThePlantObjectWithItsBlockLoadingOrNot) {
  Interface* ip = GetCOREInterface();
  // Creating with and without the loading flag must both give the one parameter block with its
  // defaults, including 20 years.
  for (BOOL loading : {FALSE, TRUE}) {
    auto* obj = static_cast<Object*>(lib_->classes[0]->Create(loading));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassID(), Class_ID(0x5E2C1B01, 0x1A7D93C5));
    ASSERT_EQ(obj->NumParamBlocks(), 1);
    IParamBlock2* pb = obj->GetParamBlockByID(kWildholdParamsId);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->NumParams(), kWildholdParamCount);
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_years), 20.0f);
    INode* node = ip->CreateObjectNode(obj);
    EXPECT_STREQ(node->GetName(), L"OstluneWildhold");
  }
  // Creation by the host, from super class and class ID, must find the loaded descriptor. That
  // object gets no node and is freed with DeleteThis.
  auto* viaHost = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x5E2C1B01, 0x1A7D93C5)));
  ASSERT_NE(viaHost, nullptr);
  viaHost->DeleteThis();
}

TEST_F(DeliverableTest, RolloutsEditTheBlock) {
  Interface* ip = GetCOREInterface();
  auto* obj = static_cast<Object*>(lib_->classes[0]->Create(FALSE));
  ip->CreateObjectNode(obj);
  obj->BeginEditParams(ip, 0, nullptr);
  auto* cd = static_cast<ClassDesc2*>(lib_->classes[0]);
  const int dialogs[5] = {IDD_WILDHOLD_MAIN, IDD_WILDHOLD_TIME, IDD_WILDHOLD_NATURE, IDD_WILDHOLD_WIND,
                          IDD_WILDHOLD_DISPLAY};
  // Map index m must come from the dialog template at position m of the table.
  for (int m = 0; m < 5; ++m) {
    IParamMap2* map = cd->GetParamMap(kWildholdParamsId, m);
    ASSERT_NE(map, nullptr) << m;
    EXPECT_EQ(simwin::DialogResourceId(map->GetHWnd()), dialogs[m]);
  }
  IParamBlock2* pb = obj->GetParamBlockByID(kWildholdParamsId);
  namespace wtc = simwin::testcontrol;
  // Gives null for a map the block lacks instead of dereferencing it.
  auto hwnd = [&](int m) { return pb->GetMap(m) ? pb->GetMap(m)->GetHWnd() : nullptr; };
  for (int m = 0; m < 5; ++m) EXPECT_NE(hwnd(m), nullptr);

  wtc::TypeText(hwnd(map_main), 1004, L"35.5");
  EXPECT_FLOAT_EQ(pb->GetFloat(pb_years), 35.5f);
  // 500 is below what the max points field takes: the block holds 1000 and the field is rewritten
  // to show 1000. 60,000,000 is taken as typed.
  wtc::TypeText(hwnd(map_main), 1009, L"500");
  EXPECT_EQ(pb->GetInt(pb_maxPoints), 1000);
  EXPECT_EQ(wtc::ItemText(hwnd(map_main), 1009), L"1000");
  wtc::TypeText(hwnd(map_main), 1009, L"60000000");
  EXPECT_EQ(pb->GetInt(pb_maxPoints), 60000000);
  EXPECT_EQ(wtc::ItemCount(hwnd(map_nature), 2019), 8);
  EXPECT_EQ(wtc::ListItem(hwnd(map_nature), 2019, 6), L"Lived-in (few years)");
  // Choosing story 3 stores only the index; weeds stays at 1.0.
  wtc::SelectItem(hwnd(map_nature), 2019, 3);
  EXPECT_EQ(pb->GetInt(pb_preset), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(pb_weeds), 1.0f) << "choosing a story changes no value at once";
  wtc::ClickButton(hwnd(map_wind), 2048);
  EXPECT_EQ(pb->GetInt(pb_wind), 0);
  wtc::SelectItem(hwnd(map_display), 2065, 0);
  EXPECT_EQ(pb->GetInt(pb_plantDisplay), 0);
  wtc::TypeText(hwnd(map_time), 2014, L"123");
  EXPECT_EQ(pb->GetInt(pb_seed), 123);
  EXPECT_NE(GetDlgItem(hwnd(map_main), IDC_MEASURE_AGAIN), nullptr);
  EXPECT_NE(GetDlgItem(hwnd(map_time), IDC_PLAN_TEXT), nullptr);

  // The pick answer makes the host's node pick return this node, so pressing control 1002 appends
  // it as the only target.
  INode* target = ip->CreateObjectNode(nullptr, L"City");
  tc::SetPickNodeAnswer(target);
  wtc::ClickButton(hwnd(map_main), 1002);
  EXPECT_EQ(pb->Count(pb_targets), 1);
  EXPECT_EQ(pb->GetINode(pb_targets, 0, 0), target);
  // Closing the parameters must drop map 0 from both the descriptor and the block.
  obj->EndEditParams(ip, 0, nullptr);
  EXPECT_EQ(cd->GetParamMap(kWildholdParamsId, 0), nullptr);
  EXPECT_EQ(pb->GetMap(0), nullptr);
}

// The deliverable's paint mode exists while its code does, with the numbers the
// host asks of a command mode.
TEST(DeliverablePaintMode, LivesWithTheDeliverable) {
  // Without the fixture, the test does its own reset, version and load, so it can inspect what
  // remains after its own unload.
  tc::ResetAll();
  tc::SetHostPluginVersion(WH_PLUGIN_API_VERSION);
  constexpr int kPaintModeId = 0x5E2C1B;
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(WILDHOLD_PLUGIN_PATH, error);
  ASSERT_NE(lib, nullptr) << error;
  CommandMode* mode = tc::FindCommandMode(kPaintModeId);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Class(), 17);
  EXPECT_EQ(mode->SuperClass(), 0);
  int points = 0;
  EXPECT_NE(mode->MouseProc(&points), nullptr);
  EXPECT_EQ(points, 2);
  EXPECT_EQ(mode->ChangeFGProc(), CHANGE_FG_SELECTED);
  // Coming from the host's select mode, no foreground change is asked.
  EXPECT_FALSE(mode->ChangeFG(GetCOREInterface()->GetCommandMode()));  // from the select mode
  // Without an object the procedure takes no mouse input.
  GetCOREInterface()->SetCommandMode(mode);
  EXPECT_EQ(tc::MousePress(1, 1), 0);
  // The host's select mode is made current again and the scene is reset before unloading, so no
  // mode from the library is current when its code is unmapped.
  GetCOREInterface()->SetStdCommandMode(CID_OBJSELECT);
  tc::ResetAll();
  EXPECT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  // Unmapped, its statics are gone; a library that stays resident keeps them.
  void* resident = dlopen(WILDHOLD_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (resident) dlclose(resident);
  EXPECT_EQ(tc::FindCommandMode(kPaintModeId) != nullptr, resident != nullptr);
  tc::SetHostPluginVersion(kPluginApiVersion2027);
}

// The script functions register once each, in their order, while the code is
// mapped.
TEST(DeliverableScriptFunctions, RegisterOnceEachWhileLoaded) {
  tc::ResetAll();
  tc::SetHostPluginVersion(WH_PLUGIN_API_VERSION);
  std::string error;
  PluginLibrary* lib = LoadPluginLibrary(WILDHOLD_PLUGIN_PATH, error);
  ASSERT_NE(lib, nullptr) << error;
  const std::vector<MSTR> names = {
      L"wildholdBrushes", L"wildholdPaintStroke", L"wildholdVersion",   L"wildholdErase",
      L"wildholdCount",   L"wildholdBrushSet",    L"wildholdAutoGrow",  L"wildholdInfo",
      L"wildholdAgingInfo", L"wildholdAgeMaterials", L"wildholdAgeTargets"};
  // Names must be registered in exactly this order, and none may be registered twice.
  EXPECT_EQ(tc::PrimitiveNames(), names);
  EXPECT_TRUE(tc::DuplicatePrimitiveNames().empty());
  Value* version = tc::CallPrimitive(L"wildholdVersion", {}, &error);
  ASSERT_NE(version, nullptr) << error;
  EXPECT_STREQ(version->to_string(), L"1.2.0");
  tc::ResetAll();
  EXPECT_TRUE(UnloadPluginLibrary(lib, error)) << error;
  void* resident = dlopen(WILDHOLD_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (resident) dlclose(resident);
  // After unloading, the list is empty exactly when the library is no longer mapped.
  EXPECT_EQ(tc::PrimitiveNames().empty(), resident == nullptr);
  tc::SetHostPluginVersion(kPluginApiVersion2027);
}
