#include "renderer/playback/playback_window.h"

#include "renderer/playback/playback_test_control.h"

#include <atomic>

namespace {
std::atomic<int> gOpenRequests{0};
}

void OpenPlaybackWindow() {
  // The window itself comes with the playback preview; until then a request is only
  // counted.
  gOpenRequests.fetch_add(1, std::memory_order_relaxed);
}

namespace owplayback::testcontrol {
int OpenRequests() { return gOpenRequests.load(std::memory_order_relaxed); }
}  // namespace owplayback::testcontrol
