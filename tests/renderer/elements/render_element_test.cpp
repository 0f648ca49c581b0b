/*
 * Tests the renderer's twelve render-element kinds. It checks each descriptor's names and ids, the
 * single parameter block that holds every setting, the fallback to the class name, and cloning. It
 * also covers an element being loaded before its block arrives, and CollectElementOutputs, which
 * picks enabled elements of these kinds that have a bitmap out of a host list. Elements are made
 * through ElementDescs and freed with DeleteThis by ElementPtr, and host state is reset around
 * each test.
 */
#include "renderer/elements/element_desc.h"
#include "renderer/elements/element_outputs.h"
#include "renderer/elements/render_element.h"

#include "engines/finish/host_bitmaps.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/params/param_block.h"
#include "platform/host/render/bitmap.h"
#include "tests/renderer/foreign_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tc = simhost::testcontrol;

namespace {

// Host objects are released through DeleteThis, not delete.
struct Deleter {
  void operator()(ReferenceTarget* t) const { t->DeleteThis(); }
};
using ElementPtr = std::unique_ptr<owelem::OWElement, Deleter>;

// Creates the kind through its descriptor. With loading set, the element has no block until the
// host restores one, as the loading test shows.
ElementPtr Make(int kind, bool loading = false) {
  return ElementPtr(static_cast<owelem::OWElement*>(owelem::ElementDescs[kind].Create(loading ? TRUE : FALSE)));
}

// Widens byte by byte, which gives the right text only for ASCII names.
std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

class RenderElementTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

TEST_F(RenderElementTest, EveryKindIsMadeWithItsIdsNamesAndDefaults) {
  const wchar_t* internal[12] = {L"WHD_Alpha",     L"WHD_CloudsOnly", L"WHD_SkyBackground", L"WHD_DirectSun",
                                 L"WHD_SkylightGI", L"WHD_GroundBounce", L"WHD_Haze",        L"WHD_ZDepth",
                                 L"WHD_Velocity",  L"WHD_Thickness",  L"WHD_SunShadow",     L"WHD_RawDepth"};
  for (int kind = 0; kind < 12; ++kind) {
    SCOPED_TRACE(kind);
    owelem::ElemDesc& desc = owelem::ElementDescs[kind];
    // The host lists each kind under the name the finish writes its pixels under.
    const std::wstring name = Wide(RenderElementName(kind));
    EXPECT_EQ(desc.ClassName(), name);
    EXPECT_STREQ(desc.InternalName(), internal[kind]);
    EXPECT_EQ(desc.SuperClassID(), 0x1150u);
    // Class ids are consecutive in part A (kind 7 has 0x5E2C1A37), and ElementKindOf maps an id
    // back to its kind.
    EXPECT_EQ(desc.ClassID(), Class_ID(0x5E2C1A30 + static_cast<ULONG>(kind), 0x6C19E4A7));
    EXPECT_EQ(owelem::ElementKindOf(desc.ClassID()), kind);

    ElementPtr e = Make(kind);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind(), kind);
    EXPECT_EQ(e->ClassID(), desc.ClassID());
    EXPECT_EQ(e->SuperClassID(), RENDER_ELEMENT_CLASS_ID);
    MSTR className;
    e->GetClassName(className);
    EXPECT_EQ(className, name);
    EXPECT_EQ(e->ElementName(), name);
    EXPECT_TRUE(e->IsEnabled());
    EXPECT_TRUE(e->IsFilterEnabled());
    // The non-null sentinel shows that GetPBBitmap writes null when no bitmap is set, rather than
    // leaving the pointer untouched.
    PBBitmap* output = reinterpret_cast<PBBitmap*>(1);
    e->GetPBBitmap(output);
    EXPECT_EQ(output, nullptr);

    // One block, "params", as reference 0 and sub-animatable 0.
    IParamBlock2* pb = e->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->ID(), 0);
    EXPECT_EQ(pb->GetDesc()->int_name, L"params");
    EXPECT_EQ(pb->GetDesc()->flags & P_AUTO_UI, 0) << "no user interface";
    // Four parameters, with ids 0 to 3 in the order listed below.
    ASSERT_EQ(pb->NumParams(), 4);
    const std::pair<const wchar_t*, ParamType2> params[4] = {
        {L"enabled", TYPE_BOOL}, {L"filterOn", TYPE_BOOL}, {L"elementName", TYPE_STRING}, {L"bitmap", TYPE_BITMAP}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pb->GetParamDef(static_cast<ParamID>(i)).int_name, params[i].first);
      EXPECT_EQ(pb->GetParameterType(static_cast<ParamID>(i)), params[i].second);
    }
    EXPECT_EQ(e->GetReference(0), pb);
    EXPECT_EQ(e->SubAnim(0), pb);
    EXPECT_EQ(e->SubAnimName(0), L"Parameters");
    EXPECT_EQ(e->GetParamBlockByID(0), pb);
    EXPECT_EQ(e->NumRefs(), 1);
    EXPECT_EQ(e->NumSubs(), 1);
    EXPECT_EQ(e->NumParamBlocks(), 1);
    // Only index and id 0 exist; index 1 gives null and an empty sub-animatable name.
    EXPECT_EQ(e->GetParamBlock(1), nullptr);
    EXPECT_EQ(e->GetParamBlockByID(1), nullptr);
    EXPECT_EQ(e->GetReference(1), nullptr);
    EXPECT_EQ(e->SubAnim(1), nullptr);
    EXPECT_EQ(e->SubAnimName(1), L"");
  }
  // Names exist only for kinds 0 to 11.
  EXPECT_EQ(owelem::ElementClassName(12), nullptr);
  EXPECT_EQ(owelem::ElementClassName(-1), nullptr);
}

