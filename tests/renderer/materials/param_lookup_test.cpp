// Reading host objects by parameter name: the first present, readable name wins;
// otherwise the caller's value stays.
#include "renderer/materials/param_lookup.h"
#include "tests/renderer/materials/material_fixtures.h"

namespace {

using whtest::tc::ParamSpec;

// The material has two parameter blocks. "Roughness" in block 0 and "roughness" in block 1 differ
// only in case and value. Block 0 holds one parameter of each scalar type, and block 1 holds
// colours, two maps and a table, so every lookup test below can reach a match, a near miss and a
// name of the wrong type.
class ParamLookupTest : public whtest::RendererMaterialsTest {
protected:
  void SetUp() override {
    RendererMaterialsTest::SetUp();
    map_ = whtest::ConstantMap(AColor(1, 1, 1, 1));
    // In each entry the leading number picks the block, followed by name, type and value. Scalars
    // keep their value in the red channel. "map" also carries map_, while "emptyMap" holds no map.
    mtl_ = whtest::tc::MakeBlockMtl(L"Some Renderer Mtl", Class_ID(5, 5),
                                    {{0, L"Roughness", TYPE_FLOAT, AColor(0.3f, 0, 0, 0)},
                                     {0, L"flt", TYPE_FLOAT, AColor(0.25f, 0, 0, 0)},
                                     {0, L"ang", TYPE_ANGLE, AColor(1.5f, 0, 0, 0)},
                                     {0, L"pct", TYPE_PCNT_FRAC, AColor(0.5f, 0, 0, 0)},
                                     {0, L"wld", TYPE_WORLD, AColor(7.0f, 0, 0, 0)},
                                     {0, L"int", TYPE_INT, AColor(3.0f, 0, 0, 0)},
                                     {0, L"bool", TYPE_BOOL, AColor(1.0f, 0, 0, 0)},
                                     {1, L"roughness", TYPE_FLOAT, AColor(0.9f, 0, 0, 0)},
                                     {1, L"col", TYPE_RGBA, AColor(0.1f, 0.2f, 0.3f, 1)},
                                     {1, L"col62", TYPE_COLOR, AColor(0.4f, 0.5f, 0.6f, 1)},
                                     {1, L"acol", TYPE_FRGBA, AColor(0.7f, 0.8f, 0.9f, 0.1f)},
                                     {1, L"emptyMap", TYPE_TEXMAP},
                                     {1, L"map", TYPE_TEXMAP, {}, map_},
                                     {1, L"ids", TYPE_INT_TAB}});
  }
  void TearDown() override {
    mtl_->DeleteThis();
    RendererMaterialsTest::TearDown();
  }

  Texmap* map_ = nullptr;
  Mtl* mtl_ = nullptr;
};

// "ROUGHNESS" resolves to block 0's "Roughness" even though block 1 has "roughness". This shows
// that blocks are searched in order and case is ignored. "rough" finding nothing shows that a
// prefix is not a match, and a null object yields no reference.
TEST_F(ParamLookupTest, FindsTheFirstNameIgnoringCaseOverBlocksInOrder) {
  const auto ref = FindParamByName(mtl_, L"ROUGHNESS");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->block, mtl_->GetParamBlock(0));
  EXPECT_EQ(ref->type, TYPE_FLOAT);
  const auto col = FindParamByName(mtl_, L"Col62");
  ASSERT_TRUE(col);
  EXPECT_EQ(col->block, mtl_->GetParamBlock(1));
  EXPECT_EQ(col->type, TYPE_COLOR);
  EXPECT_FALSE(FindParamByName(mtl_, L"rough"));
  EXPECT_FALSE(FindParamByName(nullptr, L"roughness"));
}

// Float reads accept angle, percent, world, int and bool parameters as numbers. They pass over
// names whose type is a colour, a map or missing, and try the next name in the list.
TEST_F(ParamLookupTest, TypedReadsSkipNamesOfOtherTypes) {
  const struct {
    std::initializer_list<const MCHAR*> names;
    bool found;
    float value;
  } floats[] = {
      {{L"missing", L"flt"}, true, 0.25f}, {{L"ang"}, true, 1.5f},           {{L"pct"}, true, 0.5f},
      {{L"wld"}, true, 7.0f},              {{L"col", L"int"}, true, 3.0f},   {{L"bool"}, true, 1.0f},
      {{L"map", L"acol"}, false, 42.0f},   {{L"missing"}, false, 42.0f},     {{}, false, 42.0f},
  };
  // For example {"col", "int"} skips the colour and returns 3. {"map", "acol"} has no readable
  // name, so the call returns false and v keeps the caller's 42.
  for (const auto& c : floats) {
    float v = 42.0f;  // the caller's default
    EXPECT_EQ(GetFloatParam(mtl_, 0, c.names, v), c.found) << *c.names.begin();
    EXPECT_FLOAT_EQ(v, c.value);
  }

  bool b = false;
  EXPECT_TRUE(GetBoolParam(mtl_, 0, {L"flt", L"int"}, b));  // a float is no boolean
  EXPECT_TRUE(b);
  // When neither name is readable as a boolean, the false return leaves the caller's true in
  // place.
  b = true;
  EXPECT_FALSE(GetBoolParam(mtl_, 0, {L"col", L"missing"}, b));
  EXPECT_TRUE(b);

  // Colour reads take TYPE_RGBA, TYPE_COLOR and TYPE_FRGBA, and the name match ignores case
  // ("COL62"). A float name is skipped, and an int alone fails with c left at 9.
  Color c(9, 9, 9);
  EXPECT_TRUE(GetColorParam(mtl_, 0, {L"flt", L"col"}, c));
  EXPECT_FLOAT_EQ(c.b, 0.3f);
  EXPECT_TRUE(GetColorParam(mtl_, 0, {L"COL62"}, c));
  EXPECT_FLOAT_EQ(c.r, 0.4f);
  EXPECT_TRUE(GetColorParam(mtl_, 0, {L"acol"}, c));
  EXPECT_FLOAT_EQ(c.g, 0.8f);
  c = Color(9, 9, 9);
  EXPECT_FALSE(GetColorParam(mtl_, 0, {L"int"}, c));
  EXPECT_FLOAT_EQ(c.r, 9.0f);

  // A map parameter that holds nothing is passed over.
  EXPECT_EQ(GetTexmapParam(mtl_, 0, {L"emptyMap", L"map"}), map_);
  // The first name holds no map and the second is not a map parameter, so the result is null
  // rather than an error.
  EXPECT_EQ(GetTexmapParam(mtl_, 0, {L"emptyMap", L"flt"}), nullptr);
  EXPECT_EQ(GetTexmapParam(nullptr, 0, {L"map"}), nullptr);
}

// Only ASCII letters are lowered, so U+00C9 keeps its case. A null object gives an empty name.
TEST_F(ParamLookupTest, LowerCasesClassNames) {
  EXPECT_EQ(LowerClassName(mtl_), L"some renderer mtl");
  EXPECT_EQ(LowerClassName(nullptr), L"");
  EXPECT_EQ(LowerAscii(L"Ab-Z\u00c9"), L"ab-z\u00c9");
}

}  // namespace
