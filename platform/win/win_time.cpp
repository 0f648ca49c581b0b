#include "platform/win/win_time.h"

#include "platform/win/win_test_control.h"

#include <atomic>

namespace {
std::atomic<DWORD> gTicks{0};
}

DWORD GetTickCount() { return gTicks.load(); }

namespace simwin::testcontrol {

void AdvanceTime(DWORD ms) { gTicks.fetch_add(ms); }
void SetTickCount(DWORD ms) { gTicks.store(ms); }

}  // namespace simwin::testcontrol
