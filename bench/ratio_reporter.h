// Console output plus every run's figures, so a benchmark program can print ratios
// between runs of the same invocation (one thread against many, ours against a peer).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace whbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The figure `name` (a counter such as "items_per_second", or "real_time" for the
    // adjusted real time per iteration) of the first run whose name starts with `prefix`;
    // 0 when there is none.
    double Value(const std::string& prefix, const std::string& name) const {
        for (const auto& [run, values] : runs_) {
            if (run.rfind(prefix, 0) != 0) continue;
            const auto it = values.find(name);
            return it == values.end() ? 0.0 : it->second;
        }
        return 0.0;
    }
    double Rate(const std::string& prefix) const { return Value(prefix, "items_per_second"); }
    double Time(const std::string& prefix) const { return Value(prefix, "real_time"); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            auto& values = runs_[r.benchmark_name()];
            values["real_time"] = r.GetAdjustedRealTime();
            for (const auto& [name, counter] : r.counters) values[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, std::map<std::string, double>> runs_;
};

// Runs the benchmarks the command line asks for through `reporter`; false on an
// argument Google Benchmark does not know.
inline bool RunWithRatios(int& argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace whbench
