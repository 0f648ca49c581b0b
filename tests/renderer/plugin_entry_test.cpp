/*
 * Loads the renderer's plugin library through the host's loader before each test and unloads it
 * after, then checks what the host sees of it. The tests cover the entry points' answers, the
 * class descriptors the library registers, the renderer, sky helper and render elements made
 * through CreateInstance, the script functions and render-setup pages it publishes, the
 * notifications it registers, and the symbols its file exports. Entry and Base read symbols of the
 * loaded library through dlsym and dladdr, so they depend on SetUp having loaded it; TearDown
 * unloads only when the load succeeded and then expects no script primitive left behind.
 */
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/params/param_block.h"
#include "platform/host/render/render_setup_test_control.h"
#include "platform/host/render/renderer.h"
#include "platform/host/script/script_test_control.h"
#include "platform/win/win_dialog_template.h"
#include "platform/win/win_test_control.h"
#include "tests/platform/host/core/exported_symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tc = simhost::testcontrol;

namespace {

class RendererDeliverableTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Resetting first makes host counters such as the thread-call count and the notification list
    // record only this test's load.
    tc::ResetAll();
    std::string error;
    lib_ = LoadPluginLibrary(RENDERER_PLUGIN_PATH, error);
    // A failed load stops the test with the loader's error text; lib_ then stays null, and
    // TearDown skips the unload.
    ASSERT_NE(lib_, nullptr) << error;
  }
  void TearDown() override {
    tc::ResetAll();
    std::string error;
    if (lib_) {
      EXPECT_TRUE(UnloadPluginLibrary(lib_, error)) << error;
    }
    EXPECT_TRUE(tc::PrimitiveNames().empty()) << "the script functions go with the deliverable";
  }
  template <class Fn>
  Fn Entry(const char* name) {
    // dlsym gives null for a name the library does not export, so the name must match the exported
    // symbol exactly.
    return reinterpret_cast<Fn>(dlsym(lib_->handle, name));
  }
  // Where the library's code lies, to tell its functions from others.
  const void* Base() {
    Dl_info info{};
    // LibVersion serves only as an address known to lie in the library; dli_fbase is the load base
    // of the object holding it, which the notification test compares against each callback's base.
    dladdr(dlsym(lib_->handle, "LibVersion"), &info);
    return info.dli_fbase;
  }
  PluginLibrary* lib_ = nullptr;
};

