// The aging pipeline: what a change re-runs, a failed measurement, the map
// channels and new geometry of the output, and the status text.
#include "aging_scene.h"

#include "common/wide_format.h"

#include <cmath>
#include <limits>
#include <set>

using namespace aging_test;

namespace {

class AgingPipelineTest : public AgingScene {
protected:
  // Settings under which the windows of a house break, and no tower falls.
  static void BreakEverything(WildholdAgingMod* mod, float gone, float boarded) {
    // years 200 and breakage 3 are both at their maximums, and ruinEvery 0 is what the fixture's
    // comment relies on for no tower falling; callers choose gone and boarded.
    mod->pblock->SetValue(ag_years, 0, 200.0f);
    mod->pblock->SetValue(ag_breakage, 0, 3.0f);
    mod->pblock->SetValue(ag_gone, 0, gone);
    mod->pblock->SetValue(ag_boarded, 0, boarded);
    mod->pblock->SetValue(ag_ruinEvery, 0, 0);
  }
  // Weathering channels keep their one value in x.
  static float Value(const Mesh& m, int channel, int vertex) {
    return m.Map(channel).tv[static_cast<std::size_t>(vertex)].x;
  }
};

TEST_F(AgingPipelineTest, OnlyAChangeOfTheHashedMeshMeasuresAgain) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  Eval(house);
  // The first evaluation launches once and samples every base vertex once.
  ASSERT_EQ(Launches(), 1u);
  ASSERT_EQ(mod->samples.size(), static_cast<std::size_t>(Base(house).getNumVerts()));
  ASSERT_EQ(ip()->PromptStack().size(), 0u);

  struct Edit {
    const char* what;
    void (*apply)(Mesh&);
    uint64_t launches;
  };
  // The launch counts are cumulative: shifting every vertex along y leaves 1, while one x or z
  // nudge, or one material ID change, each adds a launch.
  const Edit edits[] = {
      {"nothing", [](Mesh&) {}, 1},
      {"every vertex along y", [](Mesh& m) { for (Point3& p : m.verts) p.y += 0.5f; }, 1},
      {"one vertex along x", [](Mesh& m) { m.verts[0].x += 0.25f; }, 2},
      {"one vertex along z", [](Mesh& m) { m.verts[4].z += 0.25f; }, 3},
      {"a material id", [](Mesh& m) { m.faces[0].setMatID(7); }, 4},
  };
  for (const Edit& e : edits) {
    e.apply(Base(house));
    Touch(house);
    Eval(house);
    EXPECT_EQ(Launches(), e.launches) << e.what;
  }
  // The units are part of the mesh's hash.
  tc::SetSystemUnitScaleMeters(0.01);
  Touch(house);
  Eval(house);
  EXPECT_EQ(Launches(), 5u);
  EXPECT_FLOAT_EQ(mod->unitsPerMetre, 100.0f);
}

// A block change reuses the cached samples: the launch count stays 1 while the params hash and
// channel 0's grime change.
TEST_F(AgingPipelineTest, AParameterChangeAgesWithoutMeasuring) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  Eval(house);
  const std::vector<wh::Weathering> before = mod->weathering;
  const uint64_t hash = mod->paramsHash;
  mod->pblock->SetValue(ag_grime, 0, 3.0f);
  const Mesh& out = Eval(house)->GetMesh();
  EXPECT_EQ(Launches(), 1u);
  EXPECT_NE(mod->paramsHash, hash);
  float sumBefore = 0.0f, sumAfter = 0.0f;
  for (std::size_t v = 0; v < before.size(); ++v) {
    sumBefore += before[v].grime;
    sumAfter += mod->weathering[v].grime;
    EXPECT_FLOAT_EQ(Value(out, 0, static_cast<int>(v)), mod->weathering[v].grime);
  }
  // Grime at 3 instead of the default 1 must raise the total.
  EXPECT_GT(sumAfter, sumBefore);
}

TEST_F(AgingPipelineTest, UnusableUnitScalesReadAsMetres) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       1e-300}) {
    tc::SetSystemUnitScaleMeters(scale);
    Touch(house);
    Eval(house);
    EXPECT_EQ(mod->unitsPerMetre, 1.0f) << scale;
    for (const wh::Weathering& w : mod->weathering) ASSERT_TRUE(std::isfinite(w.grime)) << scale;
  }
}

