// The plant material on the simulated host: the four slots of the multi-
// material, the parameter search by name, the Standard fallback, and a node's
// own material left alone.
#include "../plant_scene.h"

#include "plants/materials/plant_materials.h"
#include "platform/host/materials/block_mtl.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/materials/std_mtl.h"

using namespace plant_test;

namespace {

// TearDown makes the physical material class present again, so a test that hides it leaves later
// tests unaffected.
class PlantMaterials : public PlantScene {
protected:
  void TearDown() override {
    simhost::testcontrol::SetPhysicalMaterialClassPresent(true);
    PlantScene::TearDown();
  }
  static float Float(Mtl* m, const wchar_t* name) { return Param(m, name).first->GetFloat(Param(m, name).second); }
  static int Int(Mtl* m, const wchar_t* name) { return Param(m, name).first->GetInt(Param(m, name).second); }
  static AColor Colour(Mtl* m, const wchar_t* name) {
    return Param(m, name).first->GetAColor(Param(m, name).second);
  }
  // Param looks the name up across the material's parameter blocks and returns the block and
  // parameter id; the helpers above read through that pair.
  static std::pair<IParamBlock2*, ParamID> Param(Mtl* m, const wchar_t* name) {
    auto found = static_cast<simhost::BlockMtl*>(m)->Find(name);
    EXPECT_NE(found.first, nullptr) << name;
    return found;
  }
  // The colour channels and the alpha are compared separately, with float tolerance.
  static void ExpectColour(const AColor& got, const Color& want, float alpha) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.a, alpha);
  }
  // Each node gets a new, empty tri object and starts with no material.
  INode* NewNode() { return ip()->CreateObjectNode(CreateNewTriObject(), L"Plants"); }
};

// The slots follow material id order: bark, leaf, petal, glow.
TEST_F(PlantMaterials, FourPhysicalSlotsInMaterialIdOrder) {
  INode* node = NewNode();
  AssignPlantMaterials(node);
  Mtl* mtl = node->GetMtl();
  ASSERT_NE(mtl, nullptr);
  ASSERT_TRUE(mtl->IsMultiMtl());
  auto* multi = static_cast<MultiMtl*>(mtl);
  EXPECT_EQ(multi->GetName(), L"OstluneWildhold Plants");
  ASSERT_EQ(multi->NumSubMtls(), 4);
  const wchar_t* names[4] = {L"Wildhold Bark", L"Wildhold Leaf", L"Wildhold Petal", L"Wildhold Glow"};
  const Color colours[4] = {Color(0.28f, 0.22f, 0.15f), Color(0.2f, 0.4f, 0.12f), Color(0.85f, 0.7f, 0.2f),
                            Color(0.3f, 1.0f, 0.85f)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Mtl* sub = multi->GetSubMtl(i);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->ClassID(), kPhysicalMaterialClassId);
    EXPECT_EQ(sub->GetName(), names[i]);
    EXPECT_EQ(multi->GetSubMtlName(i), names[i]);
    ExpectColour(Colour(sub, L"base_color"), colours[i], 1.0f);
    EXPECT_FLOAT_EQ(Float(sub, L"roughness"), 0.6f);
    // Only bark is single-sided, and only glow emits.
    EXPECT_EQ(Int(sub, L"thin_walled"), i >= 1 ? 1 : 0);
    EXPECT_FLOAT_EQ(Float(sub, L"emission"), i == 3 ? 1.0f : 0.0f);
    // The host keeps its emission colour at an id of 0x8000: left as it was.
    ExpectColour(Colour(sub, L"emit_color"), Color(1.0f, 1.0f, 1.0f), 1.0f);
  }
}

TEST_F(PlantMaterials, WithoutThePhysicalClassTheSlotsAreStandardMaterials) {
  simhost::testcontrol::SetPhysicalMaterialClassPresent(false);
  // Without the physical class, MakePlantMaterial gives no material, and the slots below fall back
  // to Standard ones.
  EXPECT_EQ(MakePlantMaterial(L"x", Color(1, 1, 1), false, false), nullptr);
  INode* node = NewNode();
  AssignPlantMaterials(node);
  auto* multi = static_cast<MultiMtl*>(node->GetMtl());
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->NumSubMtls(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // kPlantMaterialSlots supplies each slot's expected name and colour.
    const PlantMaterialSlot& slot = kPlantMaterialSlots[i];
    Mtl* sub = multi->GetSubMtl(i);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->ClassID(), STANDARD_MTL_CLASS_ID);
    auto* std = static_cast<StdMat2*>(sub);
    EXPECT_EQ(std->GetName(), slot.name);
    EXPECT_EQ(multi->GetSubMtlName(i), slot.name);
    ExpectColour(AColor(std->GetDiffuse()), slot.colour, 1.0f);
    EXPECT_EQ(std->GetTwoSided(), i >= 1 ? TRUE : FALSE);
    // Glow lights itself with its own slot colour, and the other slots keep self-illumination off.
    EXPECT_EQ(std->GetSelfIllumColorOn(), i == 3 ? TRUE : FALSE);
    if (i == 3) ExpectColour(AColor(std->GetSelfIllumColor()), slot.colour, 1.0f);
  }
}

