// The playback window's two costs beside the host: the snapshot every tick of a
// static scene (a 20k-triangle ground whose material has a 3D noise map, buildings
// and a cloud), warm as every tick after the first finds it against cold with every
// cache emptied; and refinement, samples per second of the window's GPU renderer on
// the CPU backend with its launches on 1 thread against every hardware thread.
#include "bench/ratio_reporter.h"
#include "bench/renderer/fake_cloud_product.h"
#include "common/fork_join.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/records/render_settings.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/mesh_test_control.h"
#include "platform/host/viewport/viewport_test_control.h"
#include "platform/win/win_window.h"
#include "renderer/playback/playback_snapshot.h"
#include "renderer/playback/playback_state.h"
#include "renderer/playback/playback_worker.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "renderer/scene_caches.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

namespace tc = simhost::testcontrol;

// The preview: the window's client area at a scale of 1.
constexpr int kWidth = 160;
constexpr int kHeight = 90;

// A cloud product whose every cloud is one deck over the scene.
int32_t Decks(INode*, TimeValue, CloudBoxRecord* boxes, olcloud::CloudParams*, int32_t, int32_t, float*,
              CloudGridDescriptor*) {
  boxes[0] = CloudBoxRecord{-2000, 2000, -2000, 2000, 900, 1600, 1, 0, 0, 1250, 0};
  return 1;
}
INode* Grid(int cells, const Point3& scale, const Point3& at) {
  TriObject* obj = CreateNewTriObject();
  tc::FillGrid(obj->GetMesh(), cells, cells, 0);
  INode* node = GetCOREInterface()->CreateObjectNode(obj, L"Grid");
  Matrix3 tm;
  tm.SetRow(0, Point3(scale.x, 0.0f, 0.0f));
  tm.SetRow(1, Point3(0.0f, scale.y, 0.0f));
  tm.SetRow(2, Point3(0.0f, 0.0f, scale.z));
  tm.SetRow(3, at);
  node->SetNodeTM(0, tm);
  return node;
}

// The static scene, the active viewport looking across it and a window whose
// client area the preview fills.
struct PlaybackScene {
  PlaybackState state;

  PlaybackScene() {
    ResetHost();
    whbench::RegisterFakeCloudProduct(&Decks);
    Interface* ip = GetCOREInterface();
    RenderSettings& s = GlobalRenderSettings();
    InitRenderSettings(&s);
    s.previewScale = 1.0f;
    s.gridMillions = 1;
    s.farMillions = 1;
    s.previewMillions = 1;

    INode* ground = Grid(100, Point3(4.0f, 4.0f, 1.0f), Point3(-200.0f, -200.0f, 0.0f));  // 20k triangles
    Mtl* material = static_cast<Mtl*>(ip->CreateInstance(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID));
    auto* noise = static_cast<Texmap*>(ip->CreateInstance(TEXMAP_CLASS_ID, NOISE_CLASS_ID));
    tc::SetParam(material, L"base_color_map", noise);
    ground->SetMtl(material);
    for (int i = 0; i < 20; ++i)
      Grid(4, Point3(5.0f, 5.0f, 30.0f), Point3(-100.0f + 10.0f * static_cast<float>(i), 40.0f, 0.0f));
    ip->CreateObjectNode(new whbench::FakeCloudObject);

    ViewCamera camera;
    camera.viewTm = LookAtViewTm(Point3(0.0f, -150.0f, 20.0f), Point3(0.0f, 0.0f, 40.0f));
    camera.fov = 1.0f;
    tc::SetViewCamera(ip->GetActiveViewExp(), camera);
    state.hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                 nullptr);
  }
  ~PlaybackScene() {
    DestroyWindow(state.hwnd);
    state.gpu.reset();
    ResetHost();
  }

  // A fresh host and device: the device caches let go of their memory before the
  // backend frees what is left.
  static void ResetHost() {
    tc::ResetAll();
    ClearAllCaches();
    owscene::testcontrol::ResetNodeCaches();
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
  }

  RenderJob Snapshot() {
    RenderJob job;
    uint64_t signature = 0;
    if (!SnapshotPlaybackJob(state, &job, &signature)) std::fprintf(stderr, "the snapshot failed\n");
    return job;
  }
};

void PlaybackSnapshotCold(benchmark::State& state) {
  PlaybackScene scene;
  for (auto _ : state) {
    ClearAllCaches();
    owscene::testcontrol::ResetNodeCaches();
    benchmark::DoNotOptimize(scene.Snapshot());
  }
}
BENCHMARK(PlaybackSnapshotCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlaybackSnapshotWarm(benchmark::State& state) {
  PlaybackScene scene;
  scene.Snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(scene.Snapshot());
}
BENCHMARK(PlaybackSnapshotWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// One refinement step of one sample per pixel (the passes and the display resolve)
// after the re-bake that prepared the frame.
void PlaybackRefinement(benchmark::State& state) {
  PlaybackScene scene;
  const RenderJob job = scene.Snapshot();
  PlaybackPicture picture;
  if (!RenderPlaybackJob(scene.state, job, true, 1, &picture) || !picture.gpu) {
    state.SkipWithError("the re-bake gave no GPU picture");
    return;
  }
  cpu::testcontrol::SetLaunchThreads(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    if (!RenderPlaybackJob(scene.state, job, false, 1, &picture) || !picture.gpu) {
      state.SkipWithError("a refinement gave no GPU picture");
      break;
    }
  }
  cpu::testcontrol::SetLaunchThreads(0);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(PlaybackRefinement)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  const double cold = reporter.Time("PlaybackSnapshotCold");
  const double warm = reporter.Time("PlaybackSnapshotWarm");
  if (cold > 0.0 && warm > 0.0) {
    std::printf("playback snapshot: warm / cold = %.4f of the time (%.3f ms against %.1f ms)\n", warm / cold, warm,
                cold);
    whbench::PrintRow("playback snapshot of a static scene, warm against cold", whbench::Ms(warm), whbench::Ms(cold),
                      cold / warm, whbench::AtLeast(10.0));
  }
  const double one = reporter.Rate("PlaybackRefinement/threads:1/");
  const double all = reporter.Rate("PlaybackRefinement/threads:0/");
  if (one > 0.0 && all > 0.0) {
    std::printf("playback refinement: every thread / 1 thread = %.2fx the samples per second\n", all / one);
    whbench::PrintRow("playback refinement, all threads against 1", whbench::PerSecond(all, "samples"),
                      whbench::PerSecond(one, "samples"), all / one, whbench::AtLeast(0.7 * wh::HardwareThreadCount(), " (0.7 per thread)"));
  }
  return 0;
}
