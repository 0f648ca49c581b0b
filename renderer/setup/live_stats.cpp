/*
 * Produces the text of the live statistics rows. FormatStatsLine maps each row key to a line built
 * from the card readings of ReadNvmlStats, the system's processor times and memory, the host
 * process's working set, the viewport point count or the last render's figures. Processor use is a
 * difference between two readings, so the previous times live in one process-wide HostFigures,
 * together with the lazily resolved memory query; ForgetHostFigures clears both. Every line is
 * rebuilt on each call, so the setup page's one-second timer sets how often each figure is
 * sampled.
 */
#include "renderer/setup/live_stats.h"

#include "common/wide_format.h"
#include "engines/gpu/gpu_device.h"
#include "platform/win/system/win_module.h"
#include "platform/win/system/win_system.h"
#include "renderer/bridges/bridges.h"
#include "renderer/last_render_stats.h"
#include "renderer/setup/nvml_stats.h"
#include "renderer/setup/setup_test_control.h"

#include <cstdint>
#include <cwchar>

namespace {

constexpr std::size_t kLineSize = 220;
// Bytes per GiB; every memory figure is divided by it, so 8589934592 bytes shows as 8.0.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

using ProcessMemoryQuery = BOOL (*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);

struct HostFigures {
  // These start at zero, so the first reading measures from when the system counters began.
  std::uint64_t idle = 0, kernel = 0, user = 0;  // the previous processor times
  // Set before the lookup, so a missing export is looked up only once.
  bool queryResolved = false;
  ProcessMemoryQuery query = nullptr;
};

HostFigures& Figures() {
  static HostFigures figures;
  return figures;
}

// Joins FILETIME's two 32-bit halves into one count of 100-nanosecond units.
std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// Percent of the processors' time since the previous reading that was not idle
// (kernel time includes idle time); 0 when no time passed.
double ProcessorUse() {
  FILETIME idle, kernel, user;
  if (!GetSystemTimes(&idle, &kernel, &user)) return 0.0;
  HostFigures& f = Figures();
  // Signed deltas: counters that went back give no busy time, not a huge one.
  const auto dIdle = static_cast<std::int64_t>(Ticks(idle) - f.idle);
  const auto dTotal = static_cast<std::int64_t>(Ticks(kernel) - f.kernel) + static_cast<std::int64_t>(Ticks(user) - f.user);
  // Stored before the zero check, so the next call measures from this reading even when no time
  // passed.
  f.idle = Ticks(idle);
  f.kernel = Ticks(kernel);
  f.user = Ticks(user);
  if (dTotal <= 0) return 0.0;
  // Example: idle grew by 600 ticks, kernel by 800 and user by 200. The total is 1000 and the busy
  // time 400, giving 40 percent.
  return static_cast<double>(dTotal - dIdle) * 100.0 / static_cast<double>(dTotal);
}

// The host process's working set in bytes; 0 when the query is not there.
double HostWorkingSet() {
  HostFigures& f = Figures();
  if (!f.queryResolved) {
    f.queryResolved = true;
    // Resolved at run time from kernel32; a system without the export leaves the query null and
    // the working set reads 0.
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
      f.query = reinterpret_cast<ProcessMemoryQuery>(GetProcAddress(kernel, "K32GetProcessMemoryInfo"));
  }
  PROCESS_MEMORY_COUNTERS counters;
  if (!f.query || !f.query(GetCurrentProcess(), &counters, sizeof counters)) return 0.0;
  return static_cast<double>(counters.WorkingSetSize);
}

std::wstring GpuLine() {
  const NvmlStats s = ReadNvmlStats();
  if (!s.ok) return L"GPU: no NVIDIA driver readings";
  // A fan reading of -1 means the card reported none, so the fan field is left out of the line.
  if (s.fan >= 0)
    return wh::FormatWide(kLineSize, L"GPU %d\u00B0C   load %d%%   %.0f W   fan %d%%", s.temperature, s.gpuLoad,
                          s.powerW, s.fan);
  return wh::FormatWide(kLineSize, L"GPU %d\u00B0C   load %d%%   %.0f W", s.temperature, s.gpuLoad, s.powerW);
}

std::wstring CardMemoryLine() {
  const NvmlStats s = ReadNvmlStats();
  // Bytes of cloud grids the last render kept on the card, in GiB; shown even without card
  // readings.
  const double grids = static_cast<double>(GlobalLastRenderStats().cachedGridBytes) / kGiB;
  if (!s.ok) return wh::FormatWide(kLineSize, L"Cloud grids on the card %.2f GB", grids);
  return wh::FormatWide(kLineSize, L"Card memory %.1f / %.1f GB   (cloud grids %.2f GB)", s.memUsedGB, s.memTotalGB,
                        grids);
}

std::wstring ProcessorLine() {
  const double use = ProcessorUse();
  double used = 0.0, total = 0.0;
  MEMORYSTATUSEX memory;
  // GlobalMemoryStatusEx needs dwLength set before the call. On failure both figures stay 0 and
  // the line shows 0.0 / 0.0.
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    total = static_cast<double>(memory.ullTotalPhys);
    used = static_cast<double>(memory.ullTotalPhys - memory.ullAvailPhys);
  }
  // The third figure is this process's working set, which is the host's, since the renderer runs
  // inside it.
  return wh::FormatWide(kLineSize, L"CPU %.0f%%   RAM %.1f / %.1f GB   3ds Max %.1f GB", use, used / kGiB,
                        total / kGiB, HostWorkingSet() / kGiB);
}

