// The simulated host's materials and maps: colour and map values in parameter
// blocks, the coordinate generators, the built-in classes, bitmap textures read
// from files, and the environment map with the debug output.
#include "platform/host/core/debug_print.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/bitmap_tex.h"
#include "platform/host/materials/block_mtl.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/materials/std_mtl.h"
#include "tests/platform/png/write_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace tc = simhost::testcontrol;

namespace {

// A context that answers coordinates and points only.
class PointSC : public ShadeContext {
public:
  // Coordinates per map channel. UVW answers channels 0 to 3 from this array and a default Point3
  // for any other channel, so a test steers a generator by filling channel 1 or 2.
  Point3 uvw[4];
  // P is the world-space point and PObj the object-space point; the XYZ generator reads PObj by
  // default and P once set to world coordinates.
  Point3 p, pObj;
  Point3 UVW(int channel) override { return channel >= 0 && channel < 4 ? uvw[channel] : Point3(); }
  Point3 P() override { return p; }
  Point3 PObj() override { return pObj; }
};

class MaterialsTest : public ::testing::Test {
protected:
  // Test-control state is reset before and after each test, so a removed Physical Material class
  // or recorded debug output cannot leak into the next test.
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }

  template <class T>
  T* Create(SClass_ID superClass, Class_ID id) {
    // Creates through the core interface's class directory and casts without checking; the result
    // is null when no class matches, so tests assert it before use.
    return static_cast<T*>(GetCOREInterface()->CreateInstance(superClass, id));
  }
};

// Counts change messages from the targets it holds.
class Watcher : public ReferenceMaker {
public:
  // Holds reference 0 from construction, so the target lists this watcher as a dependent and sends
  // it change messages.
  explicit Watcher(ReferenceTarget* target) { ReplaceReference(0, target, FALSE); }
  // Dropping the reference here keeps the target from holding a dependent that no longer exists.
  ~Watcher() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return target_; }
  void SetReference(int, RefTargetHandle r) override { target_ = r; }
  // Only REFMSG_CHANGE is counted; every other message is accepted without counting.
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    if (m == REFMSG_CHANGE) ++changes;
    return REF_SUCCEED;
  }
  int changes = 0;

private:
  RefTargetHandle target_ = nullptr;
};

// A material that tells when it is deleted.
class Probe : public Mtl {
public:
  explicit Probe(bool* gone) : gone_(gone) {}
  // Writes through the flag so a test can see that an owner deleted the probe; the flag must
  // outlive it.
  ~Probe() override { *gone_ = true; }

private:
  bool* gone_;
};

TEST_F(MaterialsTest, ColourParametersOfEachCodeReadWithAndWithoutAlpha) {
  // Each entry gives block index, name, type and default: block 0 holds an RGBA and a colour
  // parameter, block 1 a floating RGBA one.
  Mtl* m = tc::MakeBlockMtl(L"Fixture", Class_ID(1, 1),
                            {{0, L"rgb", TYPE_RGBA, AColor(0.1f, 0.2f, 0.3f, 0.5f)},
                             {0, L"second", TYPE_COLOR, AColor(0.4f, 0.5f, 0.6f, 0.5f)},
                             {1, L"alpha", TYPE_FRGBA, AColor(0.7f, 0.8f, 0.9f, 0.25f)}});
  IParamBlock2* b0 = m->GetParamBlock(0);
  IParamBlock2* b1 = m->GetParamBlock(1);
  // Validity starts as FOREVER, and each GetValue may only narrow it.
  Interval valid = FOREVER;
  AColor c;
  ASSERT_TRUE(b0->GetValue(0, 0, c, valid));
  EXPECT_FLOAT_EQ(c.b, 0.3f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);  // a colour without alpha is opaque
  ASSERT_TRUE(b0->GetValue(1, 0, c, valid));
  EXPECT_FLOAT_EQ(c.r, 0.4f);
  ASSERT_TRUE(b1->GetValue(0, 0, c, valid));
  EXPECT_FLOAT_EQ(c.a, 0.25f);
  Color rgb;
  ASSERT_TRUE(b1->GetValue(0, 0, rgb, valid));
  EXPECT_FLOAT_EQ(rgb.g, 0.8f);
  float f = 0.0f;
  EXPECT_FALSE(b1->GetValue(0, 0, f, valid));  // a colour is no float

  // Animated colours key in animate mode and narrow the validity.
  AnimateOn();
  // Setting a value at time 100 while animating adds a key, so the parameter now runs from its
  // default at time 0 to black at time 100.
  ASSERT_TRUE(b1->SetValue(0, 100, AColor(0.0f, 0.0f, 0.0f, 0.0f)));
  AnimateOff();
  valid = FOREVER;
  ASSERT_TRUE(b1->GetValue(0, 50, c, valid));
  // Halfway from 0.7 to 0 gives 0.35; alpha goes halfway from 0.25 to 0, giving 0.125.
  EXPECT_NEAR(c.r, 0.35f, 1e-6f);
  EXPECT_NEAR(c.a, 0.125f, 1e-6f);
  // An animated value holds only at the instant it is read, so validity narrows to 50..50.
  EXPECT_EQ(valid, Interval(50, 50));
  m->DeleteThis();
}

