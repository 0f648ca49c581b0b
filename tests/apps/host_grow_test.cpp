// The growth job through the simulated host: the deliverable loaded from its
// file, the small generated block as scene nodes, the plant object's mesh taken
// as a render takes it.
#include "apps/host_grow.h"

#include "platform/cuda/cuda_test_control.h"
#include "tests/plants/scene_chunk/chunk_bytes_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <string>

#include <unistd.h>

namespace {

wh::app::GrowOptions SmallRun() {
  wh::app::GrowOptions options;
  options.block = wh::app::SmallCityBlock();
  options.pointsPerSqMetre = 0.5f;
  options.year = 20.0f;
  return options;
}

TEST(HostGrow, GrowsTheSmallBlockThroughThePlantObject) {
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  EXPECT_GT(run.mesh.TriangleCount(), 0u);
  EXPECT_EQ(run.triangles, run.mesh.TriangleCount());
  EXPECT_EQ(run.mesh.positions.size(), 9 * run.mesh.TriangleCount());
  EXPECT_FALSE(run.samples.empty());
  EXPECT_EQ(run.fields.size(), run.samples.size());
  EXPECT_FALSE(run.plan.plants.empty());
  const std::wstring city = L"OstluneCity: 1 unit = 1 m";
  ASSERT_GE(host.statusText.size(), city.size());
  EXPECT_EQ(host.statusText.substr(host.statusText.size() - city.size()), city);
  EXPECT_EQ(host.planText.rfind(L"Plan: ", 0), 0u);

  // The OBJ's materials are the four slots the object gave its node.
  const char* names[4] = {"Wildhold Bark", "Wildhold Leaf", "Wildhold Petal", "Wildhold Glow"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(host.looks[static_cast<std::size_t>(i)].name, names[i]);
  const std::string mtl = wh::app::FormatPlantMtl(host.looks);
  EXPECT_NE(mtl.find("newmtl Wildhold_Bark\nKd 0.280 0.220 0.150\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("newmtl Wildhold_Glow\nKd 0.300 1.000 0.850\nKs 0 0 0\nd 1\nillum 1\nKe 0.300 1.000 0.850\n"),
            std::string::npos)
      << mtl;

  const std::string report = wh::app::FormatHostGrowReport(run, host, SmallRun());
  EXPECT_NE(report.find("object    1 object(s)"), std::string::npos) << report;
  EXPECT_NE(report.find("          Plan: "), std::string::npos) << report;
}

TEST(HostGrow, DrawsTheViewportWithTheTargetsGreyAndThePlantsAsACloud) {
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  wh::app::ViewportPicture viewport;
  viewport.width = 320;
  viewport.height = 180;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, run, host, error, nullptr, &viewport)) << error;
  ASSERT_EQ(viewport.rgba.size(), 320u * 180u * 4u);
  EXPECT_GT(viewport.cloudVertices, 0);
  int grey = 0, coloured = 0;
  for (std::size_t i = 0; i < viewport.rgba.size(); i += 4) {
    const int r = viewport.rgba[i], g = viewport.rgba[i + 1], b = viewport.rgba[i + 2];
    if (r == g && g == b && r >= 60) ++grey;       // the targets, flat shaded
    else if (g > b + 20 && g >= r) ++coloured;  // plants: green to yellow
  }
  EXPECT_GT(grey, 320 * 180 / 10);
  EXPECT_GT(coloured, 100);

  viewport.width = 4;
  EXPECT_FALSE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, run, host, error, nullptr, &viewport));
  EXPECT_EQ(error, "viewport: the viewport picture needs 16 to 8192 pixels a side");
}