std::wstring GridLine() {
  const LastRenderStats& s = GlobalLastRenderStats();
  // Until a render has filled the stats, a hint replaces the figures.
  if (!s.valid) return L"Voxels: render once to see";
  // Voxels are shown in millions: 12500000 voxels print as 12.5 M.
  return wh::FormatWide(kLineSize, L"Voxels %.1f M   grids baked %d, reused %d   bolt pieces %d",
                        static_cast<double>(s.voxels) / 1e6, s.gridsBaked, s.gridsReused, s.boltSegments);
}

std::wstring LastRenderLine() {
  const LastRenderStats& s = GlobalLastRenderStats();
  if (!s.valid) return L"Last render: none yet";
  // Times are kept in milliseconds and shown in seconds, so 1234 ms prints as 1.23 s.
  return wh::FormatWide(kLineSize, L"Last render %dx%d   %d spp   %.2f s (bake %.2f s)   %ls", s.width, s.height,
                        s.samples, s.ms / 1000.0, s.bakeMs / 1000.0, s.gpu ? L"GPU" : L"CPU");
}

}  // namespace

std::wstring FormatStatsLine(const wchar_t* key) {
  // A null key is treated like an unknown one and gives an empty line.
  if (!key) return {};
  if (std::wcscmp(key, L"st_gpu") == 0) return GpuLine();
  if (std::wcscmp(key, L"st_vram") == 0) return CardMemoryLine();
  if (std::wcscmp(key, L"st_cpu") == 0) return ProcessorLine();
  // The point count is cast to long long so it matches %lld whatever its own type.
  if (std::wcscmp(key, L"st_points") == 0)
    return wh::FormatWide(kLineSize, L"Viewport points: %lld", static_cast<long long>(CloudViewportPointCount()));
  if (std::wcscmp(key, L"st_grid") == 0) return GridLine();
  if (std::wcscmp(key, L"st_last") == 0) return LastRenderLine();
  return {};
}

std::wstring GpuInfoLine() {
  char name[128] = {};
  if (!owgpu::QueryGpuDevice(name, sizeof name)) return L"GPU: none found - the CPU engine will be used";
  return wh::FormatWide(kLineSize, L"GPU: %ls (CUDA)", wh::Widen(name).c_str());
}

namespace owsetup::testcontrol {
// Clears the previous processor times and the resolved query, so the next reading starts over as
// on first use.
void ForgetHostFigures() { Figures() = HostFigures{}; }
}  // namespace owsetup::testcontrol