TEST_F(MaterialsTest, MapValuesBelongToTheirBlockAndPassTheirChangesOn) {
  // The first map gets a second holder, keeper, so it outlives the material.
  auto* kept = new tc::LambdaMap([](ShadeContext&, const Point3&) { return AColor(1, 0, 0, 1); });
  auto* owned = new tc::LambdaMap([](ShadeContext&, const Point3&) { return AColor(0, 1, 0, 1); });
  Watcher keeper(kept);  // something else references this map too
  Mtl* m = tc::MakeBlockMtl(L"Fixture", Class_ID(1, 1),
                            {{0, L"a", TYPE_TEXMAP, {}, kept}, {0, L"b", TYPE_TEXMAP, {}, owned}});
  Watcher watcher(m);
  ASSERT_EQ(m->NumSubTexmaps(), 2);
  EXPECT_EQ(m->GetSubTexmap(0), kept);
  EXPECT_EQ(m->GetSubTexmapSlotName(1), L"b");

  // An edit of a map reaches the material's dependents through the block.
  owned->SetEval([](ShadeContext&, const Point3&) { return AColor(0, 0, 1, 1); });
  // The map's edit reaches the watcher once, passing through the block and then the material.
  EXPECT_EQ(watcher.changes, 1);

  // A deleted map reads as null.
  m->GetParamBlock(0)->SetValue(1, 0, static_cast<Texmap*>(nullptr));
  // Setting the map parameter to null empties the slot.
  EXPECT_EQ(m->GetSubTexmap(1), nullptr);
  auto* doomed = new tc::LambdaMap(nullptr);
  m->SetSubTexmap(1, doomed);
  // The block still references the map when it is deleted; the slot then reads null.
  doomed->DeleteThis();
  EXPECT_EQ(m->GetSubTexmap(1), nullptr);

  // Deleting the material deletes the maps nothing else references.
  m->DeleteThis();
  // Deleting the material released its reference to kept, leaving keeper as kept's single
  // dependent.
  EXPECT_EQ(keeper.GetReference(0), kept);
  EXPECT_EQ(kept->NumDependents(), 1);
}

