// Two sides of a comparison (ours against a peer library or a baseline) run in turns
// within one case, one run of each per round, which of them goes first alternating,
// so that both meet the same load from whatever else runs on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace whbench {

// What one turn of a side did: what it counted (say, the hits of a cast) and, for a
// turn that times only part of its work, the seconds of that part (below 0: the
// whole turn is timed). A turn that fails calls SkipWithError on the case's state,
// which ends the case.
struct Turn {
    Turn(size_t n = 0, double timed = -1.0) : counted(n), seconds(timed) {}
    size_t counted;
    double seconds;
};
using Side = std::function<Turn()>;

// Side 0 is ours, side 1 the peer's. The ratios are the peer's time over ours within a
// round (above 1: ours is faster); low and high are 0 unless both sides ran.
struct SideBySideFigures {
    double seconds[2] = {0.0, 0.0};
    size_t counted[2] = {0, 0};
    int64_t rounds = 0;
    double low = 0.0, high = 0.0;
};

// One round per iteration of the state; either side may be empty. Counters: each
// side's items per second (ours_per_second, peer_per_second), and with both sides
// ratio_low and ratio_high. Each iteration's manual time is its rounds' timed seconds.
inline SideBySideFigures SideBySide(benchmark::State& state, double items, const Side& ours, const Side& peer) {
    using Clock = std::chrono::steady_clock;
    SideBySideFigures f;
    for (auto _ : state) {
        double round[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            const int side = (k + static_cast<int>(f.rounds % 2)) % 2;
            const Side& run = side == 0 ? ours : peer;
            if (!run) continue;
            const auto start = Clock::now();
            const Turn turn = run();
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            if (state.error_occurred()) return f;
            round[side] = turn.seconds >= 0.0 ? turn.seconds : wall;
            f.seconds[side] += round[side];
            f.counted[side] += turn.counted;
        }
        if (round[0] > 0.0 && round[1] > 0.0) {
            const double ratio = round[1] / round[0];
            f.low = f.low == 0.0 ? ratio : std::min(f.low, ratio);
            f.high = std::max(f.high, ratio);
        }
        state.SetIterationTime(round[0] + round[1]);
        ++f.rounds;
    }
    const double total = static_cast<double>(f.rounds) * items;
    const char* names[2] = {"ours_per_second", "peer_per_second"};
    for (int side = 0; side < 2; ++side)
        if (f.seconds[side] > 0.0) state.counters[names[side]] = total / f.seconds[side];
    if (f.low > 0.0) {
        state.counters["ratio_low"] = f.low;
        state.counters["ratio_high"] = f.high;
    }
    return f;
}

// The spread of a case's round ratios as a row shows it, e.g. "1.21x to 1.35x".
inline std::string Spread(double low, double high) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2fx to %.2fx", low, high);
    return buf;
}

}  // namespace whbench
