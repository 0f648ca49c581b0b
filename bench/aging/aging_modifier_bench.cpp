// The aging modifier on the simulated host, over generated cities of panelled towers
// with windows: an evaluation that its caches answer against a plain copy of the
// mesh, a parameter change against such a cache hit, and the host side of a
// measurement (soup, vertex samples, panes, buildings) against the measuring call.
#include "aging/aging_desc.h"
#include "aging/aging_input.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "aging/aging_settings.h"
#include "aging/engine/buildings.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/vertex_samples.h"
#include "bench/ratio_reporter.h"
#include "growth/measure/surface_measure.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/derived_object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWide = 16, kDeep = 11, kRows = 40;  // panels of 1.5 m
constexpr float kPanel = 1.5f;

// A wall of nu x nv panels of shared vertices from o along du and up; the panels in
// every 4th column and 5th row are windows (glass, id 13), the rest masonry (id 4).
void Wall(Mesh& m, const Point3& o, const Point3& du, int nu, int nv, bool windows) {
  const int first = m.getNumVerts();
  m.setNumVerts(first + (nu + 1) * (nv + 1), TRUE);
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i)
      m.setVert(first + j * (nu + 1) + i, o + du * float(i) + Point3(0.0f, 0.0f, kPanel * float(j)));
  int f = m.getNumFaces();
  m.setNumFaces(f + 2 * nu * nv, TRUE);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const auto a = DWORD(first + j * (nu + 1) + i), b = a + 1, c = a + DWORD(nu + 1), d = c + 1;
      const MtlID id = (windows && i % 4 == 1 && j % 5 == 1) ? 12 : 3;
      m.faces[size_t(f)].setVerts(a, b, d);
      m.faces[size_t(f++)].setMatID(id);
      m.faces[size_t(f)].setVerts(a, d, c);
      m.faces[size_t(f++)].setMatID(id);
    }
}

// `towers` towers of 24 x 16 x 60 m on a 40 m grid, windows on their long sides,
// with a flat roof: 2,382 vertices, 4,322 faces and 128 glass faces each.
void City(Mesh& m, int towers) {
  for (int k = 0; k < towers; ++k) {
    const float x = 40.0f * float(k % 20), y = 40.0f * float(k / 20);
    const float w = kPanel * kWide, d = kPanel * kDeep;
    Wall(m, {x, y, 0.0f}, {kPanel, 0.0f, 0.0f}, kWide, kRows, true);
    Wall(m, {x + w, y, 0.0f}, {0.0f, kPanel, 0.0f}, kDeep, kRows, false);
    Wall(m, {x + w, y + d, 0.0f}, {-kPanel, 0.0f, 0.0f}, kWide, kRows, true);
    Wall(m, {x, y + d, 0.0f}, {0.0f, -kPanel, 0.0f}, kDeep, kRows, false);
    const int first = m.getNumVerts();
    m.setNumVerts(first + 4, TRUE);
    const float top = kPanel * kRows;
    m.setVert(first, x, y, top);
    m.setVert(first + 1, x + w, y, top);
    m.setVert(first + 2, x + w, y + d, top);
    m.setVert(first + 3, x, y + d, top);
    const int f = m.getNumFaces();
    m.setNumFaces(f + 2, TRUE);
    m.faces[size_t(f)].setVerts(DWORD(first), DWORD(first + 1), DWORD(first + 2));
    m.faces[size_t(f + 1)].setVerts(DWORD(first), DWORD(first + 2), DWORD(first + 3));
    m.faces[size_t(f)].setMatID(4);
    m.faces[size_t(f + 1)].setMatID(4);
  }
  // Texture coordinates in channel 1, as city meshes carry them.
  m.setMapSupport(1, TRUE);
  m.setNumMapVerts(1, m.getNumVerts());
  m.setNumMapFaces(1, m.getNumFaces());
  for (int v = 0; v < m.getNumVerts(); ++v)
    m.Map(1).tv[size_t(v)] = Point3(m.verts[size_t(v)].x + m.verts[size_t(v)].y, m.verts[size_t(v)].z, 0.0f);
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const Face& face = m.faces[size_t(f)];
    m.Map(1).tf[size_t(f)].setTVerts(face.v[0], face.v[1], face.v[2]);
  }
}

// A city node with an aging modifier that has measured it, made once per size.
struct AgedCity {
  INode* node = nullptr;
  WildholdAgingMod* mod = nullptr;
  Mesh& Base() const { return static_cast<TriObject*>(node->GetObjectRef()->FindBaseObject())->GetMesh(); }
};

