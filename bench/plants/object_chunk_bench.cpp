// The plant object's scene-file chunk: saving and parsing 10k and 100k painted
// items (nine plants to one ten-point vine), which should scale linearly, and
// the whole load of 10k items (parse, brush list, rebuilding the painted mesh),
// of which parsing should be a small share. Ratios are printed from one run.
#include "bench/ratio_reporter.h"
#include "plants/scene_chunk/object_chunk.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/host_test_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>

namespace {

constexpr int kWeeds = 2;
constexpr int kIvy = 6;

ObjectChunk MakeChunk(std::size_t items) {
  ObjectChunk chunk;
  chunk.brushes = wh::BuiltInBrushes();
  chunk.snapshots = {wh::BuiltInBrushes()[kWeeds], wh::BuiltInBrushes()[kIvy]};
  for (std::size_t i = 0; i < items; ++i) {
    PaintedItem item;
    const float x = static_cast<float>(i % 300), y = static_cast<float>(i / 300);
    item.position[0] = x;
    item.position[1] = y;
    item.seed = static_cast<uint32_t>(i + 1);
    if (i % 10 == 9) {
      item.snapshot = 1;
      item.isStroke = 1;
      for (int k = 0; k < 10; ++k) {
        wh::StrokePoint p;
        p.position[0] = x;
        p.position[1] = y + 0.05f * static_cast<float>(k);
        p.normal[2] = 1.0f;
        item.points.push_back(p);
      }
    }
    chunk.paintedItems.push_back(std::move(item));
  }
  return chunk;
}

const std::vector<std::uint8_t>& StreamOf(std::size_t items) {
  static std::map<std::size_t, std::vector<std::uint8_t>> made;
  auto it = made.find(items);
  if (it != made.end()) return it->second;
  ISave save;
  WriteObjectChunk(&save, MakeChunk(items));
  return made[items] = save.Bytes();
}

void SaveChunk(benchmark::State& state) {
  const ObjectChunk chunk = MakeChunk(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ISave save;
    if (!WriteObjectChunk(&save, chunk)) state.SkipWithError("save failed");
    bytes = save.Bytes().size();
    benchmark::DoNotOptimize(save.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void ParseChunk(benchmark::State& state) {
  const std::vector<std::uint8_t>& stream = StreamOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    ILoad load(stream);
    ObjectChunk chunk;
    std::string dropped;
    state.ResumeTiming();
    if (!ReadObjectChunks(&load, chunk, dropped)) state.SkipWithError(dropped.c_str());
    benchmark::DoNotOptimize(chunk.paintedItems.data());
    state.PauseTiming();
    chunk = ObjectChunk();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

// The object's Load: parsing, the brush list and the painted mesh rebuilt.
void LoadObject(benchmark::State& state) {
  const std::vector<std::uint8_t>& stream = StreamOf(static_cast<std::size_t>(state.range(0)));
  simhost::testcontrol::ResetScene();
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  for (auto _ : state) {
    state.PauseTiming();
    ILoad load(stream);
    state.ResumeTiming();
    obj->Load(&load);
  }
  state.counters["triangles"] = static_cast<double>(obj->paintedMesh.TriangleCount());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  obj->DeleteThis();
}

BENCHMARK(SaveChunk)->Arg(10000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseChunk)->Arg(10000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadObject)->Arg(10000)->ArgName("items")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The allocator keeps freed memory, as in a host with a scene open: otherwise
  // glibc unmaps the large lists after every iteration and maps them afresh in
  // the next, and the 100k runs pay page faults that the 10k runs, held in the
  // heap, do not.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  wh::BuiltInBrushes();
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  for (const char* name : {"SaveChunk", "ParseChunk"}) {
    const std::string prefix = std::string(name) + "/items:";
    const double small = reporter.Time(prefix + "10000"), large = reporter.Time(prefix + "100000");
    if (small > 0.0 && large > 0.0) std::printf("%s: 100k items / 10k items = %.2fx the time\n", name, large / small);
  }
  const double parse = reporter.Time("ParseChunk/items:10000"), load = reporter.Time("LoadObject/items:10000");
  if (parse > 0.0 && load > 0.0)
    std::printf("Load of 10k items: parsing is %.4f of the whole (the rest rebuilds the painted mesh)\n",
                parse / load);
  return 0;
}