TEST(HostGrow, AgesTheBuildingsFromThePlantObjectsRollout) {
  wh::app::GrowOptions options = SmallRun();
  options.age = true;
  options.block.shopWindows = true;
  options.block.tower = true;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  EXPECT_EQ(host.agingText,
            L"Aging added to 1 object(s): grime, moss and broken glass follow this object's years.");
  ASSERT_EQ(host.aged.size(), 1u);
  ASSERT_EQ(host.agingStatus.size(), 1u);
  EXPECT_EQ(host.agingStatus[0].rfind(L"Year 20.0 (followed). Glass: ", 0), 0u);
  EXPECT_NE(host.agingStatus[0].find(L"Ruined towers: 1 of "), std::wstring::npos) << "the tower falls";
  const wh::app::AgedMesh& m = host.aged[0];
  EXPECT_EQ(m.values.size(), m.positions.size());
  std::set<int> added;
  for (int id : m.ids)
    if (id > 200) added.insert(id);
  EXPECT_EQ(added, (std::set<int>{201, 202, 203, 204}));
  float grime = 0.0f;
  for (size_t v = 0; v < m.values.size(); v += 3) grime = std::max(grime, m.values[v]);
  EXPECT_GT(grime, 0.0f);
  EXPECT_GT(host.agingMs, 0.0);
  const std::string report = wh::app::FormatHostGrowReport(run, host, options);
  EXPECT_NE(report.find("aging     Aging added to 1 object(s)"), std::string::npos) << report;
  EXPECT_NE(report.find("          City: Year 20.0 (followed)."), std::string::npos) << report;

  // Without it, no target is touched.
  wh::app::HostGrowRun plain;
  ASSERT_TRUE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, run, plain, error)) << error;
  EXPECT_TRUE(plain.aged.empty());
  EXPECT_EQ(wh::app::FormatHostGrowReport(run, plain, SmallRun()).find("aging"), std::string::npos);
}

TEST(HostGrow, TheSameRunTwiceGivesTheSameMesh) {
  wh::app::GrowRun a, b;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, a, host, error)) << error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(SmallRun(), WILDHOLD_PLUGIN_PATH, b, host, error)) << error;
  EXPECT_EQ(a.mesh.positions, b.mesh.positions);
  EXPECT_EQ(a.mesh.parts, b.mesh.parts);
}

// Painting through the paint mode: its triangles reach the mesh the host renders,
// the eraser cuts the vine and takes plants, each stroke is one undo step, a
// script paints and counts after them, and the same run paints the same plants.
TEST(HostGrow, PaintsThroughThePaintModeIntoTheRenderedMesh) {
  wh::app::GrowOptions options = SmallRun();
  wh::app::GrowRun plain, painted, again;
  wh::app::HostGrowRun host, hostAgain;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, plain, host, error)) << error;
  EXPECT_FALSE(host.painted);
  options.paint = true;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, painted, host, error)) << error;
  ASSERT_TRUE(host.painted);
  const wh::app::HostPaintRun& p = host.paint;
  EXPECT_EQ(p.strokes, 3u);
  EXPECT_EQ(p.vines, 1u);
  EXPECT_GT(p.plants, 20u);
  EXPECT_EQ(p.vinesLeft, 1u);
  EXPECT_LT(p.vinePointsLeft, p.vinePoints);
  EXPECT_LT(p.plantsLeft, p.plants);
  EXPECT_EQ(p.undoSteps, 4);
  // Then a script's stroke, counted back by a script.
  EXPECT_GT(p.script.painted, static_cast<int>(p.triangles));
  EXPECT_EQ(p.script.counted, p.script.painted);
  EXPECT_EQ(painted.mesh.TriangleCount(), plain.mesh.TriangleCount() + static_cast<std::size_t>(p.script.counted));

  const std::string report = wh::app::FormatHostGrowReport(painted, host, options);
  EXPECT_NE(report.find("painted   3 strokes: 1 vine(s) of "), std::string::npos) << report;
  EXPECT_NE(report.find("script    wildholdPaintStroke painted one dab stroke: "), std::string::npos) << report;

  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, again, hostAgain, error)) << error;
  EXPECT_EQ(again.mesh.positions, painted.mesh.positions);
}

// A 40 x 40 m lawn centred on (x, y) with a 40 x 10 m wall on its north edge, and,
// `east` metres east of its centre where east is not 0, a 10 x 10 m lawn.
std::string LawnAndWall(double x, double y, double east) {
  std::string obj;
  char line[160];
  const double corners[][3] = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}, {-20, 20, 10}, {20, 20, 10}};
  for (const auto& c : corners) {
    std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", x + c[0], y + c[1], c[2]);
    obj += line;
  }
  obj += "usemtl 39\nf 1 2 3 4\nusemtl 4\nf 4 3 6 5\n";
  if (east != 0.0) {
    const double lawn[][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (const auto& c : lawn) {
      std::snprintf(line, sizeof line, "v %.17g %.17g 0\n", x + east + c[0], y + c[1]);
      obj += line;
    }
    obj += "usemtl 39\nf -4 -3 -2 -1\n";
  }
  return obj;
}

