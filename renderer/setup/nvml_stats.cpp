/*
 * Reads temperature, load, memory, power and fan speed of device 0 through the NVIDIA Management
 * Library, which is loaded on first use and bound by export name. All library state lives in one
 * process-wide NvmlLibrary. The attempted flag marks that loading ran, ready marks that the
 * library initialised and gave a device handle, and each reading function pointer may be null on
 * its own. ReadNvmlStats fills only the fields whose call succeeded. ForgetNvml resets the state
 * so the next call loads again.
 */
#include "renderer/setup/nvml_stats.h"

#include "platform/win/system/nvml_api.h"
#include "platform/win/system/win_module.h"
#include "renderer/setup/setup_test_control.h"

namespace {

// The driver's own copy; older drivers put the library only here.
constexpr const wchar_t* kNvsmiLibrary = L"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvml.dll";
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

struct NvmlLibrary {
  bool attempted = false;
  bool ready = false;
  nvmlDevice_t device = nullptr;
  nvmlDeviceGetTemperature_t temperature = nullptr;
  nvmlDeviceGetUtilizationRates_t utilization = nullptr;
  nvmlDeviceGetMemoryInfo_t memory = nullptr;
  nvmlDeviceGetPowerUsage_t power = nullptr;
  nvmlDeviceGetFanSpeed_t fanSpeed = nullptr;
};

NvmlLibrary& Library() {
  static NvmlLibrary library;
  return library;
}

// Looks up an export and casts it to the function type the caller names; a missing export gives
// null.
template <class Fn>
Fn Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

void Load(NvmlLibrary& lib) {
  // Never by its bare name: the standard search would also look in the current folder,
  // where a file planted under that name would run inside the host.
  HMODULE module = LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The full path is loaded with only its own folder and System32 searched for its dependencies.
  if (!module)
    module = LoadLibraryExW(kNvsmiLibrary, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The module is not freed here, as the resolved pointers and the device handle refer into it for
  // later readings.
  if (!module) return;
  const auto init = Resolve<nvmlInit_v2_t>(module, "nvmlInit_v2");
  const auto handle = Resolve<nvmlDeviceGetHandleByIndex_v2_t>(module, "nvmlDeviceGetHandleByIndex_v2");
  lib.temperature = Resolve<nvmlDeviceGetTemperature_t>(module, "nvmlDeviceGetTemperature");
  lib.utilization = Resolve<nvmlDeviceGetUtilizationRates_t>(module, "nvmlDeviceGetUtilizationRates");
  lib.memory = Resolve<nvmlDeviceGetMemoryInfo_t>(module, "nvmlDeviceGetMemoryInfo");
  lib.power = Resolve<nvmlDeviceGetPowerUsage_t>(module, "nvmlDeviceGetPowerUsage");
  lib.fanSpeed = Resolve<nvmlDeviceGetFanSpeed_t>(module, "nvmlDeviceGetFanSpeed");
  // Readiness needs both the init and the handle-by-index functions to exist and succeed. The
  // reading functions are optional and are checked one by one at each read.
  lib.ready = init && handle && init() == NVML_SUCCESS && handle(0, &lib.device) == NVML_SUCCESS;
}

}  // namespace

NvmlStats ReadNvmlStats() {
  NvmlStats stats;
  NvmlLibrary& lib = Library();
  if (!lib.attempted) {
    // Set before Load, so a failed load is not repeated on each refresh.
    lib.attempted = true;
    Load(lib);
  }
  if (!lib.ready) return stats;
  stats.ok = true;
  // One scratch value serves the temperature, power and fan readings; each result is copied out
  // before the next call.
  unsigned int value = 0;
  if (lib.temperature && lib.temperature(lib.device, NVML_TEMPERATURE_GPU, &value) == NVML_SUCCESS)
    stats.temperature = static_cast<int32_t>(value);
  nvmlUtilization_t rates{};
  if (lib.utilization && lib.utilization(lib.device, &rates) == NVML_SUCCESS) {
    stats.gpuLoad = static_cast<int32_t>(rates.gpu);
    stats.memoryLoad = static_cast<int32_t>(rates.memory);
  }
  nvmlMemory_t memory{};
  if (lib.memory && lib.memory(lib.device, &memory) == NVML_SUCCESS) {
    stats.memUsedGB = static_cast<double>(memory.used) / kGiB;
    stats.memTotalGB = static_cast<double>(memory.total) / kGiB;
  }
  // Power is reported in milliwatts, so 215000 becomes 215.0 W.
  if (lib.power && lib.power(lib.device, &value) == NVML_SUCCESS) stats.powerW = value / 1000.0;
  if (lib.fanSpeed && lib.fanSpeed(lib.device, &value) == NVML_SUCCESS) stats.fan = static_cast<int32_t>(value);
  return stats;
}

namespace owsetup::testcontrol {
void ForgetNvml() { Library() = NvmlLibrary{}; }
}  // namespace owsetup::testcontrol
