// Host materials to PBR records: one table of materials as artists set them up,
// each with the record fields it must give.
#include "renderer/materials/material_convert.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <functional>
#include <string>

namespace {

namespace tc = whtest::tc;
using owgpu::MeshMaterial;
using tc::LambdaCoords;

// One conversion's output: the record, and the scene whose texture list the conversion appends to.
struct Converted {
  MeshMaterial rec;
  owgpu::MeshScene scene;
};

// One named table row: make builds the material, which may be null, and check inspects the
// converted output.
struct Case {
  std::string name;
  std::function<Mtl*()> make;
  std::function<void(const Converted&)> check;
};

void ExpectColour(const float c[3], float r, float g, float b, const std::string& what) {
  EXPECT_NEAR(c[0], r, 1e-6f) << what;
  EXPECT_NEAR(c[1], g, 1e-6f) << what;
  EXPECT_NEAR(c[2], b, 1e-6f) << what;
}

// A new Physical material with the case's parameters set on it.
Mtl* Physical(std::function<void(Mtl*)> set) {
  Mtl* m = whtest::NewPhysical();
  set(m);
  return m;
}

// A new Standard material with the case's setters applied.
Mtl* Standard(std::function<void(StdMat2*)> set) {
  StdMat2* m = whtest::NewStandard();
  set(m);
  return m;
}

class MaterialConvertTest : public whtest::RendererMaterialsTest {};

TEST_F(MaterialConvertTest, MaterialsGiveTheirRecords) {
  const Case cases[] = {
      {"null material: the record defaults", [] { return nullptr; },
       [](const Converted& c) {
         // A null material still yields a record: grey 0.7, no base texture (-1) and IOR 1.5.
         ExpectColour(c.rec.baseColor, 0.7f, 0.7f, 0.7f, "base");
         EXPECT_EQ(c.rec.baseTexture, -1);
         EXPECT_FLOAT_EQ(c.rec.ior, 1.5f);
       }},
      {"base weight scales the base colour",
       [] {
         return Physical([](Mtl* m) {
           tc::SetParam(m, L"base_color", AColor(0.8f, 0.2f, 0.2f, 1.0f));
           tc::SetParam(m, L"base_weight", 0.5f);
           tc::SetParam(m, L"roughness", 0.3f);
         });
       },
       [](const Converted& c) {
         // Base colour times base weight: (0.8, 0.2, 0.2) × 0.5 = (0.4, 0.1, 0.1).
         ExpectColour(c.rec.baseColor, 0.4f, 0.1f, 0.1f, "base");
         EXPECT_FLOAT_EQ(c.rec.roughness, 0.3f);
         EXPECT_EQ(c.rec.water, 0);
       }},
      {"inverted roughness", [] { return Physical([](Mtl* m) {
                                   tc::SetParam(m, L"roughness", 0.3f);
                                   // roughness_inv flips the value: 1 - 0.3 = 0.7.
                                   tc::SetParam(m, L"roughness_inv", 1);
                                 }); },
       [](const Converted& c) { EXPECT_FLOAT_EQ(c.rec.roughness, 0.7f); }},
      {"glossiness without roughness",
       [] {
         // This material has no roughness parameter, so glossiness 0.8 is read as roughness 1 -
         // 0.8 = 0.2.
         return tc::MakeBlockMtl(L"GlossMtl", Class_ID(9, 1), {{0, L"glossiness", TYPE_FLOAT, AColor(0.8f, 0, 0, 0)}});
       },
       [](const Converted& c) { EXPECT_NEAR(c.rec.roughness, 0.2f, 1e-6f); }},
      {"glass: transmission caps the roughness and makes water",
       [] { return Physical([](Mtl* m) {
                tc::SetParam(m, L"transparency", 1.0f);
                tc::SetParam(m, L"roughness", 0.6f);
                tc::SetParam(m, L"trans_ior", 5.0f);
                tc::SetParam(m, L"trans_color", AColor(2.0f, 0.5f, -1.0f, 1.0f));
              }); },
       [](const Converted& c) {
         // Roughness 0.6 comes out as 0.3 and trans_ior 5 as 3. The transmission colour is clamped
         // to 0..1, so 2 becomes 1 and -1 becomes 0. Glass that is not thin-walled is marked as
         // water.
         EXPECT_FLOAT_EQ(c.rec.transmission, 1.0f);
         EXPECT_FLOAT_EQ(c.rec.roughness, 0.3f);
         EXPECT_FLOAT_EQ(c.rec.ior, 3.0f);
         ExpectColour(c.rec.transmissionColor, 1.0f, 0.5f, 0.0f, "transmission colour");
         EXPECT_EQ(c.rec.thinWalled, 0);
         EXPECT_EQ(c.rec.water, 1);
       }},
      {"thin-walled glass is no water", [] { return Physical([](Mtl* m) {
                                             tc::SetParam(m, L"transparency", 1.0f);
                                             tc::SetParam(m, L"thin_walled", 1);
                                           }); },
       [](const Converted& c) {
         // thin_walled 1 turns water off, even at full transparency.
         EXPECT_EQ(c.rec.thinWalled, 1);
         EXPECT_EQ(c.rec.water, 0);
       }},
      {"refraction colour as transmission",
       [] {
         // The Refraction colour (0.3, 0.6, 0.9) gives transmission 0.6. That value fits both the
         // channel mean and the green channel.
         return tc::MakeBlockMtl(L"Other", Class_ID(9, 2),
                                 {{0, L"Refraction", TYPE_RGBA, AColor(0.3f, 0.6f, 0.9f, 1)}});
       },
       [](const Converted& c) { EXPECT_NEAR(c.rec.transmission, 0.6f, 1e-6f); }},
      {"Standard at 50% opacity", [] { return Standard([](StdMat2* m) { m->SetOpacity(0.5f, 0); }); },
       [](const Converted& c) {
         // Transmission is 1 - opacity: 1 - 0.5 = 0.5. The material is thin-walled, is not water
         // and has no cutout texture.
         EXPECT_FLOAT_EQ(c.rec.transmission, 0.5f);
         EXPECT_EQ(c.rec.thinWalled, 1);
         EXPECT_EQ(c.rec.water, 0);
         EXPECT_EQ(c.rec.cutoutTexture, -1);
       }},
      {"Standard at 50% opacity with an opacity map cuts instead",
       [] { return Standard([](StdMat2* m) {
                m->SetOpacity(0.5f, 0);
                m->SetSubTexmap(ID_OP, whtest::ConstantMap(AColor(1, 1, 1, 1)));
              }); },
       [](const Converted& c) {
         // With an opacity map, the map becomes cutout texture 0 and transmission stays 0. The map
         // is the only texture.
         EXPECT_FLOAT_EQ(c.rec.transmission, 0.0f);
         EXPECT_EQ(c.rec.cutoutTexture, 0);
         EXPECT_EQ(c.scene.textures.size(), 1u);
       }},
      {"Standard roughness from shininess, its diffuse slot and its bump slot",
       [] { return Standard([](StdMat2* m) {
                m->SetShininess(0.75f, 0);
                m->SetSubTexmap(ID_DI, whtest::UvRampMap());
                m->SetSubTexmap(ID_BU, whtest::UvRampMap());
                m->SetTexmapAmt(ID_BU, 0.4f, 0);
              }); },
       [](const Converted& c) {
         // Shininess 0.75 gives roughness 1 - 0.75 = 0.25. Textures are numbered in the order they
         // are converted, diffuse 0 and bump 1. The base colour turns white under a texture.
         EXPECT_FLOAT_EQ(c.rec.roughness, 0.25f);
         EXPECT_EQ(c.rec.baseTexture, 0);
         ExpectColour(c.rec.baseColor, 1, 1, 1, "white under a texture");
         EXPECT_EQ(c.rec.bumpTexture, 1);
         EXPECT_FLOAT_EQ(c.rec.bumpAmount, 0.4f);  // the slot amount, no percentage rule
       }},
      {"a bump amount of 30 is a percentage", [] { return Physical([](Mtl* m) {
                                                   tc::SetParam(m, L"bump_map", whtest::UvRampMap());
                                                   tc::SetParam(m, L"bump_map_amt", 30.0f);
                                                 }); },
       [](const Converted& c) {
         // Amount 30 is read as a percentage: 30 / 100 = 0.3. In the next case 3 stays 3, so the
         // cut-off lies between the two.
         EXPECT_EQ(c.rec.bumpTexture, 0);
         EXPECT_FLOAT_EQ(c.rec.bumpAmount, 0.3f);
         EXPECT_EQ(c.rec.bumpIsNormalMap, 0);
       }},
      {"a bump amount of 3 stays", [] { return Physical([](Mtl* m) {
                                        tc::SetParam(m, L"bump_map", whtest::UvRampMap());
                                        tc::SetParam(m, L"bump_map_amt", 3.0f);
                                      }); },
       [](const Converted& c) { EXPECT_FLOAT_EQ(c.rec.bumpAmount, 3.0f); }},
      {"a switched-off bump map gives no bump", [] { return Physical([](Mtl* m) {
                                                     tc::SetParam(m, L"bump_map", whtest::UvRampMap());
                                                     tc::SetParam(m, L"bump_map_on", 0);
                                                   }); },
       [](const Converted& c) {
         // With bump_map_on 0 the map is not converted at all, so the scene gets no texture.
         EXPECT_EQ(c.rec.bumpTexture, -1);
         EXPECT_TRUE(c.scene.textures.empty());
       }},
      {"a normal-map wrapper bakes its input, times its strength",
       [] {
         return Physical([](Mtl* m) {
           auto* wrapper = whtest::CreateHostClass<Texmap>(TEXMAP_CLASS_ID, NORMAL_BUMP_CLASS_ID);
           tc::SetParam(wrapper, L"normal_map", whtest::ConstantMap(AColor(0.0f, 1.0f, 0.0f, 1.0f)));
           tc::SetParam(wrapper, L"mult_spin", 2.0f);
           tc::SetParam(m, L"bump_map", wrapper);
           tc::SetParam(m, L"bump_map_amt", 0.5f);
         });
       },
       [](const Converted& c) {
         // The wrapper's mult_spin of 2 times the slot amount of 0.5 gives 1.0. The input map is
         // baked and flagged as a normal map.
         EXPECT_EQ(c.rec.bumpIsNormalMap, 1);
         EXPECT_FLOAT_EQ(c.rec.bumpAmount, 1.0f);
         ASSERT_EQ(c.scene.textures.size(), 1u);
         EXPECT_EQ(c.scene.textures[0].pixels[0], 0xFF00FF00u);  // the input's green
       }},
      {"a normal-map wrapper without input bakes itself",
       [] {
         return Physical([](Mtl* m) {
           tc::SetParam(m, L"bump_map", whtest::CreateHostClass<Texmap>(TEXMAP_CLASS_ID, NORMAL_BUMP_CLASS_ID));
         });
       },
       [](const Converted& c) {
         // The wrapper alone still yields one baked texture, flagged as a normal map.
         EXPECT_EQ(c.rec.bumpIsNormalMap, 1);
         ASSERT_EQ(c.scene.textures.size(), 1u);
         EXPECT_EQ(c.scene.textures[0].pixels[0] & 0xFFu, 186u);  // 0.5 encoded with gamma 1/2.2
       }},
      {"a corner-evaluated bump map gives no bump",
       [] { return Physical([](Mtl* m) {
                // A map set to XYZ coordinates instead of UV gives no bump texture.
                tc::SetParam(m, L"bump_map", whtest::ConstantMap(AColor(1, 1, 1, 1), LambdaCoords::kXYZ));
              }); },
       [](const Converted& c) { EXPECT_EQ(c.rec.bumpTexture, -1); }},
      {"a material named lake in any case is water",
       [] {
         Mtl* m = whtest::NewPhysical();
         // "LaKe" in mixed case inside a longer name makes the material water.
         m->SetName(L"Mountain LaKe shore");
         return m;
       },
       [](const Converted& c) { EXPECT_EQ(c.rec.water, 1); }},
      {"the cloud material without the cloud product",
       [] { return tc::MakeBlockMtl(L"Cloud Material", kCloudMaterialClassId, {{0, L"densityMap", TYPE_TEXMAP}}); },
       [](const Converted& c) {
         // The cloud class id converts to an albedo of 0.8, no emission, and wrapLit 1.
         ExpectColour(c.rec.baseColor, 0.8f, 0.8f, 0.8f, "albedo");
         ExpectColour(c.rec.emission, 0, 0, 0, "emission");
         EXPECT_EQ(c.rec.wrapLit, 1);
       }},
      {"a texture that cannot be read keeps the colour",
       [] {
         return Physical([](Mtl* m) {
           tc::SetParam(m, L"base_color", AColor(0.3f, 0.6f, 0.9f, 1.0f));
           auto* tex = whtest::CreateHostClass<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
           tex->SetMapName(L"/nonexistent/wall.png");
           tc::SetParam(m, L"base_color_map", tex);
         });
       },
       [](const Converted& c) {
         // The unreadable file gives no texture, and the base colour stays as set instead of
         // turning white.
         EXPECT_EQ(c.rec.baseTexture, -1);
         ExpectColour(c.rec.baseColor, 0.3f, 0.6f, 0.9f, "base");
       }},
      {"a switched-off base map is not read", [] { return Physical([](Mtl* m) {
                                                   tc::SetParam(m, L"base_color_map", whtest::UvRampMap());
                                                   tc::SetParam(m, L"base_color_map_on", 0);
                                                 }); },
       [](const Converted& c) {
         // A switched-off map is not read. The base colour is 0.5, not the white used under a
         // texture.
         EXPECT_EQ(c.rec.baseTexture, -1);
         ExpectColour(c.rec.baseColor, 0.5f, 0.5f, 0.5f, "base");
       }},
      {"a base map on another channel comes from the corners",
       [] { return Physical([](Mtl* m) {
                tc::SetParam(m, L"base_color_map", whtest::ConstantMap(AColor(1, 0, 0, 1), LambdaCoords::kUV, 2));
              }); },
       [](const Converted& c) {
         // A map on channel 2 is not baked. baseFromCorners is set, and the base stays white.
         EXPECT_EQ(c.rec.baseFromCorners, 1);
         EXPECT_EQ(c.rec.baseTexture, -1);
         ExpectColour(c.rec.baseColor, 1, 1, 1, "base");
       }},
      {"a base map found by its slot name",
       [] {
         // None of these parameter names is known, so the slots are searched by name. "Diffuse
         // Roughness" is not taken, "Base Color" has no map, and "Base Color Map" gives the one
         // texture, index 0.
         return tc::MakeBlockMtl(L"Other", Class_ID(9, 3),
                                 {{0, L"tex0", TYPE_TEXMAP, {}, whtest::UvRampMap(), L"Diffuse Roughness"},
                                  {0, L"tex1", TYPE_TEXMAP, {}, nullptr, L"Base Color"},
                                  {0, L"tex2", TYPE_TEXMAP, {}, whtest::UvRampMap(), L"Base Color Map"}});
       },
       [](const Converted& c) {
         EXPECT_EQ(c.rec.baseTexture, 0);
         ASSERT_EQ(c.scene.textures.size(), 1u);
       }},
      {"a light material: its colour times its strength",
       [] {
         // The colour (1, 0.5, -0.25) times intensity 4 is (4, 2, -1), and the negative channel is
         // clamped to 0. The texmap becomes emission texture 0.
         return tc::MakeBlockMtl(L"CoronaLightMtl", Class_ID(9, 4),
                                 {{0, L"color", TYPE_RGBA, AColor(1.0f, 0.5f, -0.25f, 1)},
                                  {0, L"intensity", TYPE_FLOAT, AColor(4.0f, 0, 0, 0)},
                                  {0, L"texmap", TYPE_TEXMAP, {}, whtest::UvRampMap()}});
       },
       [](const Converted& c) {
         ExpectColour(c.rec.emission, 4.0f, 2.0f, 0.0f, "emission");
         EXPECT_EQ(c.rec.emissionTexture, 0);
       }},
      {"emission weight and luminance", [] { return Physical([](Mtl* m) {
                                            tc::SetParam(m, L"emission", 2.0f);
                                            tc::SetParam(m, L"emit_color", AColor(1.0f, 1.0f, 0.0f, 1.0f));
                                            tc::SetParam(m, L"emit_luminance", 3000.0f);
                                            tc::SetParam(m, L"emit_color_map", whtest::UvRampMap());
                                            tc::SetParam(m, L"emit_color_map_on", 0);
                                          }); },
       [](const Converted& c) {
         // Weight 2, colour (1, 1, 0) and luminance 3000 together give (4, 4, 0). The colour map
         // is switched off, so there is no emission texture.
         ExpectColour(c.rec.emission, 4.0f, 4.0f, 0.0f, "emission");
         EXPECT_EQ(c.rec.emissionTexture, -1);
       }},
      {"no emission weight, no emission", [] { return Physical([](Mtl* m) {
                                               tc::SetParam(m, L"emit_color_map", whtest::UvRampMap());
                                             }); },
       [](const Converted& c) {
         // With no emission weight set, the emission is zero and the colour map is not read.
         ExpectColour(c.rec.emission, 0, 0, 0, "emission");
         EXPECT_EQ(c.rec.emissionTexture, -1);
       }},
      {"Standard self-illumination colour", [] { return Standard([](StdMat2* m) {
                                                 m->SetSelfIllumColorOn(TRUE);
                                                 // With self-illumination colour on, the emission is
                                                 // that colour as it is.
                                                 m->SetSelfIllumColor(Color(0.0f, 1.0f, 0.5f), 0);
                                               }); },
       [](const Converted& c) { ExpectColour(c.rec.emission, 0.0f, 1.0f, 0.5f, "emission"); }},
      {"Standard self-illumination amount glows in the base colour",
       [] { return Standard([](StdMat2* m) {
                m->SetDiffuse(Color(0.2f, 0.4f, 0.6f), 0);
                // The self-illumination amount 0.5 times the diffuse colour (0.2, 0.4, 0.6) gives
                // (0.1, 0.2, 0.3).
                m->SetSelfIllum(0.5f, 0);
              }); },
       [](const Converted& c) { ExpectColour(c.rec.emission, 0.1f, 0.2f, 0.3f, "emission"); }},
      {"metalness is clamped", [] { return Physical([](Mtl* m) { tc::SetParam(m, L"metalness", 1.5f); }); },
       [](const Converted& c) { EXPECT_FLOAT_EQ(c.rec.metalness, 1.0f); }},
  };
  // Each case gets a fresh scene and name map, so its texture indices start at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted out;
    BitmapNameMap names;
    Mtl* m = c.make();
    out.rec = ConvertMaterial(m, 0, out.scene, names);
    c.check(out);
    // The null case has nothing to delete.
    if (m) m->DeleteThis();
  }
}

