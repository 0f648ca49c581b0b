// Console output plus every run's figures, so a benchmark program can print ratios
// between runs of the same invocation (one thread against many, ours against a peer).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace whbench {

// One row of the table scripts/bench.sh prints: what is measured, our figure, the peer's
// or the baseline's, their ratio (above 1: ours is better) and the goal. Printed as a
// line of its own that starts with "@row|", fields separated by '|'.
// A row whose ratio column is not a ratio (a share, a count): printed as given.
inline void PrintTextRow(const std::string& measure, const std::string& ours, const std::string& baseline,
                         const std::string& ratio, const std::string& goal) {
    std::printf("@row|%s|%s|%s|%s|%s\n", measure.c_str(), ours.c_str(), baseline.c_str(), ratio.c_str(), goal.c_str());
}

inline void PrintRow(const std::string& measure, const std::string& ours, const std::string& baseline, double ratio,
                     const std::string& goal) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    PrintTextRow(measure, ours, baseline, text, goal);
}

// A goal as the table shows it.
inline std::string AtLeast(double ratio, const char* note = "") {
    char buf[96];
    std::snprintf(buf, sizeof buf, "at least %.1fx%s", ratio, note);
    return buf;
}

// A time in milliseconds as the table shows it.
inline std::string Ms(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ms < 10.0 ? "%.2f ms" : "%.0f ms", ms);
    return buf;
}

// A rate (items per second) as the table shows it, in millions.
inline std::string PerSecond(double rate, const char* unit) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2fM %s/s", rate * 1e-6, unit);
    return buf;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs hold plain lines.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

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