TEST_F(MaterialsTest, GeneratorsTileAndOffsetTheirCoordinates) {
  PointSC sc;
  // Channel 1 is the generator's default channel; channel 2 is chosen later with SetMapChannel.
  sc.uvw[1] = Point3(0.25f, 0.5f, 0.0f);
  sc.uvw[2] = Point3(0.75f, 0.125f, 0.0f);
  sc.pObj = Point3(1.0f, 2.0f, 3.0f);
  sc.p = Point3(10.0f, 20.0f, 30.0f);

  StdUVGen* uv = GetNewDefaultUVGen();
  Point2 at, step;
  // With default scale and offset, u reads 0.25 unchanged from channel 1.
  uv->GetUV(sc, at, step);
  EXPECT_FLOAT_EQ(at.x, 0.25f);
  uv->SetUScl(4.0f, 0);
  uv->SetVOffs(0.5f, 0);
  uv->SetMapChannel(2);
  // Channel 2 with u scale 4 gives 0.75 * 4 = 3; v 0.125 plus the offset 0.5 gives 0.625.
  uv->GetUV(sc, at, step);
  EXPECT_FLOAT_EQ(at.x, 3.0f);
  EXPECT_FLOAT_EQ(at.y, 0.625f);
  EXPECT_TRUE(uv->IsStdUVGen());
  EXPECT_EQ(uv->GetCoordMapping(0), UVMAP_EXPLICIT);
  uv->DeleteThis();

  StdXYZGen* xyz = GetNewDefaultXYZGen();
  Point3 p, dp;
  xyz->SetTiling(Point3(2.0f, 2.0f, 2.0f));
  // By default the object-space point is read: (1,2,3) tiled by 2 gives (2,4,6).
  xyz->GetXYZ(sc, p, dp);
  EXPECT_EQ(p, Point3(2.0f, 4.0f, 6.0f));
  xyz->SetCoordSystem(XYZ_COORDS_WORLD);
  xyz->GetXYZ(sc, p, dp);
  // World coordinates read P instead: (10,20,30) * 2.
  EXPECT_EQ(p, Point3(20.0f, 40.0f, 60.0f));
  xyz->DeleteThis();
}

TEST_F(MaterialsTest, StandardAndMultiMaterials) {
  auto* multi = Create<MultiMtl>(MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID);
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(multi->IsMultiMtl());
  // Growing to three slots sizes the id table in block 0 to match.
  multi->SetNumSubMtls(3);
  IParamBlock2* pb = multi->GetParamBlock(0);
  ASSERT_EQ(pb->Count(0), 3);
  EXPECT_EQ(pb->GetInt(0, 0, 2), 2);  // new slots take their index as id

  auto* std = Create<StdMat2>(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID);
  ASSERT_NE(std, nullptr);
  std->SetDiffuse(Color(0.1f, 0.2f, 0.3f), 0);
  std->SetOpacity(0.5f, 0);
  EXPECT_FLOAT_EQ(std->GetDiffuse().g, 0.2f);
  EXPECT_FLOAT_EQ(std->GetOpacity(0), 0.5f);
  EXPECT_FALSE(std->MapEnabled(ID_BU));
  // The bump amount reads its default 0.3 while the slot is still disabled with no map.
  EXPECT_FLOAT_EQ(std->GetTexmapAmt(ID_BU, 0), 0.3f);
  std->SetSubTexmap(ID_BU, new tc::LambdaMap(nullptr));
  // Assigning a map turns the slot on.
  EXPECT_TRUE(std->SubTexmapOn(ID_BU));
  EXPECT_EQ(std->GetSubTexmapSlotName(ID_DI), L"Diffuse Color");
  multi->SetSubMtlAndName(1, std, L"walls");
  EXPECT_EQ(multi->GetSubMtl(1), std);
  EXPECT_EQ(multi->GetSubMtlName(1), L"walls");

  // Dropping slots deletes their sub-materials; the ids shrink with them.
  bool gone = false;
  multi->SetSubMtlAndName(2, new Probe(&gone), L"probe");
  // Shrinking to two drops slot 2, which deletes the probe and sets gone; the id table shrinks to
  // two entries.
  multi->SetNumSubMtls(2);
  EXPECT_EQ(pb->Count(0), 2);
  EXPECT_TRUE(gone);
  multi->DeleteThis();
}