TEST_F(MaterialConvertTest, MultiMaterialIdsPickSubMaterials) {
  // A multi-material with three Standard sub-materials in slots 0, 1 and 2.
  MultiMtl* multi = whtest::CreateHostClass<MultiMtl>(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID);
  multi->SetNumSubMtls(3);
  Mtl* subs[3];
  for (int i = 0; i < 3; ++i) {
    subs[i] = whtest::NewStandard();
    multi->SetSubMtlAndName(i, subs[i], L"slot");
  }
  // The table maps ids 5, 7 and 9 to slots 0, 1 and 2.
  ASSERT_TRUE(tc::SetIntTable(multi, L"materialIDList", {5, 7, 9}));
  const struct {
    int id;
    int sub;
  } cases[] = {{5, 0}, {7, 1}, {9, 2}, {4, 1}, {0, 0}, {8, 2}};
  // Listed ids follow the table. The unlisted ones come out as id mod 3: 4 gives 1, 0 gives 0 and
  // 8 gives 2.
  for (const auto& c : cases) EXPECT_EQ(SubMaterialForFace(multi, c.id, 0), subs[c.sub]) << c.id;

  // Without the table, ids wrap around the sub-materials.
  ASSERT_TRUE(tc::SetIntTable(multi, L"materialIDList", {}));
  // With the table empty, id 7 gives 7 mod 3 = 1.
  EXPECT_EQ(SubMaterialForFace(multi, 7, 0), subs[1]);
  // A material that is not a multi-material is returned for any id, and null gives null.
  EXPECT_EQ(SubMaterialForFace(subs[2], 7, 0), subs[2]);
  EXPECT_EQ(SubMaterialForFace(nullptr, 7, 0), nullptr);
  multi->SetNumSubMtls(0);
  // With no sub-materials left, the multi-material itself is returned.
  EXPECT_EQ(SubMaterialForFace(multi, 7, 0), multi);
  multi->DeleteThis();
}

