// The fake management library: one device whose readings tests set.
#include "platform/win/system/nvml_test_control.h"
#include "platform/win/system/win_system_test_control.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

using simwin::testcontrol::kNvmlFunctions;
using simwin::testcontrol::NvmlFunction;
using simwin::testcontrol::NvmlReadings;

// A single mutex guards the readings, the scripted result for each function and each function's
// call count. Both arrays are indexed by an NvmlFunction's value, and their zero start means
// NVML_SUCCESS.
struct FakeNvml {
  std::mutex mutex;
  NvmlReadings readings;
  std::array<nvmlReturn_t, kNvmlFunctions> results{};
  std::array<int, kNvmlFunctions> calls{};
};

// Because this is a function-local static, the state is built on first use, whatever the order of
// static initialisation.
FakeNvml& F() {
  static FakeNvml f;
  return f;
}

// The one device's handle: any non-null value the fake recognises.
nvmlDevice_t const kDevice = reinterpret_cast<nvmlDevice_t>(static_cast<std::uintptr_t>(0xD0));

// Counts the call and answers the scripted result; readings only on success.
nvmlReturn_t Enter(NvmlFunction f, NvmlReadings* readings) {
  // The count rises before any argument check, so calls with bad arguments and scripted failures
  // are counted too. The readings are copied under the lock, so a concurrent SetNvmlReadings
  // cannot leave them half-updated.
  std::lock_guard lock(F().mutex);
  const auto i = static_cast<std::size_t>(f);
  ++F().calls[i];
  if (readings) *readings = F().readings;
  return F().results[i];
}

nvmlReturn_t FakeInit() { return Enter(NvmlFunction::Init, nullptr); }

nvmlReturn_t FakeHandleByIndex(unsigned int index, nvmlDevice_t* device) {
  const nvmlReturn_t r = Enter(NvmlFunction::HandleByIndex, nullptr);
  // A scripted failure is answered before the arguments are looked at. Only index 0 with a
  // non-null out-pointer yields the device.
  if (r != NVML_SUCCESS) return r;
  if (index != 0 || !device) return NVML_ERROR_UNKNOWN;
  *device = kDevice;
  return NVML_SUCCESS;
}

nvmlReturn_t FakeTemperature(nvmlDevice_t device, nvmlTemperatureSensors_t sensor, unsigned int* celsius) {
  NvmlReadings v;
  const nvmlReturn_t r = Enter(NvmlFunction::Temperature, &v);
  if (r != NVML_SUCCESS) return r;
  // A foreign handle, another sensor or a null out-pointer each answer NVML_ERROR_UNKNOWN.
  if (device != kDevice || sensor != NVML_TEMPERATURE_GPU || !celsius) return NVML_ERROR_UNKNOWN;
  *celsius = v.temperature;
  return NVML_SUCCESS;
}

nvmlReturn_t FakeUtilization(nvmlDevice_t device, nvmlUtilization_t* rates) {
  NvmlReadings v;
  const nvmlReturn_t r = Enter(NvmlFunction::Utilization, &v);
  if (r != NVML_SUCCESS) return r;
  if (device != kDevice || !rates) return NVML_ERROR_UNKNOWN;
  *rates = {v.gpuLoad, v.memoryLoad};
  return NVML_SUCCESS;
}

nvmlReturn_t FakeMemory(nvmlDevice_t device, nvmlMemory_t* memory) {
  NvmlReadings v;
  const nvmlReturn_t r = Enter(NvmlFunction::Memory, &v);
  if (r != NVML_SUCCESS) return r;
  if (device != kDevice || !memory) return NVML_ERROR_UNKNOWN;
  *memory = {v.memTotal, v.memTotal - v.memUsed, v.memUsed};
  return NVML_SUCCESS;
}

nvmlReturn_t FakePower(nvmlDevice_t device, unsigned int* milliwatts) {
  NvmlReadings v;
  const nvmlReturn_t r = Enter(NvmlFunction::Power, &v);
  if (r != NVML_SUCCESS) return r;
  if (device != kDevice || !milliwatts) return NVML_ERROR_UNKNOWN;
  *milliwatts = v.powerMilliwatts;
  return NVML_SUCCESS;
}

nvmlReturn_t FakeFanSpeed(nvmlDevice_t device, unsigned int* percent) {
  NvmlReadings v;
  const nvmlReturn_t r = Enter(NvmlFunction::FanSpeed, &v);
  if (r != NVML_SUCCESS) return r;
  if (device != kDevice || !percent) return NVML_ERROR_UNKNOWN;
  *percent = v.fan;
  return NVML_SUCCESS;
}

struct Export {
  NvmlFunction function;
  const char* name;
  void* address;
};

// These entries are the names a caller resolves through GetProcAddress. Each one carries its
// NvmlFunction so that InstallFakeNvml can leave it out.
const Export kExports[kNvmlFunctions] = {
    {NvmlFunction::Init, "nvmlInit_v2", reinterpret_cast<void*>(&FakeInit)},
    {NvmlFunction::HandleByIndex, "nvmlDeviceGetHandleByIndex_v2", reinterpret_cast<void*>(&FakeHandleByIndex)},
    {NvmlFunction::Temperature, "nvmlDeviceGetTemperature", reinterpret_cast<void*>(&FakeTemperature)},
    {NvmlFunction::Utilization, "nvmlDeviceGetUtilizationRates", reinterpret_cast<void*>(&FakeUtilization)},
    {NvmlFunction::Memory, "nvmlDeviceGetMemoryInfo", reinterpret_cast<void*>(&FakeMemory)},
    {NvmlFunction::Power, "nvmlDeviceGetPowerUsage", reinterpret_cast<void*>(&FakePower)},
    {NvmlFunction::FanSpeed, "nvmlDeviceGetFanSpeed", reinterpret_cast<void*>(&FakeFanSpeed)},
};

}  // namespace

namespace simwin::testcontrol {

// Repeating a function in missing changes nothing. The module is registered as not loaded, so
// nothing resolves until the code under test loads it. Each call registers a further module with a
// new handle.
HMODULE InstallFakeNvml(const std::wstring& path, const std::vector<NvmlFunction>& missing) {
  std::vector<std::pair<std::string, void*>> exports;
  for (const Export& e : kExports) {
    bool absent = false;
    for (NvmlFunction m : missing) absent = absent || m == e.function;
    if (!absent) exports.emplace_back(e.name, e.address);
  }
  return RegisterFakeModule(path, exports, false);
}

void SetNvmlReadings(const NvmlReadings& readings) {
  std::lock_guard lock(F().mutex);
  F().readings = readings;
}

void SetNvmlResult(NvmlFunction function, nvmlReturn_t result) {
  std::lock_guard lock(F().mutex);
  F().results[static_cast<std::size_t>(function)] = result;
}

int NvmlCallCount(NvmlFunction function) {
  std::lock_guard lock(F().mutex);
  return F().calls[static_cast<std::size_t>(function)];
}

// Results go back to NVML_SUCCESS; the registered module stays registered.
void ResetFakeNvml() {
  std::lock_guard lock(F().mutex);
  F().readings = NvmlReadings{};
  F().results.fill(NVML_SUCCESS);
  F().calls.fill(0);
}

}  // namespace simwin::testcontrol