const AgedCity& CityNode(int towers) {
  static std::map<int, AgedCity> cities;
  AgedCity& c = cities[towers];
  if (!c.node) {
    TriObject* tri = CreateNewTriObject();
    City(tri->GetMesh(), towers);
    c.node = GetCOREInterface()->CreateObjectNode(tri);
    c.mod = static_cast<WildholdAgingMod*>(AgingDesc.Create(FALSE));
    GetCOREInterface7()->AddModifier(*c.node, *c.mod);
    c.node->EvalWorldState(0);
  }
  return c;
}

void SetCounters(benchmark::State& state, const AgedCity& c) {
  state.counters["vertices"] = c.Base().getNumVerts();
  state.counters["faces"] = c.Base().getNumFaces();
  state.counters["new_faces"] = double(c.mod->edits.newFaces.size());
}

// The host copies the unchanged input and hands it to the modifier, whose caches answer.
void CacheHit(benchmark::State& state) {
  const AgedCity& c = CityNode(int(state.range(0)));
  Object* base = c.node->GetObjectRef()->FindBaseObject();
  for (auto _ : state) {
    base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    benchmark::DoNotOptimize(c.node->EvalWorldState(0).obj);
  }
  SetCounters(state, c);
}

void MeshCopy(benchmark::State& state) {
  const AgedCity& c = CityNode(int(state.range(0)));
  for (auto _ : state) {
    Mesh copy = c.Base();
    benchmark::DoNotOptimize(copy.faces.data());
  }
  SetCounters(state, c);
}

// A setting changes at every evaluation: weathering, glass and ruins run again.
void ParameterChange(benchmark::State& state) {
  const AgedCity& c = CityNode(int(state.range(0)));
  int k = 0;
  for (auto _ : state) {
    c.mod->pblock->SetValue(ag_grime, 0, (k++ & 1) ? 1.0f : 1.01f);
    benchmark::DoNotOptimize(c.node->EvalWorldState(0).obj);
  }
  SetCounters(state, c);
}

// What measuring asks of the host besides the GPU: the soup, one sample per vertex,
// the panes and the buildings.
void MeasureHostPart(benchmark::State& state) {
  const AgedCity& c = CityNode(int(state.range(0)));
  AgingInput input;
  CopyInputMesh(c.Base(), input);
  std::vector<float> soup;
  std::vector<wh::Sample> samples;
  wh::GlassPanes panes;
  wh::BuildingBoxes buildings;
  for (auto _ : state) {
    BuildTriangleSoup(input.View(), soup);
    wh::BuildVertexSamples(input.View(), wh::RowMatrix{}, samples);
    wh::FindGlassPanes(input.View(), c.mod->heights, 1.0f, panes);
    wh::FindBuildings(input.View(), 1.0f, buildings);
    benchmark::DoNotOptimize(buildings.boxes.data());
  }
  SetCounters(state, c);
}

void MeasureCall(benchmark::State& state) {
  const AgedCity& c = CityNode(int(state.range(0)));
  AgingInput input;
  CopyInputMesh(c.Base(), input);
  std::vector<float> soup;
  BuildTriangleSoup(input.View(), soup);
  std::vector<wh::Fields> fields;
  std::string error;
  for (auto _ : state) {
    if (!wh::MeasureFields(soup, c.mod->samples, VertexMeasureSettings(1.0f), fields, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(fields.data());
  }
  SetCounters(state, c);
}

constexpr int kMillionFaces = 231;     // 998k faces, 550k vertices
constexpr int kMillionVertices = 420;  // 1.0M vertices, 54k glass faces
constexpr int kMeasured = 42;          // 100k vertices

BENCHMARK(MeshCopy)->Arg(kMillionFaces)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CacheHit)->Arg(kMillionFaces)->Arg(kMillionVertices)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParameterChange)->Arg(kMillionVertices)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MeasureHostPart)->Arg(kMeasured)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MeasureCall)->Arg(kMeasured)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  whbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string faces = "/towers:" + std::to_string(kMillionFaces) + "/";
  const std::string vertices = "/towers:" + std::to_string(kMillionVertices) + "/";
  const std::string measured = "/towers:" + std::to_string(kMeasured) + "/";
  const struct {
    const char* what;
    std::string run, baseline;
  } ratios[] = {
      {"cache hit / plain mesh copy, 1M faces", "CacheHit" + faces, "MeshCopy" + faces},
      {"parameter change / cache hit, 1M vertices, 54k glass faces", "ParameterChange" + vertices,
       "CacheHit" + vertices},
      {"host part of measuring / measuring call, 100k vertices", "MeasureHostPart" + measured,
       "MeasureCall" + measured},
  };
  for (const auto& r : ratios) {
    const double run = reporter.Time(r.run), baseline = reporter.Time(r.baseline);
    if (run > 0 && baseline > 0) std::printf("%s: %.2f\n", r.what, run / baseline);
  }
  return 0;
}
