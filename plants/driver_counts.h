// How often the plant objects' drivers did real work: measuring passes,
// planning runs and grown-mesh rebuilds, and how often the aging modifiers that
// follow an object were told of a time change. Read by tests and benchmarks to
// see which stage a change re-ran.
#pragma once

#include <atomic>

struct WildholdDriverCounts {
  std::atomic<int> measures{0};
  std::atomic<int> plans{0};
  std::atomic<int> grows{0};
  std::atomic<int> followerNotices{0};

  void Reset() {
    measures = 0;
    plans = 0;
    grows = 0;
    followerNotices = 0;
  }
};

WildholdDriverCounts& DriverCounts();