TEST_F(RendererDeliverableTest, EntryPointsAnswerAsTheHostExpects) {
  // lib_ holds what the loader read from the library's entry points when it loaded it.
  EXPECT_EQ(lib_->version, kPluginApiVersion2027);
  EXPECT_EQ(lib_->description, L"OstluneWildhold Render - GPU renderer by OstluneWorks");
  EXPECT_TRUE(lib_->hasOptimusExport);
  EXPECT_EQ(lib_->optimusValue, 1u);
  EXPECT_EQ(simwin::testcontrol::DisableThreadCallsCount(), 1);
  ASSERT_EQ(lib_->classes.size(), 14u);

  auto classDesc = Entry<ClassDesc* (*)(int)>("LibClassDesc");
  // Both an index below zero and one equal to the count give null, so the valid range is 0 to 13.
  EXPECT_EQ(classDesc(-1), nullptr);
  EXPECT_EQ(classDesc(14), nullptr);
  auto shutdown = Entry<int (*)()>("LibShutdown");
  // LibShutdown answers 1 while the library stays loaded; TearDown still unloads it afterwards.
  EXPECT_EQ(shutdown(), 1);

  struct Expect {
    const wchar_t* name;
    const wchar_t* internal;
    SClass_ID sclass;
    Class_ID id;
    const wchar_t* category;
  };
  // Each row describes the descriptor at the same index: the renderer first, the sky helper
  // second, then twelve render elements. The elements share the second half of the class ID and
  // step the first half by one from 0x5E2C1A30, which the element loop in
  // CreatesTheRendererThroughTheHost relies on.
  const Expect expected[14] = {
      {L"OstluneWildhold Render", L"OstluneWildholdRender", RENDERER_CLASS_ID, Class_ID(0x5E2C1A01, 0x3D8B7F41), L""},
      {L"Wildhold Sky", L"WildholdSky", HELPER_CLASS_ID, Class_ID(0x5E2C1A02, 0x3D8B7F42), L"OstluneWorks"},
      {L"WHD Alpha", L"WHD_Alpha", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A30, 0x6C19E4A7), L""},
      {L"WHD Clouds Only", L"WHD_CloudsOnly", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A31, 0x6C19E4A7), L""},
      {L"WHD Sky Background", L"WHD_SkyBackground", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A32, 0x6C19E4A7), L""},
      {L"WHD Direct Sun", L"WHD_DirectSun", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A33, 0x6C19E4A7), L""},
      {L"WHD Skylight GI", L"WHD_SkylightGI", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A34, 0x6C19E4A7), L""},
      {L"WHD Ground Bounce", L"WHD_GroundBounce", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A35, 0x6C19E4A7), L""},
      {L"WHD Haze", L"WHD_Haze", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A36, 0x6C19E4A7), L""},
      {L"WHD Z Depth", L"WHD_ZDepth", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A37, 0x6C19E4A7), L""},
      {L"WHD Velocity", L"WHD_Velocity", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A38, 0x6C19E4A7), L""},
      {L"WHD Thickness", L"WHD_Thickness", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A39, 0x6C19E4A7), L""},
      {L"WHD Sun Shadow", L"WHD_SunShadow", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A3A, 0x6C19E4A7), L""},
      {L"WHD Raw Depth", L"WHD_RawDepth", RENDER_ELEMENT_CLASS_ID, Class_ID(0x5E2C1A3B, 0x6C19E4A7), L""},
  };
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    ClassDesc* cd = lib_->classes[static_cast<std::size_t>(i)];
    // LibClassDesc must hand back the very pointer the loader stored at that index, not a fresh
    // descriptor.
    EXPECT_EQ(classDesc(i), cd);
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), expected[i].name);
    EXPECT_STREQ(cd->NonLocalizedClassName(), expected[i].name);
    EXPECT_STREQ(cd->InternalName(), expected[i].internal);
    EXPECT_EQ(cd->SuperClassID(), expected[i].sclass);
    EXPECT_EQ(cd->ClassID(), expected[i].id);
    EXPECT_STREQ(cd->Category(), expected[i].category);
  }
  // Only the first two descriptors are checked for the library's module handle; the element
  // descriptors are not.
  EXPECT_EQ(lib_->classes[0]->HInstance(), lib_->instance);
  EXPECT_EQ(lib_->classes[1]->HInstance(), lib_->instance) << "the sky helper's rollout comes from the deliverable";
  EXPECT_NE(lib_->instance, nullptr);
}

TEST_F(RendererDeliverableTest, CreatesTheRendererThroughTheHost) {
  // The renderer is found by super class and class ID alone, the same pair as the first row of the
  // table above.
  auto* renderer = static_cast<Renderer*>(
      GetCOREInterface()->CreateInstance(RENDERER_CLASS_ID, Class_ID(0x5E2C1A01, 0x3D8B7F41)));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->SuperClassID(), RENDERER_CLASS_ID);
  MSTR name;
  renderer->GetClassName(name);
  EXPECT_EQ(name, L"OstluneWildhold Render");
  MSTR platform;
  renderer->GetPlatformInformation(platform);
  EXPECT_EQ(platform, L"GPU (CUDA), CPU fallback");
  renderer->DeleteThis();

  auto* sky = static_cast<Object*>(GetCOREInterface()->CreateInstance(HELPER_CLASS_ID, Class_ID(0x5E2C1A02, 0x3D8B7F42)));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->SuperClassID(), HELPER_CLASS_ID);
  ASSERT_NE(sky->GetParamBlock(0), nullptr) << "made with its parameter block";
  EXPECT_EQ(sky->GetParamBlock(0)->NumParams(), 19);
  INode* node = GetCOREInterface()->CreateObjectNode(sky);
  // No name is passed here, and the node comes out with the helper's internal name.
  EXPECT_STREQ(node->GetName(), L"WildholdSky");

  // Each element kind through the host, as the user adds it to the render-element list.
  for (int kind = 0; kind < 12; ++kind) {
    SCOPED_TRACE(kind);
    // kind 0 gives 0x5E2C1A30 and kind 11 gives 0x5E2C1A3B, the twelve element IDs in table order,
    // so each element's name is checked against the descriptor at kind + 2, past the renderer and
    // the sky.
    const Class_ID id(0x5E2C1A30 + static_cast<ULONG>(kind), 0x6C19E4A7);
    auto* element = static_cast<IRenderElement*>(GetCOREInterface()->CreateInstance(RENDER_ELEMENT_CLASS_ID, id));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->ClassID(), id);
    EXPECT_EQ(element->SuperClassID(), RENDER_ELEMENT_CLASS_ID);
    EXPECT_STREQ(element->ElementName(), lib_->classes[static_cast<std::size_t>(kind) + 2]->ClassName());
    EXPECT_TRUE(element->IsEnabled());
    ASSERT_NE(element->GetParamBlock(0), nullptr);
    element->DeleteThis();
  }
}

