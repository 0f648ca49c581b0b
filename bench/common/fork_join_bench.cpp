// Fork-join overhead: the same hashing work on one thread and on the helper's pool.
#include "common/fork_join.h"
#include "common/hash.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void HashItems(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    std::vector<uint32_t> out(1u << 20);
    for (auto _ : state) {
        wh::ParallelRanges(out.size(), threads, 0, [&](size_t b, size_t e, unsigned) {
            for (size_t i = b; i < e; ++i) out[i] = wh::Lowbias32(static_cast<uint32_t>(i) ^ 0x5bd1e995u);
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(HashItems)->Arg(1)->Arg(0)->UseRealTime();  // 0: hardware thread count

}  // namespace

BENCHMARK_MAIN();