// Painted plants saved with the object's chunk come back into a new object from the
// file, and build the same mesh: over the small block and, saved by the previous build
// (which said no centre; this build's file less its last 30 bytes), over the far
// targets it was painted on, which hold a bare lawn at their file's origin where its
// plants would also land: the vine up the wall fits no place but where it was painted.
TEST(HostGrow, PaintedPlantsComeBackFromTheSavedChunk) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("wh_host_paint_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "painted.whp").string(), scene = (dir / "scene.obj").string();
  std::ofstream(scene) << LawnAndWall(6000, 6000, 0)
                       << "v -20 -20 0\nv 20 -20 0\nv 20 20 0\nv -20 20 0\nusemtl 39\nf -4 -3 -2 -1\n"
                       << "v 12029.5 12029.5 0\nv 12030.5 12029.5 0\nv 12030 12030.5 0\nf -3 -2 -1\n";
  struct Case {
    const char* what;
    std::string targets;
    std::size_t cut;   // bytes cut off the end of the file
    std::string says;  // the place note's start
  };
  const Case cases[] = {
      {"the small block", "", 0, ""},
      {"the previous build's, over its own far targets", scene, 30,
       "read about the targets' centre (6005, 6005, 0), where every one stands on the targets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wh::app::GrowOptions options = SmallRun();
    options.targetsPath = c.targets;
    options.paint = true;
    options.savePaintPath = file;
    wh::app::GrowRun painted, loaded;
    wh::app::HostGrowRun host, hostLoaded;
    std::string error;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, painted, host, error)) << error;
    EXPECT_GT(host.savedItems, 20u);
    EXPECT_EQ(host.savedBytes, host.paintFile.size());
    EXPECT_FALSE(std::filesystem::exists(file)) << "the caller writes it, with the run's other outputs";
    std::ofstream(file, std::ios::binary) << host.paintFile.substr(0, host.paintFile.size() - c.cut);

    options.paint = false;
    options.savePaintPath.clear();
    options.loadPaintPath = file;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, loaded, hostLoaded, error)) << error;
    EXPECT_EQ(hostLoaded.loadedItems, host.savedItems);
    EXPECT_EQ(hostLoaded.placeNote.substr(0, c.says.size()), c.says);
    EXPECT_EQ(loaded.mesh.positions, painted.mesh.positions);
    EXPECT_EQ(loaded.mesh.parts, painted.mesh.parts);
    const std::string report = wh::app::FormatHostGrowReport(loaded, hostLoaded, options);
    EXPECT_NE(report.find("loaded    " + std::to_string(host.savedItems) + " painted item(s) from " + file),
              std::string::npos)
        << report;
    fs::remove(file);
  }
  fs::remove_all(dir);
}

// The vertices of the run's plants farther than `reach` from the bounds of every target
// triangle.
std::size_t VerticesOffTheTargets(const wh::app::GrowRun& run, float reach) {
  const std::vector<float>& t = run.targets.triangles;
  std::size_t off = 0;
  for (std::size_t v = 0; v + 3 <= run.mesh.positions.size(); v += 3) {
    const float* p = &run.mesh.positions[v];
    bool near = false;
    for (std::size_t k = 0; k + 9 <= t.size() && !near; k += 9) {
      float d2 = 0.0f;
      for (std::size_t a = 0; a < 3; ++a) {
        const float lo = std::min({t[k + a], t[k + 3 + a], t[k + 6 + a]});
        const float hi = std::max({t[k + a], t[k + 3 + a], t[k + 6 + a]});
        const float d = p[a] < lo ? lo - p[a] : p[a] > hi ? p[a] - hi : 0.0f;
        d2 += d * d;
      }
      near = d2 <= reach * reach;
    }
    off += !near;
  }
  return off;
}

