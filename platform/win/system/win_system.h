// System figures of the headless Windows layer: processor times, memory and
// the process's working set answer values that tests set; the shell records
// what it is asked to open and runs nothing.
#pragma once

#include "platform/win/win_types.h"

struct MEMORYSTATUSEX {
  DWORD dwLength = sizeof(MEMORYSTATUSEX);
  DWORD dwMemoryLoad = 0;
  DWORDLONG ullTotalPhys = 0;
  DWORDLONG ullAvailPhys = 0;
  DWORDLONG ullTotalPageFile = 0;
  DWORDLONG ullAvailPageFile = 0;
  DWORDLONG ullTotalVirtual = 0;
  DWORDLONG ullAvailVirtual = 0;
  DWORDLONG ullAvailExtendedVirtual = 0;
};

struct PROCESS_MEMORY_COUNTERS {
  DWORD cb = sizeof(PROCESS_MEMORY_COUNTERS);
  DWORD PageFaultCount = 0;
  SIZE_T PeakWorkingSetSize = 0;
  SIZE_T WorkingSetSize = 0;
  SIZE_T QuotaPeakPagedPoolUsage = 0;
  SIZE_T QuotaPagedPoolUsage = 0;
  SIZE_T QuotaPeakNonPagedPoolUsage = 0;
  SIZE_T QuotaNonPagedPoolUsage = 0;
  SIZE_T PagefileUsage = 0;
  SIZE_T PeakPagefileUsage = 0;
};

// Idle, kernel and user time of all processors since start-up (kernel time
// includes idle time, as in Windows).
BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);
// Fails unless dwLength is set to the record's size.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
HANDLE GetCurrentProcess();
// The process-memory query, exported by the kernel library under this name.
BOOL K32GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD cb);

// Recorded, never run; answers a value above 32 (success).
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show);