TEST_F(RenderElementTest, SettingsLiveInTheBlockAndTheNameFallsBackToTheClassName) {
  // Kind 7's class name is the fallback checked further down.
  ElementPtr e = Make(7);  // "WHD Z Depth"
  Bitmap output(4, 4);
  PBBitmap given(&output);
  PBBitmap* in = &given;
  e->SetPBBitmap(in);
  e->SetEnabled(FALSE);
  e->SetFilterEnabled(FALSE);
  e->SetElementName(L"depth pass");
  EXPECT_FALSE(e->IsEnabled());
  EXPECT_FALSE(e->IsFilterEnabled());
  EXPECT_STREQ(e->ElementName(), L"depth pass");
  PBBitmap* out = nullptr;
  e->GetPBBitmap(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->bm, &output);
  EXPECT_NE(out, &given) << "the block keeps its own copy";
  // The enabled setting is read from the block, which holds 0 after SetEnabled(FALSE).
  EXPECT_EQ(e->GetParamBlock(0)->GetInt(owelem::elem_enabled), 0);

  // A null name and an empty name both fall back to the class name.
  for (const wchar_t* none : {static_cast<const wchar_t*>(nullptr), L""}) {
    e->SetElementName(none);
    EXPECT_STREQ(e->ElementName(), L"WHD Z Depth");
  }
  PBBitmap* cleared = nullptr;
  // Passing a null bitmap pointer clears the stored bitmap.
  e->SetPBBitmap(cleared);
  e->GetPBBitmap(out);
  EXPECT_EQ(out, nullptr);
}

