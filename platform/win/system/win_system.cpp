// System figures that tests set, and the shell that only records.
#include "platform/win/system/win_system.h"
#include "platform/win/system/nvml_test_control.h"
#include "platform/win/system/win_system_test_control.h"

#include <mutex>

namespace {

// Shared by the Win32 entry points below and the test controls; every read and write of its
// figures happens under mutex. The defaults are the ones ResetSystem restores: 16 GiB physical, 8
// GiB free, a 1 GiB working set.
struct SystemState {
  std::mutex mutex;
  std::uint64_t idle = 0, kernel = 0, user = 0;
  std::uint64_t totalPhys = 16ull << 30;
  std::uint64_t availPhys = 8ull << 30;
  std::uint64_t workingSet = 1ull << 30;
  std::vector<simwin::testcontrol::ShellCall> shellCalls;
};

SystemState& S() {
  static SystemState s;
  return s;
}

// The low 32 bits go to dwLowDateTime and the high 32 to dwHighDateTime; 0x100000005, for example,
// splits into low 5 and high 1.
FILETIME Split(std::uint64_t v) {
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// The value -1, which Windows uses as the current-process pseudo-handle; K32GetProcessMemoryInfo
// accepts no other handle.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

}  // namespace

BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  std::lock_guard lock(S().mutex);
  if (idle) *idle = Split(S().idle);
  if (kernel) *kernel = Split(S().kernel);
  if (user) *user = Split(S().user);
  return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(S().mutex);
  const std::uint64_t total = S().totalPhys;
  // Free memory is capped at the total, so the load below stays between 0 and 100 even when a test
  // sets more free than total.
  const std::uint64_t avail = std::min(S().availPhys, total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  // With the defaults, (16 GiB - 8 GiB) * 100 / 16 GiB gives 50; a total of 0 gives 0 rather than
  // dividing by zero.
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - avail) * 100 / total) : 0;
  // The page file is reported as twice physical memory, and the address space as 2^47 bytes less
  // the working set.
  status->ullTotalPageFile = total * 2;
  status->ullAvailPageFile = avail * 2;
  status->ullTotalVirtual = 1ull << 47;
  status->ullAvailVirtual = (1ull << 47) - S().workingSet;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL K32GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD cb) {
  if (process != kCurrentProcess || !counters || cb < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(S().mutex);
  *counters = PROCESS_MEMORY_COUNTERS{};
  // Only one figure is kept, so the current and peak working set and the page-file use all report
  // it.
  counters->WorkingSetSize = S().workingSet;
  counters->PeakWorkingSetSize = S().workingSet;
  counters->PagefileUsage = S().workingSet;
  counters->PeakPagefileUsage = S().workingSet;
  return TRUE;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  std::lock_guard lock(S().mutex);
  // Null strings are recorded as empty, so a test can compare every field without checking for
  // null.
  S().shellCalls.push_back({verb ? verb : L"", file ? file : L"", parameters ? parameters : L"",
                            directory ? directory : L"", show});
  // Any value above 32 reads as success; nothing is launched.
  return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(42));
}

namespace simwin::testcontrol {

void SetSystemTimes(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user) {
  std::lock_guard lock(S().mutex);
  S().idle = idle;
  S().kernel = kernel;
  S().user = user;
}

void SetMemoryStatus(std::uint64_t totalPhys, std::uint64_t availPhys) {
  std::lock_guard lock(S().mutex);
  S().totalPhys = totalPhys;
  S().availPhys = availPhys;
}

void SetProcessWorkingSet(std::uint64_t bytes) {
  std::lock_guard lock(S().mutex);
  S().workingSet = bytes;
}

const std::vector<ShellCall>& ShellExecuteCalls() { return S().shellCalls; }

void ResetSystem() {
  ForgetFakeModules();
  ResetFakeNvml();
  std::lock_guard lock(S().mutex);
  S().idle = S().kernel = S().user = 0;
  S().totalPhys = 16ull << 30;
  S().availPhys = 8ull << 30;
  S().workingSet = 1ull << 30;
  S().shellCalls.clear();
}

}  // namespace simwin::testcontrol