TEST_F(AgingPipelineTest, WithoutADeviceTheMeshPassesUnchangedAndTheNextEvaluationRetries) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  const int faces = Base(house).getNumFaces();
  // With no device, evaluation passes the mesh on with its faces intact, adds no channels 2 and 3,
  // keeps the hash at 0 and pushes no prompt.
  cpu::testcontrol::SetDeviceCount(0);
  const Mesh& failed = Eval(house)->GetMesh();
  EXPECT_EQ(mod->status, L"Could not measure the mesh on the GPU: no CUDA device");
  EXPECT_EQ(mod->meshHash, 0u);
  EXPECT_EQ(failed.getNumFaces(), faces);
  EXPECT_FALSE(failed.mapSupport(2));
  EXPECT_FALSE(failed.mapSupport(3));
  EXPECT_TRUE(ip()->PromptStack().empty());

  cpu::testcontrol::SetDeviceCount(1);
  // Restoring the device alone is not enough; the node must be touched before the next evaluation
  // measures.
  Touch(house);
  Eval(house);
  EXPECT_NE(mod->meshHash, 0u);
  EXPECT_EQ(mod->status.rfind(L"Year 20.0. Glass: ", 0), 0u) << mod->status;
}

TEST_F(AgingPipelineTest, StatusNamesTheGrimeChannelThatWasWritten) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  for (int channel : {2, 5}) {
    mod->pblock->SetValue(ag_mapChannel, 0, channel);
    const Mesh& out = Eval(house)->GetMesh();
    // Channel 2 already holds moss, so a grime request for 2 is written to 0 instead; 5 is used as
    // given.
    const int written = channel == 2 ? 0 : channel;
    const std::wstring expected = wh::FormatWide(
        400,
        L"Year 20.0. Glass: %d panes, %d cracked, %d holed, %d gone, %d boarded. Ruined towers: %d of %d "
        L"buildings. Grime in map channel %d, moss 2, salt 3.",
        mod->edits.paneCount, mod->edits.crackedCount, mod->edits.holedCount, mod->edits.goneCount,
        mod->edits.boardedCount, mod->ruinedCount, static_cast<int>(mod->buildings.BuildingCount()), written);
    EXPECT_EQ(mod->status, expected);
    // The default house holds 8 panes.
    EXPECT_EQ(mod->edits.paneCount, 8);
    for (int ch : {written, 2, 3}) {
      ASSERT_TRUE(out.mapSupport(ch)) << ch;
      EXPECT_EQ(out.Map(ch).getNumVerts(), out.getNumVerts()) << ch;
      EXPECT_EQ(out.Map(ch).getNumFaces(), out.getNumFaces()) << ch;
    }
    EXPECT_FLOAT_EQ(Value(out, written, 3), mod->weathering[3].grime);
    EXPECT_FLOAT_EQ(Value(out, 2, 3), mod->weathering[3].moss);
    EXPECT_FLOAT_EQ(Value(out, 3, 3), mod->weathering[3].salt);
  }
  // Changing only the map channel re-ran the aging but never measured again.
  EXPECT_EQ(Launches(), 1u);
}

// With glass and grime off and no ruins, topology and material IDs are kept, channels 0, 2 and 3
// index faces like the geometry and hold zeros, and channel 1 is untouched.
TEST_F(AgingPipelineTest, GlassAndGrimeOffWithoutRuinsKeepTheTopologyAndWriteZeros) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  BreakEverything(mod, 0.0f, 0.0f);
  mod->pblock->SetValue(ag_breakGlass, 0, 0);
  mod->pblock->SetValue(ag_grimeOn, 0, 0);
  const Mesh& in = Base(house);
  const Mesh& out = Eval(house)->GetMesh();
  ASSERT_EQ(out.getNumVerts(), in.getNumVerts());
  ASSERT_EQ(out.getNumFaces(), in.getNumFaces());
  for (int f = 0; f < out.getNumFaces(); ++f) {
    const Face& a = in.faces[static_cast<std::size_t>(f)];
    const Face& b = out.faces[static_cast<std::size_t>(f)];
    EXPECT_EQ(a.getMatID(), b.getMatID());
    for (int ch : {0, 2, 3})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Map(ch).tf[static_cast<std::size_t>(f)].t[k], b.v[k]);
  }
  for (int ch : {0, 2, 3})
    for (const UVVert& v : out.Map(ch).tv) EXPECT_EQ(v, Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(out.Map(1).tv, in.Map(1).tv) << "texture coordinates stay";
}