TEST_F(MaterialsTest, PhysicalMaterialComesFromTheClassDirectoryUntilTakenAway) {
  // Found through the class directory, so it is non-null only while the class is present there.
  Mtl* phys = Create<Mtl>(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID);
  ASSERT_NE(phys, nullptr);
  MSTR name;
  phys->GetClassName(name);
  EXPECT_EQ(name, L"Physical Material");
  ASSERT_EQ(phys->NumParamBlocks(), 2);
  // Parameters lie across both blocks; "emit_color" has an id of 0x8000 or above.
  EXPECT_TRUE(tc::SetParam(phys, L"base_color", AColor(0.2f, 0.4f, 0.6f, 1.0f)));
  EXPECT_TRUE(tc::SetParam(phys, L"bump_map_amt", 0.5f));
  // SetParam looks the name up across both blocks and returns false when neither block has it.
  EXPECT_FALSE(tc::SetParam(phys, L"no_such_parameter", 1.0f));
  const ParamBlockDesc2* basic = phys->GetParamBlock(0)->GetDesc();
  bool highId = false;
  // Scans block 0's definitions for emit_color and casts its id to unsigned short, so it compares
  // as an unsigned value against 0x8000.
  for (int i = 0; i < basic->Count(); ++i)
    if (basic->GetParamDefByIndex(i).int_name == L"emit_color")
      highId = static_cast<unsigned short>(basic->GetParamDefByIndex(i).ID) >= 0x8000;
  EXPECT_TRUE(highId);
  // The diffuse colour is read from base_color, whose blue was set to 0.6 above.
  EXPECT_FLOAT_EQ(phys->GetDiffuse().b, 0.6f);
  phys->DeleteThis();

  // With the class removed, creation returns null; ResetAll then puts it back in the directory.
  tc::SetPhysicalMaterialClassPresent(false);
  EXPECT_EQ(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID), nullptr);
  tc::ResetAll();
  EXPECT_NE(GetCOREInterface()->FindClassDesc(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID), nullptr);
}