TEST_F(MaterialConvertTest, BaseColorMapFollowsItsSwitch) {
  Mtl* m = whtest::NewPhysical();
  Texmap* map = whtest::UvRampMap();
  tc::SetParam(m, L"base_color_map", map);
  // The map is returned while its switch is on, and null once base_color_map_on is 0.
  EXPECT_EQ(FindBaseColorMap(m, 0), map);
  tc::SetParam(m, L"base_color_map_on", 0);
  EXPECT_EQ(FindBaseColorMap(m, 0), nullptr);
  EXPECT_EQ(FindBaseColorMap(nullptr, 0), nullptr);
  m->DeleteThis();
}

TEST_F(MaterialConvertTest, OneBitmapFileIsOneImageForEveryMaterial) {
  const auto grey = [](int, int) { return BMM_Color_fl(0.5f, 0.5f, 0.5f, 1.0f); };
  Mtl* a = whtest::NewPhysical();
  Mtl* b = whtest::NewPhysical();
  // The two materials get separate texmaps that name the same file. The shared name map makes them
  // one image.
  tc::SetParam(a, L"base_color_map", whtest::BitmapOf(L"bricks.png", 4, 4, grey));
  tc::SetParam(b, L"base_color_map", whtest::BitmapOf(L"bricks.png", 4, 4, grey));
  tc::SetParam(b, L"bump_map", whtest::BitmapOf(L"bricks_bump.png", 4, 4, grey));
  owgpu::MeshScene scene;
  BitmapNameMap names;
  const MeshMaterial ra = ConvertMaterial(a, 0, scene, names);
  const MeshMaterial rb = ConvertMaterial(b, 0, scene, names);
  // Both base maps share index 0. The bump file is new, so it gets index 1, making two textures in
  // all.
  EXPECT_EQ(ra.baseTexture, 0);
  EXPECT_EQ(rb.baseTexture, 0);
  EXPECT_EQ(rb.bumpTexture, 1);
  EXPECT_EQ(scene.textures.size(), 2u);
  a->DeleteThis();
  b->DeleteThis();
}

}  // namespace