// Painted and saved over targets, then loaded over the same targets with a lawn added
// kilometres away, which moves the targets' centre: the painted plants land where they
// were painted, at the origin and far from it, and no plant lies farther from a target
// than a plant reaches. A file about the targets file's own origin keeps the bytes it
// always had; one about a moved centre says it after the object's chunk.
TEST(HostGrow, PaintedPlantsLandWhereTheyWerePaintedWhateverTheTargetsCentre) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("wh_paint_origin_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto put = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  wh::app::GrowOptions options = SmallRun();
  auto grow = [&](const std::string& targets, wh::app::GrowRun& run, wh::app::HostGrowRun& host) {
    options.targetsPath = targets;
    std::string error;
    EXPECT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << targets << ": " << error;
  };
  struct Case {
    const char* what;
    double x, y, east;
  };
  const Case cases[] = {{"at the origin, a lawn added 9 km east", 0, 0, 9000},
                        {"at 1e7 m, a lawn added 2 km east", 1e7, 1e7, 2000}};
  std::string farFile;  // the paint file of the far case, and its items
  std::size_t farItems = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options.paint = true;
    options.savePaintPath = (dir / "unused.whp").string();
    options.loadPaintPath.clear();
    wh::app::GrowRun painted, loaded;
    wh::app::HostGrowRun host, hostLoaded;
    grow(put("painted.obj", LawnAndWall(c.x, c.y, 0)), painted, host);
    ASSERT_GT(host.savedItems, 100u);
    // The object's chunk, whole, then the origin chunk where the centre moved.
    const std::string& file = host.paintFile;
    std::uint32_t objectChunk = 0;
    std::memcpy(&objectChunk, file.data() + 2, 4);
    if (c.x == 0.0) {
      EXPECT_EQ(objectChunk, file.size());
    } else {
      const chunk_test::Bytes centre =
          chunk_test::Bytes().Raw(&c.x, sizeof c.x).Raw(&c.y, sizeof c.y).Raw(&painted.origin.offset[2], 8);
      const std::vector<std::uint8_t> origin = chunk_test::Chunk(0x5E10, centre);
      ASSERT_EQ(objectChunk + origin.size(), file.size());
      EXPECT_EQ(file.substr(objectChunk), std::string(origin.begin(), origin.end()));
      farFile = file;
      farItems = host.savedItems;
    }

    options.paint = false;
    options.savePaintPath.clear();
    options.loadPaintPath = put("painted.whp", file);
    grow(put("more.obj", LawnAndWall(c.x, c.y, c.east)), loaded, hostLoaded);
    EXPECT_NE(loaded.origin.offset, painted.origin.offset);
    EXPECT_EQ(hostLoaded.loadedItems, host.savedItems);
    EXPECT_EQ(hostLoaded.loadNote + hostLoaded.placeNote, "");
    EXPECT_GT(loaded.mesh.TriangleCount(), painted.mesh.TriangleCount() / 2);
    EXPECT_EQ(VerticesOffTheTargets(loaded, 20.0f), 0u);
  }

  // The far file with its centre chunk (its last 30 bytes) cut off, as the previous
  // build saved it, and a file that says its centre, each loaded over targets elsewhere:
  // refused where single precision cannot hold its items, read about the run's centre
  // where that alone puts them on the targets (as that build saved far targets' paint),
  // and otherwise saying how many land off the targets.
  ASSERT_FALSE(farFile.empty());
  std::uint32_t objectChunk = 0;
  std::memcpy(&objectChunk, farFile.data() + 2, 4);
  ASSERT_EQ(objectChunk + 30, farFile.size());
  const std::string earlier = put("earlier.whp", farFile.substr(0, objectChunk));
  const std::string said = put("said.whp", farFile);
  const std::string off = " off the targets (more than 1 m from every target triangle, and off the ground plane "
                          "within 20 m of them)";
  const std::string unsaid = "the file does not say the centre it was painted about";
  const std::string beyond = " painted items lie farther than 16,384 m from the targets' centre ";
  struct Load {
    const char* what;
    std::string file, targets;
    bool refused;
    std::string says;  // the refusal's start, or the place note
    bool onTargets;    // every plant vertex within 20 m of a target
  };
  const std::string n = std::to_string(farItems);
  const Load loads[] = {
      {"said, over the scene at the origin", said, LawnAndWall(0, 0, 0), true,
       "--load-paint: '" + said + "': it says it was painted about (10000000, 10000000, 0), and there " + n +
           " of its " + n + beyond + "(0, 0, 0) along an axis, the farthest at (",
       false},
      {"said, over the scene 5 km east", said, LawnAndWall(1e7 + 5000, 1e7, 0), false,
       n + " of them lie" + off + "; the file says it was painted about (10000000, 10000000, 0). Load it over the "
           "targets it was painted on",
       false},
      {"unsaid, over the scene it was painted on", earlier, LawnAndWall(1e7, 1e7, 0), false,
       "read about the targets' centre (10000000, 10000000, 0), where every one stands on the targets and about (0, "
       "0, 0) " + n + " of " + n + " would not: " + unsaid + "; --save-paint writes it again with its centre",
       true},
      {"unsaid, over the scene with a lawn 2 km east", earlier, LawnAndWall(1e7, 1e7, 2000), true,
       "--load-paint: '" + earlier + "': read about (0, 0, 0), as it does not say the centre it was painted about, " +
           n + " of its " + n + beyond,
       false},
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(l.what);
    options.loadPaintPath = l.file;
    options.targetsPath = put("load.obj", l.targets);
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    std::string error;
    const bool ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error);
    EXPECT_EQ(ok, !l.refused) << error;
    EXPECT_EQ(run.refused, l.refused);
    if (l.refused) {
      EXPECT_EQ(error.substr(0, l.says.size()), l.says);
      EXPECT_EQ(run.mesh.TriangleCount(), 0u);
      continue;
    }
    EXPECT_EQ(host.loadedItems, farItems);
    EXPECT_EQ(host.placeNote, l.says);
    const std::string report = wh::app::FormatHostGrowReport(run, host, options);
    EXPECT_NE(report.find("loaded    " + n + " painted item(s) from " + l.file + "; " + l.says + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(VerticesOffTheTargets(run, 20.0f) == 0, l.onTargets);
  }

  // What a damaged file lost is told as in any run: of the object's chunk, which the job
  // reads to move its items, and of the origin chunk.
  const std::string shortOrigin = [] {
    const std::vector<std::uint8_t> c = chunk_test::Chunk(0x5E10, chunk_test::Bytes().I32(1).I32(2));
    return std::string(c.begin(), c.end());
  }();
  struct Damaged {
    std::string bytes;
    std::string says;
  };
  const Damaged damaged[] = {
      {farFile + farFile.substr(0, 6),
       "another plant object chunk after a whole one (cut short in the version): not loaded, the whole one kept"},
      {farFile.substr(0, objectChunk) + shortOrigin,
       "its origin chunk (0x5E10) holds 8 bytes, not 24: read as saying none"},
  };
  for (const Damaged& d : damaged) {
    options.loadPaintPath = put("damaged.whp", d.bytes);
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    grow(put("same.obj", LawnAndWall(1e7, 1e7, 0)), run, host);
    EXPECT_EQ(host.loadNote, d.says);
    EXPECT_EQ(host.loadedItems, farItems);
    EXPECT_EQ(VerticesOffTheTargets(run, 20.0f), 0u);
  }
  fs::remove_all(dir);
}