TEST_F(MaterialsTest, ProceduralMapsEvaluateFromTheirLastUpdate) {
  auto* checker = Create<Texmap>(TEXMAP_CLASS_ID, CHECKER_CLASS_ID);
  ASSERT_NE(checker, nullptr);
  ASSERT_NE(checker->GetTheUVGen(), nullptr);
  tc::SetParam(checker, L"color1", AColor(1.0f, 0.0f, 0.0f, 1.0f));
  PointSC sc;
  sc.uvw[1] = Point3(0.25f, 0.25f, 0.0f);
  EXPECT_FLOAT_EQ(checker->EvalColor(sc).r, 0.0f);  // not updated yet: the colours of time 0
  Interval valid = FOREVER;
  // After Update the map uses the red first colour; nothing is animated, so validity stays
  // FOREVER.
  checker->Update(0, valid);
  EXPECT_EQ(valid, FOREVER);
  // Tiling 1 gives 2 x 2 checks: the first colour where floor(2u) + floor(2v) is even.
  const struct {
    float u, v;
    bool second;
  } cases[] = {{0.25f, 0.25f, false}, {0.75f, 0.25f, true},  {0.75f, 0.75f, false},
               {0.25f, 0.75f, true},  {-0.25f, 0.25f, true}, {1e30f, 0.25f, false}};
  for (const auto& c : cases) {
    sc.uvw[1] = Point3(c.u, c.v, 0.0f);
    const AColor colour = checker->EvalColor(sc);
    // Red is 1 in both colours, so only green tells them apart.
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, c.second ? 1.0f : 0.0f) << c.u << " " << c.v;
  }
  checker->DeleteThis();

  auto* noise = Create<Texmap>(TEXMAP_CLASS_ID, NOISE_CLASS_ID);
  ASSERT_NE(noise->GetTheXYZGen(), nullptr);
  valid = FOREVER;
  noise->Update(0, valid);
  // Evaluation only reads: 32 threads see what one thread sees.
  std::vector<float> serial(256), parallel(256);
  // Each call builds its own context, so the threads share only the noise map.
  const auto eval = [&](int i, std::vector<float>& out) {
    PointSC at;
    at.pObj = Point3(static_cast<float>(i) * 1.7f, static_cast<float>(i % 7) * 9.1f, -3.0f);
    out[static_cast<size_t>(i)] = noise->EvalColor(at).r;
  };
  for (int i = 0; i < 256; ++i) eval(i, serial);
  std::vector<std::thread> threads;
  for (int w = 0; w < 32; ++w)
    threads.emplace_back([&, w] {
      // Worker w takes every 32nd index starting at w, so each slot is written by exactly one
      // thread.
      for (int i = w; i < 256; i += 32) eval(i, parallel);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(serial, parallel);
  for (float v : serial) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // Points 0 and 100 lie far apart, so equal values there would mean the noise is flat.
  EXPECT_NE(serial[0], serial[100]);
  noise->DeleteThis();

  auto* bump = Create<Texmap>(TEXMAP_CLASS_ID, NORMAL_BUMP_CLASS_ID);
  MSTR name;
  bump->GetClassName(name);
  EXPECT_EQ(name, L"Normal Bump");
  // Unlike the checker, Normal Bump has no UV generator.
  EXPECT_EQ(bump->GetTheUVGen(), nullptr);
  bump->DeleteThis();
}

TEST_F(MaterialsTest, BitmapTextureReadsItsFileWhenLoaded) {
  const std::string path = (std::filesystem::temp_directory_path() / "wh_bitmap_tex_test.png").string();
  // 2 x 2: red, green on the top row; blue, white below.
  ASSERT_TRUE(whtest::WritePngRgba8(path, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}));
  auto* tex = Create<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
  ASSERT_NE(tex, nullptr);
  tex->SetMapName(std::filesystem::path(path).wstring().c_str());
  EXPECT_EQ(tex->GetBitmap(0), nullptr);  // nothing read yet
  // LoadMapFiles returns 1 when the file is read, and the counter shows the file was read exactly
  // once.
  EXPECT_EQ(tex->LoadMapFiles(0), 1);
  Bitmap* bm = tex->GetBitmap(0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(tc::BitmapFileReads(), 1);
  ASSERT_EQ(bm->Width(), 2);
  BMM_Color_64 row[2];
  // Bitmap row 1 is the file's second row, blue then white with alpha 128, widened to 16 bits per
  // channel.
  ASSERT_EQ(bm->GetPixels(0, 1, 2, row), 1);
  EXPECT_EQ(row[1].a >> 8, 128);  // the file's bytes are the high bytes
  EXPECT_EQ(row[0].b, 65535);

  PointSC sc;
  sc.uvw[1] = Point3(0.75f, 0.9f, 0.0f);  // v near 1 is the top row
  // At (0.75, 0.9) the lookup picks column 1 of the top row, the green pixel.
  const AColor c = tex->EvalColor(sc);
  EXPECT_FLOAT_EQ(c.g, 1.0f);
  EXPECT_FLOAT_EQ(c.r, 0.0f);

  tex->SetMapName(L"/nonexistent/missing.png");
  // Reloading from a missing path leaves no bitmap, not the old one.
  tex->ReloadBitmapAndUpdate();
  EXPECT_EQ(tex->GetBitmap(0), nullptr);
  tex->DeleteThis();
  std::filesystem::remove(path);
}

TEST_F(MaterialsTest, EnvironmentMapAndDebugOutput) {
  Interface* ip = GetCOREInterface();
  // At the start there is no environment map, but the use flag is on.
  EXPECT_EQ(ip->GetEnvironmentMap(), nullptr);
  EXPECT_TRUE(ip->GetUseEnvironmentMap());
  tc::LambdaMap map(nullptr);
  // The interface holds a pointer to this stack map, so it is cleared before the map leaves scope.
  ip->SetEnvironmentMap(&map);
  ip->SetUseEnvironmentMap(FALSE);
  EXPECT_EQ(ip->GetEnvironmentMap(), &map);
  EXPECT_FALSE(ip->GetUseEnvironmentMap());
  ip->SetEnvironmentMap(nullptr);

  // DebugPrint formats printf-style wide strings, and the test control records each call as one
  // entry.
  DebugPrint(L"value %d %.2f\n", 7, 0.5);
  ASSERT_EQ(tc::DebugOutput().size(), 1u);
  EXPECT_EQ(tc::DebugOutput()[0], L"value 7 0.50\n");
  // ResetAll also clears the recorded output.
  tc::ResetAll();
  EXPECT_TRUE(tc::DebugOutput().empty());
}

}  // namespace