TEST_F(RenderElementTest, ACloneKeepsItsKindAndACopyOfItsParameters) {
  ElementPtr e = Make(3);
  Bitmap output(2, 2);
  PBBitmap given(&output);
  PBBitmap* in = &given;
  e->SetPBBitmap(in);
  e->SetElementName(L"sun");
  e->SetFilterEnabled(FALSE);
  RemapDir remap;
  // The clone gets its own block, owned by the copy, with the same values and the same bitmap
  // pointer.
  ElementPtr copy(static_cast<owelem::OWElement*>(e->Clone(remap)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Kind(), 3);
  EXPECT_EQ(copy->ClassID(), e->ClassID());
  ASSERT_NE(copy->GetParamBlock(0), nullptr);
  EXPECT_NE(copy->GetParamBlock(0), e->GetParamBlock(0));
  EXPECT_EQ(copy->GetParamBlock(0)->GetOwner(), copy.get());
  EXPECT_STREQ(copy->ElementName(), L"sun");
  EXPECT_FALSE(copy->IsFilterEnabled());
  EXPECT_TRUE(copy->IsEnabled());
  PBBitmap* out = nullptr;
  copy->GetPBBitmap(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->bm, &output);
  // The copies are apart.
  copy->SetElementName(L"other");
  EXPECT_STREQ(e->ElementName(), L"sun");
}

TEST_F(RenderElementTest, AnElementBeingLoadedWaitsForItsBlock) {
  // Before the block arrives, the getters return fixed answers: disabled, filter on, the class
  // name and no bitmap. The setters have no effect.
  ElementPtr e = Make(0, true);
  EXPECT_EQ(e->GetParamBlock(0), nullptr);
  EXPECT_FALSE(e->IsEnabled());
  EXPECT_TRUE(e->IsFilterEnabled());
  EXPECT_STREQ(e->ElementName(), L"WHD Alpha");
  e->SetEnabled(TRUE);
  e->SetElementName(L"ignored");
  PBBitmap* out = reinterpret_cast<PBBitmap*>(1);
  e->GetPBBitmap(out);
  EXPECT_EQ(out, nullptr);
  // The host restores the block as reference 0.
  IParamBlock2* pb = CreateParameterBlock2(&owelem::ElementParams[0], nullptr);
  e->ReplaceReference(0, pb);
  // Once reference 0 holds a block, values are read from it, and a fresh block has enabled on.
  EXPECT_EQ(e->GetParamBlock(0), pb);
  EXPECT_TRUE(e->IsEnabled());
  EXPECT_STREQ(e->ElementName(), L"WHD Alpha") << "a block without a name";
}

// CollectElementOutputs keeps list order and drops elements with no bitmap, disabled elements and
// foreign classes.
TEST_F(RenderElementTest, ARenderWritesOnlyEnabledElementsOfItsOwnKindsWithABitmap) {
  Bitmap a(2, 2), b(2, 2), c(2, 2);
  PBBitmap pa(&a), pb(&b), pc(&c);
  simhost::RenderElementList list;
  auto add = [&](int kind, PBBitmap* output) {
    ElementPtr e = Make(kind);
    if (output) e->SetPBBitmap(output);
    owelem::OWElement* raw = e.release();
    EXPECT_TRUE(list.AddRenderElement(raw));
    return raw;
  };
  add(11, &pa);
  add(2, nullptr);                         // no bitmap
  add(0, &pb)->SetEnabled(FALSE);          // switched off
  // Another renderer's elements, one of them a near miss of our ids.
  list.AddRenderElement(new ForeignElement(Class_ID(0x5E2C1A3C, 0x6C19E4A7), &c));
  list.AddRenderElement(new ForeignElement(Class_ID(0x5E2C1A30, 0x6C19E4A8), &c));
  add(7, &pc);

  const std::vector<owelem::ElementOutput> outputs = owelem::CollectElementOutputs(&list);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].kind, 11);
  EXPECT_EQ(outputs[0].bitmap, &a);
  EXPECT_EQ(outputs[1].kind, 7);
  EXPECT_EQ(outputs[1].bitmap, &c);

  // An inactive list and a null list both give no outputs.
  list.SetElementsActive(false);
  EXPECT_TRUE(owelem::CollectElementOutputs(&list).empty());
  EXPECT_TRUE(owelem::CollectElementOutputs(nullptr).empty());
}

}  // namespace