// A paint file holding one plant object chunk of `payload`, built byte by byte
// apart from the writer under test.
std::string PaintFile(const chunk_test::Bytes& payload) {
  const std::vector<std::uint8_t> chunk = chunk_test::Chunk(0x5E03, payload);
  return {chunk.begin(), chunk.end()};
}

// A version 2 payload up to its lists: the version, default paint settings and the
// reserved block.
chunk_test::Bytes ListsFollow() {
  chunk_test::Bytes payload;
  payload.I32(2).Append(chunk_test::PaintSettingsBytes(PaintSettings()));
  return payload.Append(chunk_test::LegacyBytes(LegacyBlock()));
}

// A paint file with no chunk the object can take stops the run before it grows,
// saying what the file holds; a damaged one gives what it holds whole and the
// report says what was dropped.
TEST(HostGrow, APaintFileWithNothingToTakeStopsTheRunAndADamagedOneSaysWhatItDropped) {
  namespace fs = std::filesystem;
  // Of this process alone: other checkouts run this test on the same machine.
  const fs::path dir = fs::path(::testing::TempDir()) / ("wh_bad_paint_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  wh::app::GrowOptions options = SmallRun();
  options.paint = true;
  options.savePaintPath = (dir / "painted.whp").string();
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  const std::string good = host.paintFile;
  const std::size_t paintedItems = host.savedItems;
  ASSERT_GT(good.size(), 1000u);
  std::string newer = good;
  newer[6] = 3;  // the version after the chunk header
  std::string foreign = good;
  foreign[0] = 0x01, foreign[1] = 0x40;
  auto versioned = [&good](std::int32_t version) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[6 + i] = static_cast<char>(static_cast<std::uint32_t>(version) >> (8 * i));
    return b;
  };
  // No brushes, no snapshots and an item count of -1.
  const std::string minusOne = PaintFile(ListsFollow().I32(0).I32(0).I32(-1));
  auto put = [&dir](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // The whole chunk, then a stray copy of its header with nothing after it.
  const std::string stray = put("stray.whp", good + good.substr(0, 6));
  struct Case {
    std::string path;
    std::string says;
  };
  const std::string missing = (dir / "missing.whp").string(), folder = (dir / "folder").string();
  const std::string cut = put("cut.whp", good.substr(0, good.size() - 30));
  // A quarter of a gigabyte, nearly all a hole, whose chunk claims 50 million items:
  // read by its own lengths and every item dropped as it is read, it costs little
  // memory.
  const std::string sparse = (dir / "sparse.whp").string();
  {
    const std::uint32_t claimed = 256u << 20;
    chunk_test::Bytes head;  // a chunk header claiming all of it, then the lists
    head.U8(0x03).U8(0x5E).U32(claimed).Append(ListsFollow().I32(0).I32(0).I32(50000000));
    put("sparse.whp", std::string(head.b.begin(), head.b.end()));
    fs::resize_file(sparse, claimed);
  }
  const Case refused[] = {
      {missing, "--load-paint: cannot read '" + missing + "': No such file or directory"},
      {folder, "--load-paint: cannot read '" + folder + "': Is a directory"},
      {"/dev/zero", "--load-paint: cannot read '/dev/zero': it is a character device, not a file"},
      {put("empty.whp", ""), "--load-paint: '" + (dir / "empty.whp").string() + "' is empty"},
      {put("notes.txt", "painted by hand\n"),
       "--load-paint: '" + (dir / "notes.txt").string() + "' holds text, not chunks: it begins \"painted by hand\""},
      {put("foreign.whp", foreign),
       "--load-paint: '" + (dir / "foreign.whp").string() + "': no plant object chunk (0x5E03): found chunk 0x4001"},
      {put("newer.whp", newer), "--load-paint: '" + (dir / "newer.whp").string() +
                                    "': a plant object chunk of version 3, newer than this plug-in reads (2): not "
                                    "loaded"},
      {put("v0.whp", versioned(0)), "--load-paint: '" + (dir / "v0.whp").string() +
                                        "': a plant object chunk of version 0, which this plug-in does not read (it "
                                        "reads 1 and 2): not loaded"},
      {put("v-1.whp", versioned(-1)), "--load-paint: '" + (dir / "v-1.whp").string() +
                                          "': a plant object chunk of version -1, which this plug-in does not read "
                                          "(it reads 1 and 2): not loaded"},
  };
  options.paint = false;
  options.savePaintPath.clear();
  for (const Case& c : refused) {
    options.loadPaintPath = c.path;
    EXPECT_FALSE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << c.path;
    EXPECT_EQ(error.substr(0, c.says.size()), c.says);
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }

  const Case damaged[] = {
      {sparse, "cut short in painted item 5368707 of 50000000; dropped 5368706 painted items that can never build; "
               "kept 0 brushes, 0 snapshots and 0 painted items"},
      {cut, "cut short in painted item " + std::to_string(paintedItems) + " of " + std::to_string(paintedItems)},
      {put("v1.whp", versioned(1)), "a version 1 chunk, read without the reserved block of version 2: cut short in "},
      {stray, "another plant object chunk after a whole one (cut short in the version): not loaded, the whole one "
              "kept"},
      {put("minus_one.whp", minusOne), "the painted item count is -1: read as none"},
  };
  for (const Case& c : damaged) {
    options.loadPaintPath = c.path;
    wh::app::HostGrowRun loaded;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, loaded, error)) << c.path << ": " << error;
    EXPECT_EQ(loaded.loadNote.substr(0, c.says.size()), c.says);
    const std::string report = wh::app::FormatHostGrowReport(run, loaded, options);
    EXPECT_NE(report.find(" painted item(s) from " + c.path + " (damaged: " + c.says), std::string::npos) << report;
    EXPECT_GT(run.mesh.TriangleCount(), 0u);
    if (c.path == stray) {
      EXPECT_EQ(loaded.loadedItems, paintedItems);
    }
  }

  fs::remove_all(dir);
}

