// The mesh extraction: a rebuild of 1M faces against 100k (linear: about 10x);
// the reuse path of 1000 nodes over 100 materials (materials are converted on
// every call) against its rebuild; and the corner bake of 1M faces with a 3D map
// on 1 thread against all.
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/mesh_test_control.h"
#include "renderer/mesh/corner_bake.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/scene_caches.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace tc = simhost::testcontrol;

TriObject* Grid(int w, int h) {
  TriObject* obj = CreateNewTriObject();
  tc::FillGrid(obj->GetMesh(), w, h);
  return obj;
}

RenderSettings Settings() {
  RenderSettings s;
  s.meshOn = 1;
  s.meshLights = 1;
  s.unitMode = 1;
  return s;
}

struct Scene {
  Scene() {
    tc::ResetAll();
    ClearAllCaches();
  }
  ~Scene() {
    ClearAllCaches();
    tc::ResetAll();
  }
  static INode* Root() { return GetCOREInterface()->GetRootNode(); }
};

// Every iteration rebuilds: a geometry notice from the one node marks the slot stale.
// The slot is filled once first, so that each timed call is a rebuild, as a render
// after an edit is, and not the first extraction of the process.
void RebuildFaces(benchmark::State& state) {
  Scene scene;
  const auto rows = static_cast<int>(state.range(0) / 2000);
  INode* node = GetCOREInterface()->CreateObjectNode(Grid(1000, rows), L"grid");
  const RenderSettings settings = Settings();
  {
    owgpu::MeshScene first;
    ExtractMeshScene(Scene::Root(), 0, 1, settings, first);
  }
  for (auto _ : state) {
    node->GetObjectRef()->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    owgpu::MeshScene out;
    benchmark::DoNotOptimize(ExtractMeshScene(Scene::Root(), 0, 1, settings, out));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RebuildFaces)->ArgName("faces")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 1000 nodes of 200 faces over 100 Physical materials; arg 1 rebuilds every call.
void ThousandNodes(benchmark::State& state) {
  Scene scene;
  std::vector<Mtl*> materials;
  for (int i = 0; i < 100; ++i) {
    Mtl* m = static_cast<Mtl*>(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID));
    tc::SetParam(m, L"base_color", AColor(static_cast<float>(i) / 100.0f, 0.5f, 0.25f, 1.0f));
    tc::SetParam(m, L"roughness", static_cast<float>(i % 10) / 10.0f);
    materials.push_back(m);
  }
  std::vector<INode*> nodes;
  for (int i = 0; i < 1000; ++i) {
    INode* node = GetCOREInterface()->CreateObjectNode(Grid(10, 10), L"n");
    node->SetNodeTM(0, TransMatrix(Point3(static_cast<float>(i % 40) * 12.0f, static_cast<float>(i / 40) * 12.0f, 0.0f)));
    node->SetMtl(materials[static_cast<size_t>(i % 100)]);
    nodes.push_back(node);
  }
  const bool rebuild = state.range(0) != 0;
  const RenderSettings settings = Settings();
  owgpu::MeshScene out;
  ExtractMeshScene(Scene::Root(), 0, 1, settings, out);
  for (auto _ : state) {
    if (rebuild) nodes[0]->GetObjectRef()->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    owgpu::MeshScene next;
    benchmark::DoNotOptimize(ExtractMeshScene(Scene::Root(), 0, 1, settings, next));
  }
}
BENCHMARK(ThousandNodes)->ArgName("rebuild")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 3D map of the object point, without the call counters of the test maps
// (an atomic shared by every worker would measure the counter, not the bake).
class PointMap : public Texmap {
public:
  PointMap() { ReplaceReference(0, GetNewDefaultXYZGen()); }
  ~PointMap() override { DeleteAllRefs(); }
  Class_ID ClassID() override { return Class_ID(0xBE7C, 1); }
  XYZGen* GetTheXYZGen() override { return gen_; }
  AColor EvalColor(ShadeContext& sc) override {
    Point3 p, dp;
    gen_->GetXYZ(sc, p, dp);
    return AColor(0.5f + 0.5f * std::sin(p.x * 0.37f), 0.5f + 0.5f * std::cos(p.y * 0.23f), 0.25f, 1.0f);
  }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? gen_ : nullptr; }
  void SetReference(int i, RefTargetHandle r) override {
    if (i == 0) gen_ = static_cast<XYZGen*>(r);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  XYZGen* gen_ = nullptr;
};

// The corner bake of a 1M-face grid whose material has a 3D map.
void CornerBake(benchmark::State& state) {
  Scene scene;
  INode* node = GetCOREInterface()->CreateObjectNode(Grid(1000, 500), L"grid");
  auto* map = new PointMap;
  Mtl* m = static_cast<Mtl*>(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID));
  tc::SetParam(m, L"base_color_map", static_cast<Texmap*>(map));
  node->SetMtl(m);
  const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
  // The grid lies in the z = 0 plane: every corner's normal is +z.
  std::vector<float> normals(9 * static_cast<std::size_t>(mesh.getNumFaces()), 0.0f);
  for (std::size_t i = 2; i < normals.size(); i += 3) normals[i] = 1.0f;
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    owmesh::MeshSceneCache cache;
    Interval valid = FOREVER;
    AddMeshNode(node, mesh, normals.data(), Matrix3(), 0, 0, cache, valid, threads);
    benchmark::DoNotOptimize(cache.cornerBase->data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.getNumFaces()));
}
BENCHMARK(CornerBake)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  // Faces per second, so that 1 is linear and more is better.
  const double small = reporter.Rate("RebuildFaces/faces:100000");
  const double large = reporter.Rate("RebuildFaces/faces:1000000");
  if (small > 0.0 && large > 0.0) {
    std::printf("rebuild: 1M faces / 100k faces = %.2fx the time\n", 10.0 * small / large);
    whbench::PrintRow("mesh extraction rebuild, faces per second at 1M against 100k", whbench::PerSecond(large, "faces"),
                      whbench::PerSecond(small, "faces"), large / small, whbench::AtLeast(0.7, " (1 is linear)"));
  }
  const double reuse = reporter.Time("ThousandNodes/rebuild:0");
  const double rebuild = reporter.Time("ThousandNodes/rebuild:1");
  if (reuse > 0.0 && rebuild > 0.0) {
    std::printf("1000 nodes, 100 materials: rebuild / reuse = %.1fx the time\n", rebuild / reuse);
    whbench::PrintRow("mesh extraction of 1000 nodes and 100 materials, reused against rebuilt", whbench::Ms(reuse),
                      whbench::Ms(rebuild), rebuild / reuse, whbench::AtLeast(10.0));
  }
  const double one = reporter.Rate("CornerBake/threads:1/");
  const double all = reporter.Rate("CornerBake/threads:0/");
  if (one > 0.0 && all > 0.0) {
    std::printf("corner bake: 1 thread / all threads = %.2fx the time\n", all / one);
    whbench::PrintRow("corner bake of 1M faces, " + std::to_string(wh::HardwareThreadCount()) + " threads against 1",
                      whbench::PerSecond(all, "faces"), whbench::PerSecond(one, "faces"), all / one,
                      whbench::AtLeast(0.7 * wh::HardwareThreadCount(), " (0.7 per thread)"));
  }
  return 0;
}