TEST_F(AgingPipelineTest, HoledPanesCarryTheChannelsThatFitAndSwitchOffTheOthers) {
  INode* house = AddHouse(L"House", 8);
  Mesh& in = Base(house);
  const int nV = in.getNumVerts(), nF = in.getNumFaces();
  // Hidden alpha fits the faces; channel 5 and the hidden illumination do not.
  in.setMapSupport(MAP_ALPHA, TRUE);
  in.setNumMapVerts(MAP_ALPHA, 1);
  in.setNumMapFaces(MAP_ALPHA, nF);
  in.Map(MAP_ALPHA).tv[0] = Point3(0.5f, 0.5f, 0.5f);
  for (int ch : {5, MAP_SHADING}) {
    in.setMapSupport(ch, TRUE);
    in.setNumMapVerts(ch, 3);
    // Channel 5 and the shading channel have one face too few, so they cannot follow the edited
    // faces.
    in.setNumMapFaces(ch, nF - 1);
  }
  WildholdAgingMod* mod = AddModifier(house);
  BreakEverything(mod, 0.0f, 0.0f);
  const Mesh& out = Eval(house)->GetMesh();
  const wh::MeshEdits& e = mod->edits;
  ASSERT_GT(e.holedCount, 0);
  int kept = 0;
  // A zero removed flag marks an input face that is kept.
  for (uint8_t r : e.removed) kept += r ? 0 : 1;
  EXPECT_LT(kept, nF);
  // The output lists the kept faces first, then the new faces, and the input vertices then the new
  // ones.
  ASSERT_EQ(out.getNumFaces(), kept + static_cast<int>(e.newFaces.size()));
  ASSERT_EQ(out.getNumVerts(), nV + static_cast<int>(e.newVertices.size()));

  std::set<int> ids;
  for (const Face& f : out.faces) ids.insert(f.getMatID());
  // 201 marks the shards; the other IDs listed are the only ones accepted.
  for (int id : ids) EXPECT_TRUE(id == 1 || id == 3 || id == 4 || id == 12 || (id >= 200 && id <= 203)) << id;
  EXPECT_TRUE(ids.count(201)) << "shards";

  ASSERT_TRUE(out.mapSupport(1));
  ASSERT_TRUE(out.mapSupport(MAP_ALPHA));
  // Channels whose faces did not fit the input are switched off rather than misaligned.
  EXPECT_FALSE(out.mapSupport(5));
  EXPECT_FALSE(out.mapSupport(MAP_SHADING));
  EXPECT_EQ(out.Map(1).getNumFaces(), out.getNumFaces());
  EXPECT_EQ(out.Map(1).getNumVerts(), nV + static_cast<int>(e.newVertices.size()));
  // Channel 1 is (x, z) everywhere, so a shard corner's blend is its own (x, z).
  int shardCorners = 0;
  // Faces from kept onward are the appended ones, and here all of them must be shards, with every
  // edge visible and smoothing group 1 << 13.
  for (int f = kept; f < out.getNumFaces(); ++f) {
    const Face& face = out.faces[static_cast<std::size_t>(f)];
    ASSERT_EQ(face.getMatID(), 201);
    EXPECT_EQ(face.getEdgeVis(0) + face.getEdgeVis(1) + face.getEdgeVis(2), 3);
    EXPECT_EQ(face.smGroup, 1u << 13) << "the glass face's smoothing group";
    for (int k = 0; k < 3; ++k) {
      const Point3 p = out.verts[face.v[k]];
      const UVVert uv = out.Map(1).tv[out.Map(1).tf[static_cast<std::size_t>(f)].t[k]];
      EXPECT_NEAR(uv.x, p.x, 1e-4f);
      EXPECT_NEAR(uv.y, p.z, 1e-4f);
      // The single alpha value, 0.5, reaches every shard corner.
      EXPECT_FLOAT_EQ(out.Map(MAP_ALPHA).tv[out.Map(MAP_ALPHA).tf[static_cast<std::size_t>(f)].t[k]].x, 0.5f);
      ++shardCorners;
    }
  }
  EXPECT_GT(shardCorners, 0);
  // Shard vertices blend the weathering of their glass face's corners.
  for (std::size_t k = 0; k < e.newVertices.size(); ++k) {
    const wh::EditVertex& v = e.newVertices[k];
    float expect = 0.0f;
    for (int c = 0; c < 3; ++c)
      expect += v.weights[c] * mod->weathering[in.faces[static_cast<std::size_t>(v.sourceFace)].v[c]].grime;
    EXPECT_NEAR(Value(out, 0, nV + static_cast<int>(k)), expect, 1e-5f);
  }
}