// Items that name a snapshot the file lacks are kept and build nothing, and the note
// counts them; the same items naming a snapshot it holds build plants.
TEST(HostGrow, PaintedItemsNamingASnapshotTheFileLacksAreKeptAndBuildNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("wh_missing_snapshot_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  wh::Brush weeds = wh::BuiltInBrushes()[2], tallWeeds = weeds;
  tallWeeds.height *= 2.0f;
  const std::vector<wh::Brush> snapshots = {weeds, tallWeeds};
  const auto naming = [&](std::int64_t snapshot) {
    std::vector<PaintedItem> items(3);
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].snapshot = static_cast<std::int32_t>(snapshot);
      items[i].position[0] = 10.0f + 3.0f * static_cast<float>(i);
      items[i].seed = 11 + static_cast<std::uint32_t>(i);
    }
    const std::string path = (dir / ("snapshot_" + std::to_string(snapshot) + ".whp")).string();
    std::ofstream(path, std::ios::binary)
        << PaintFile(chunk_test::Payload(2, PaintSettings(), LegacyBlock(), {}, snapshots, items));
    return path;
  };
  wh::app::GrowOptions options = SmallRun();
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  const std::size_t grownOnly = run.mesh.TriangleCount();
  ASSERT_GT(grownOnly, 0u);
  options.loadPaintPath = naming(1);
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  EXPECT_EQ(host.loadNote, "");
  EXPECT_GT(run.mesh.TriangleCount(), grownOnly);

  for (const std::int64_t named : {2LL, 3LL, 2147483647LL, -1LL, -2147483648LL}) {
    options.loadPaintPath = naming(named);
    wh::app::HostGrowRun loaded;
    ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, loaded, error)) << named << ": " << error;
    const std::string says = "3 painted items name a snapshot the chunk lacks (it holds 2 snapshots; the first, item 1 "
                             "of 3, names snapshot " +
                             std::to_string(named) +
                             "): kept, they build nothing; kept 0 brushes, 2 snapshots and 3 painted items";
    EXPECT_EQ(loaded.loadNote, says);
    const std::string report = wh::app::FormatHostGrowReport(run, loaded, options);
    EXPECT_NE(report.find("loaded    3 painted item(s) from " + options.loadPaintPath + " (damaged: " + says + ")\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(loaded.loadedItems, 3u) << named;
    EXPECT_EQ(run.mesh.TriangleCount(), grownOnly) << named;
  }
  fs::remove_all(dir);
}

