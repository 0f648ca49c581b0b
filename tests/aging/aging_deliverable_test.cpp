// The aging modifier as the host finds it in the OstluneWildhold file: class 1
// makes modifiers with their block, and the plant object's calls and script
// functions reach them once the file is loaded.
#include "aging/aging_params.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/scene/derived_object.h"
#include "platform/host/script/script_test_control.h"

#include <gtest/gtest.h>

namespace tc = simhost::testcontrol;

namespace {

class AgingDeliverableTest : public ::testing::Test {
protected:
  void SetUp() override {
    tc::ResetAll();
    tc::SetHostPluginVersion(WH_PLUGIN_API_VERSION);
    std::string error;
    lib_ = LoadPluginLibrary(WILDHOLD_PLUGIN_PATH, error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  void TearDown() override {
    tc::ResetAll();  // the scene goes before the plug-in's code
    std::string error;
    if (lib_) {
      EXPECT_TRUE(UnloadPluginLibrary(lib_, error)) << error;
    }
    tc::SetHostPluginVersion(kPluginApiVersion2027);
  }
  PluginLibrary* lib_ = nullptr;
};

TEST_F(AgingDeliverableTest, ClassOneMakesModifiersThatThePlantObjectReaches) {
  Interface7* ip = GetCOREInterface7();
  auto* mod = static_cast<Modifier*>(ip->CreateInstance(OSM_CLASS_ID, Class_ID(0x5E2C1B02, 0x2B8E04D6)));
  ASSERT_NE(mod, nullptr);
  ASSERT_NE(mod->GetParamBlockByID(kAgingParamsId), nullptr);
  EXPECT_EQ(mod->GetParamBlockByID(kAgingParamsId)->NumParams(), kAgingParamCount);
  mod->DeleteThis();

  // A plant object's AGE THE BUILDINGS, through the script function.
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh().setNumVerts(3);
  tri->GetMesh().setNumFaces(1);
  tri->GetMesh().setVert(1, 1.0f, 0.0f, 0.0f);
  tri->GetMesh().setVert(2, 0.0f, 1.0f, 0.0f);
  tri->GetMesh().faces[0].setVerts(0, 1, 2);
  INode* target = ip->CreateObjectNode(tri, L"Target");
  auto* plant = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x5E2C1B01, 0x1A7D93C5)));
  ASSERT_NE(plant, nullptr);
  INode* plantNode = ip->CreateObjectNode(plant);
  plant->GetParamBlockByID(kWildholdParamsId)->Append(pb_targets, 1, &target);
  std::string error;
  Value* count = tc::CallPrimitive(L"wildholdAgeTargets", {new MAXNode(plantNode)}, &error);
  ASSERT_NE(count, nullptr) << error;
  EXPECT_EQ(count->to_int(), 1);
  auto* stack = static_cast<IDerivedObject*>(target->GetObjectRef());
  ASSERT_EQ(stack->SuperClassID(), GEN_DERIVOB_CLASS_ID);
  EXPECT_EQ(stack->GetModifier(0)->ClassID(), Class_ID(0x5E2C1B02, 0x2B8E04D6));
  Value* info = tc::CallPrimitive(L"wildholdAgingInfo", {new MAXNode(target)}, &error);
  ASSERT_NE(info, nullptr) << error;
  EXPECT_EQ(std::wstring(info->to_string()).rfind(L"Year 0.0 (followed).", 0), 0u) << info->to_string();
}

}  // namespace