// The first parameter of the name wins, over the blocks in order, and one
// with an id of 0x8000 or above is not set: the search does not go on.
TEST_F(PlantMaterials, TheSearchTakesTheFirstExactNameAndLeavesHighIdsAlone) {
  // The descriptors are static and their parameters are added through a once-initialised static,
  // so a repeated run does not add them twice.
  static ParamBlockDesc2 first(0, L"first", 0, nullptr, 0, 0);
  static ParamBlockDesc2 second(1, L"second", 0, nullptr, 0, 1);
  static const bool built = [] {
    // The roughness in the first block sits at a high id, so the search finds it first, stops
    // there, and reports failure; the second block's roughness keeps 0.25.
    first.AddParam(static_cast<ParamID>(0x8001), L"roughness", TYPE_FLOAT, P_ANIMATABLE).Default(0.25f);
    first.AddParam(1, L"emission", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
    second.AddParam(0, L"roughness", TYPE_FLOAT, P_ANIMATABLE).Default(0.25f);
    second.AddParam(1, L"base_color", TYPE_FRGBA, P_ANIMATABLE).Default(AColor(0.5f, 0.5f, 0.5f, 1.0f));
    second.AddParam(2, L"emission", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
    return true;
  }();
  (void)built;
  // The blocks are searched in the order given here, first before second.
  auto* m = new simhost::BlockMtl(L"Fixture", Class_ID(0x7E57, 0x30), {&first, &second}, L"base_color");
  IParamBlock2* a = m->GetParamBlock(0);
  IParamBlock2* b = m->GetParamBlock(1);

  EXPECT_FALSE(SetParamByName(m, L"roughness", 0.6f, 0));
  EXPECT_FLOAT_EQ(a->GetFloat(static_cast<ParamID>(0x8001)), 0.25f);
  EXPECT_FLOAT_EQ(b->GetFloat(0), 0.25f);

  // Emission is found in the first block, so only that block's copy changes and the second's stays
  // 0.
  EXPECT_TRUE(SetParamByName(m, L"emission", 1.0f, 0));
  EXPECT_FLOAT_EQ(a->GetFloat(1), 1.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(2), 0.0f);

  // base_color exists only in the second block, so the search finds it there.
  EXPECT_TRUE(SetParamByName(m, L"base_color", AColor(0.1f, 0.2f, 0.3f, 1.0f), 0));
  ExpectColour(b->GetAColor(1), Color(0.1f, 0.2f, 0.3f), 1.0f);

  EXPECT_FALSE(SetParamByName(m, L"Base_Color", AColor(1, 1, 1, 1), 0));  // names match exactly
  EXPECT_FALSE(SetParamByName(m, L"thin_walled", 1, 0));                  // a name it lacks
  // The material belongs to no node, so the test frees it itself.
  m->DeleteThis();
}

TEST_F(PlantMaterials, ANodesOwnMaterialIsKept) {
  INode* node = NewNode();
  StdMat2* own = NewDefaultStdMat();
  node->SetMtl(own);
  AssignPlantMaterials(node);
  // A node that already has a material keeps that same object.
  EXPECT_EQ(node->GetMtl(), own);
  // A null node is passed too; the test only needs the call to return.
  AssignPlantMaterials(nullptr);
}

// Planting gives the node the material once; after the user deletes it, the
// next plan gives it a fresh one, and a material of the user's stays.
TEST_F(PlantMaterials, PlantingAssignsAFreshMaterialAfterTheUserDeletesIt) {
  INode* ground = AddGround(true, 6, 2.0f, 38);  // a lawn
  WildholdObj* obj = AddPlant({ground});
  // Adding the plant assigns nothing; the material comes with the first build.
  EXPECT_EQ(plantNode->GetMtl(), nullptr);
  obj->BuildMesh(0);
  Mtl* first = plantNode->GetMtl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), L"OstluneWildhold Plants");

  // Clearing the material stands for the user deleting it, and marking the plan dirty makes the
  // next build plan again and assign a fresh one.
  plantNode->SetMtl(nullptr);
  obj->planDirty = 1;
  obj->BuildMesh(0);
  Mtl* fresh = plantNode->GetMtl();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsMultiMtl());
  EXPECT_EQ(static_cast<MultiMtl*>(fresh)->NumSubMtls(), 4);

  // A material the user set is kept, even across a new plan.
  StdMat2* own = NewDefaultStdMat();
  plantNode->SetMtl(own);
  obj->planDirty = 1;
  obj->BuildMesh(0);
  EXPECT_EQ(plantNode->GetMtl(), own);
}

}  // namespace