// The object's budget parameter holds 1 to 300 million triangles: a budget outside
// is refused, not quietly moved into range.
TEST(HostGrow, ABudgetTheObjectCannotHoldIsRefused) {
  for (double budget : {999999.0, 3.1e8}) {
    wh::app::GrowOptions options = SmallRun();
    options.budget = budget;
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    std::string error;
    EXPECT_FALSE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << budget;
    EXPECT_EQ(error, "--budget must be between 1,000,000 and 300,000,000 triangles");
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }
  wh::app::GrowOptions options = SmallRun();
  std::string error;
  for (double budget : {1e6, 3e8}) {
    options.budget = budget;
    EXPECT_TRUE(wh::app::CheckHostGrowOptions(options, error)) << error;
  }
}

// The report's area is the targets' own, also for the vastest target a file may hold
// (32,768 m across: 16,384 m from its centre), over which the sample density is tiny.
TEST(HostGrow, TheReportedAreaIsTheTargetsOwn) {
  const std::string vast = ::testing::TempDir() + "wh_host_vast.obj";
  std::FILE* f = std::fopen(vast.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("v 0 0 0\nv 32768 0 0\nv 0 30000 0\nusemtl 39\nf 1 2 3\n", f);
  std::fclose(f);
  wh::app::GrowOptions options = SmallRun();
  options.targetsPath = vast;
  options.maxPoints = 1000;
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  ASSERT_TRUE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error)) << error;
  EXPECT_EQ(run.sampling.areaSqMetres, 32768.0 * 30000.0 / 2);
  std::remove(vast.c_str());
}