TEST_F(RendererDeliverableTest, PublishesItsScriptFunctionsAndItsRenderSetupPages) {
  const std::vector<MSTR> expected = {L"whdSet",           L"whdGet",      L"whdPreset", L"whdReset",
                                      L"whdCloudPlayback", L"whdPlayback", L"whdVersion"};
  // The vector comparison checks the order of the registered names as well as their contents.
  EXPECT_EQ(tc::PrimitiveNames(), expected);
  Value* version = tc::CallPrimitive(L"whdVersion", {});
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->to_string(), L"0.2.0");

  // The pages come from the templates the deliverable registered under its own module.
  auto* renderer = static_cast<Renderer*>(
      GetCOREInterface()->CreateInstance(RENDERER_CLASS_ID, Class_ID(0x5E2C1A01, 0x3D8B7F41)));
  ASSERT_NE(renderer, nullptr);
  {
    tc::RenderSetup setup(*renderer);
    ASSERT_EQ(setup.Pages().size(), 8u);
    EXPECT_NE(GetDlgItem(setup.Page(7001), 7287), nullptr);
    EXPECT_EQ(simwin::WindowClassName(GetDlgItem(setup.Page(7001), 7287)), L"SPINNER");
    // whdSet reaches the open page through the settings refresh the deliverable registered.
    std::string error;
    // Setting aa to 9 must show as the text of item 7286 on the page already open, without
    // reopening the setup.
    ASSERT_NE(tc::CallPrimitive(L"whdSet", {new String(L"aa"), new Integer(9)}, &error), nullptr) << error;
    EXPECT_EQ(simwin::testcontrol::ItemText(setup.Page(7001), 7286), L"9");
  }
  // The renderer is deleted only after the setup's scope has closed its pages.
  renderer->DeleteThis();
  tc::CollectValues();
}

TEST_F(RendererDeliverableTest, RegistersItsNotificationsOnceInOrder) {
  auto init = Entry<int (*)()>("LibInitialize");
  // With the loader's call this makes three calls in all, yet six registrations remain, so
  // repeated initialization registers nothing more.
  EXPECT_EQ(init(), 1);  // the loader called it once already
  EXPECT_EQ(init(), 1);
  const std::vector<tc::NotificationRecord> regs = tc::Notifications();
  ASSERT_EQ(regs.size(), 6u);
  const int codes[6] = {5, 7, 9, 6, 10, 73};
  // Each registration is checked for its code in this exact order, a null parameter, and a
  // procedure whose load base is the library's own.
  for (std::size_t i = 0; i < regs.size(); ++i) {
    EXPECT_EQ(regs[i].code, codes[i]) << i;
    EXPECT_EQ(regs[i].param, nullptr) << i;
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(regs[i].proc), &info), 0);
    EXPECT_EQ(info.dli_fbase, Base()) << "registered from the deliverable";
  }
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(regs[i].proc, regs[0].proc) << "the scene-reset callback";
  EXPECT_NE(regs[5].proc, regs[0].proc) << "the shutdown callback";
  // Broadcasting each registered code answers 1.
  for (int code : codes) EXPECT_EQ(BroadcastNotification(code), 1) << code;
}

TEST_F(RendererDeliverableTest, ExportsItsEntryPointsAndNoRuntime) {
  std::string error;
  // The exported names are read from the library file on disk through its path, not from the
  // loaded image.
  const std::vector<std::string> symbols = simhost::testing::ExportedSymbols(RENDERER_PLUGIN_PATH, error);
  ASSERT_FALSE(symbols.empty()) << error;
  for (const char* entry : {"DllMain", "LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion",
                            "LibInitialize", "LibShutdown", "NvOptimusEnablementCuda"})
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), entry), symbols.end()) << entry;
  // rfind with position 0 returns 0 only when the name starts with the prefix, so no export may
  // begin with cuda; NvOptimusEnablementCuda passes because the prefix only ends that name.
  for (const std::string& s : symbols) EXPECT_NE(s.rfind("cuda", 0), 0u) << s << " belongs to the shared runtime";
}

}  // namespace