TEST_F(AgingPipelineTest, PlanksTakeTheirOwnCoordinatesAndLooseDust) {
  INode* house = AddHouse(L"House", 8);
  WildholdAgingMod* mod = AddModifier(house);
  // Boarded at 1 and gone at 0 send the broken panes to boarding.
  BreakEverything(mod, 0.0f, 1.0f);
  const int nV = Base(house).getNumVerts();
  const Mesh& out = Eval(house)->GetMesh();
  const wh::MeshEdits& e = mod->edits;
  ASSERT_GT(e.boardedCount, 0);
  int planks = 0;
  for (std::size_t k = 0; k < e.newVertices.size(); ++k) {
    const wh::EditVertex& v = e.newVertices[k];
    // Plank vertices have no source face and are the only ones checked here.
    if (v.sourceFace >= 0) continue;
    const int vertex = nV + static_cast<int>(k);
    EXPECT_EQ(out.Map(1).tv[static_cast<std::size_t>(vertex)], Point3(v.u, v.v, 0.0f));
    // Planks get fixed weathering rather than a blend: grime 0.35, moss 0.05 and salt 0.
    EXPECT_FLOAT_EQ(Value(out, 0, vertex), 0.35f);
    EXPECT_FLOAT_EQ(Value(out, 2, vertex), 0.05f);
    EXPECT_FLOAT_EQ(Value(out, 3, vertex), 0.0f);
    ++planks;
  }
  EXPECT_GT(planks, 0);
  bool boards = false;
  // Material ID 202 marks the boards.
  for (const Face& f : out.faces) boards = boards || f.getMatID() == 202;
  EXPECT_TRUE(boards);
}

TEST_F(AgingPipelineTest, MalformedInputIsAgedSafely) {
  INode* house = AddHouse(L"House", 8);
  Mesh& in = Base(house);
  // A glass face's texture face points past the map vertices, a wall face past
  // the vertices, and one corner is not a number.
  for (int f = 0; f < in.getNumFaces(); ++f)
    if (in.faces[static_cast<std::size_t>(f)].getMatID() == 12) in.Map(1).tf[static_cast<std::size_t>(f)].t[0] = 99999;
  in.faces[2].v[1] = 77777;
  in.verts[5].x = std::numeric_limits<float>::quiet_NaN();
  WildholdAgingMod* mod = AddModifier(house);
  BreakEverything(mod, 0.0f, 0.0f);
  const Mesh& out = Eval(house)->GetMesh();
  // Even with bad indices and a NaN corner, panes must still be holed.
  ASSERT_GT(mod->edits.holedCount, 0) << mod->status;
  for (int ch : {0, 2, 3})
    for (const UVVert& v : out.Map(ch).tv) ASSERT_TRUE(v.x >= 0.0f && v.x <= 1.0f) << ch;
  // The added vertices' channel 1 coordinates must be finite.
  for (std::size_t v = static_cast<std::size_t>(in.getNumVerts()); v < out.Map(1).tv.size(); ++v)
    ASSERT_TRUE(std::isfinite(out.Map(1).tv[v].x));
}

TEST_F(AgingPipelineTest, AnEmptyMeshPassesThrough) {
  // A mesh with no faces never launches and keeps the placeholder status.
  INode* empty = AddMeshNode(L"Empty", [](MeshBuilder&) {});
  WildholdAgingMod* mod = AddModifier(empty);
  EXPECT_EQ(Eval(empty)->GetMesh().getNumFaces(), 0);
  EXPECT_EQ(Launches(), 0u);
  EXPECT_EQ(mod->status, L"Put this on a OstluneCity (or any mesh).");
}

TEST_F(AgingPipelineTest, FollowingTakesThePlantObjectsYears) {
  INode* house = AddHouse();
  INode* plantNode = nullptr;
  WildholdObj* plant = AddPlant({house}, &plantNode);
  // Mode 1 freezes the plant at 12.5, and following by handle makes the modifier use that year.
  plant->pblock2->SetValue(pb_timeMode, 0, 1);
  plant->pblock2->SetValue(pb_frozenYear, 0, 12.5f);
  WildholdAgingMod* mod = AddModifier(house);
  mod->pblock->SetValue(ag_followHandle, 0, static_cast<int>(plantNode->GetHandle()));
  Eval(house);
  const std::wstring expected = wh::FormatWide(
      400,
      L"Year 12.5 (followed). Glass: %d panes, %d cracked, %d holed, %d gone, %d boarded. Ruined towers: 0 of %d "
      L"buildings. Grime in map channel 0, moss 2, salt 3.",
      mod->edits.paneCount, mod->edits.crackedCount, mod->edits.holedCount, mod->edits.goneCount,
      mod->edits.boardedCount, static_cast<int>(mod->buildings.BuildingCount()));
  EXPECT_EQ(mod->status, expected);
  // The plant object tells the followers on its targets of a new year.
  plant->pblock2->SetValue(pb_frozenYear, 0, 30.0f);
  Eval(house);
  EXPECT_EQ(mod->status.rfind(L"Year 30.0 (followed).", 0), 0u) << mod->status;
}

}  // namespace
