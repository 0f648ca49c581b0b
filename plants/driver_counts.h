// How often the plant objects' drivers did real work: measuring passes,
// planning runs and grown-mesh rebuilds. Read by tests and benchmarks to see
// which stage a change re-ran.
#pragma once

#include <atomic>

struct WildholdDriverCounts {
  std::atomic<int> measures{0};
  std::atomic<int> plans{0};
  std::atomic<int> grows{0};

  void Reset() {
    measures = 0;
    plans = 0;
    grows = 0;
  }
};

WildholdDriverCounts& DriverCounts();