// Targets with nothing to grow on (all water, or too small to sample) are refused
// with the reason, as render refuses them, not failed with a measuring failure.
TEST(HostGrow, TargetsWithoutSurfaceToGrowOnSayWhy) {
  const std::string pond = ::testing::TempDir() + "wh_host_pond.obj";
  const char* const texts[] = {
      "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nusemtl 41\nf 1 2 3 4\n",
      "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nusemtl 39\nf 1 2 3\n",  // 0.005 m2
  };
  for (const char* text : texts) {
    std::FILE* f = std::fopen(pond.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    wh::app::GrowOptions options = SmallRun();
    options.targetsPath = pond;
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    std::string error;
    EXPECT_FALSE(wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error));
    EXPECT_EQ(error, wh::app::kNoSurfaceError) << text;
    EXPECT_TRUE(run.refused) << text;
  }
  std::remove(pond.c_str());
}

// A device too small to measure on fails the run in the plant object's words and, as
// memory ran out, with what the run can lower: fewer or smaller targets from a file
// (the samples follow their area), else targets smaller than the block, as a device's
// memory cannot be given more. A device that fails for another cause has nothing to
// lower.
TEST(HostGrow, MeasuringOutOfDeviceMemorySaysWhatToLower) {
  namespace tc = cpu::testcontrol;
  const std::string lawn = ::testing::TempDir() + "wh_measured_lawn.obj";
  std::ofstream(lawn) << "v 0 0 0\nv 90 0 0\nv 90 90 0\nv 0 90 0\nusemtl 39\nf 1 2 3 4\n";
  const std::string ranOut = "measuring: the device's memory ran out [a-zA-Z' ]+ \\([0-9]+ kB\\)";
  const struct {
    const char* what;
    std::string targets;
    bool noDevice;
    std::string error;  // a regular expression; N: the run's target triangles
  } cases[] = {
      {"the block", "", false,
       ranOut + "\\. It holds N target triangles: give targets smaller than the generated block \\(--targets\\)"},
      {"targets from a file", lawn, false,
       ranOut + "\\. It holds 2 target triangles: give fewer or smaller targets \\(--targets\\)"},
      {"no device", "", true, "measuring: GPU measurement failed: no CUDA device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wh::app::GrowOptions options = SmallRun();
    options.targetsPath = c.targets;
    if (c.noDevice) tc::SetDeviceCount(0);
    else tc::SetDeviceMemory(100000);
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    std::string error;
    const bool ok = wh::app::RunGrowOnHost(options, WILDHOLD_PLUGIN_PATH, run, host, error);
    tc::Reset();
    EXPECT_FALSE(ok);
    std::string want = c.error;
    if (const std::size_t n = want.find(" N "); n != std::string::npos)
      want.replace(n + 1, 1, wh::app::Count(run.targets.materialIds.size()));
    EXPECT_TRUE(std::regex_match(error, std::regex(want))) << error;
    EXPECT_EQ(run.mesh.TriangleCount(), 0u);
  }
  std::remove(lawn.c_str());
}

TEST(HostGrow, AMissingPlugInFailsCleanly) {
  wh::app::GrowRun run;
  wh::app::HostGrowRun host;
  std::string error;
  EXPECT_FALSE(wh::app::RunGrowOnHost(SmallRun(), "no/such/OstluneWildhold.so", run, host, error));
  EXPECT_EQ(error.rfind("loading the plug-in: ", 0), 0u) << error;
  EXPECT_EQ(run.mesh.TriangleCount(), 0u);
}

}  // namespace
