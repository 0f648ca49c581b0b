// Counters the simulated host keeps for tests (read through the test controls).
#pragma once

#include <atomic>

namespace simhost {

struct HostCounters {
  std::atomic<int> triObjectsCreated{0};
  std::atomic<int> triObjectsDeleted{0};
  std::atomic<int> buildMeshCalls{0};
  std::atomic<int> libInitializeCalls{0};
  std::atomic<int> libShutdownCalls{0};
  std::atomic<int> meshPrepareDisplayCalls{0};
  std::atomic<int> lastPreparedFaces{0};
  std::atomic<int> pipelineRuns{0};
};

HostCounters& Counters();
void ResetCounters();

}  // namespace simhost
