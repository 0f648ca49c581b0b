// A fake NVIDIA Management Library that tests install as a module of the headless
// Windows layer (there is none by default): its seven functions answer readings
// that tests set, and each can be made to fail or be missing. Never included by
// plug-in code.
#pragma once

#include "platform/win/system/nvml_api.h"
#include "platform/win/win_types.h"

#include <string>
#include <vector>

namespace simwin::testcontrol {

enum class NvmlFunction { Init, HandleByIndex, Temperature, Utilization, Memory, Power, FanSpeed };
inline constexpr int kNvmlFunctions = 7;

struct NvmlReadings {
  unsigned int temperature = 61;  // degrees Celsius
  unsigned int gpuLoad = 37;      // percent
  unsigned int memoryLoad = 22;
  unsigned long long memUsed = 3ull << 30;
  unsigned long long memTotal = 12ull << 30;
  unsigned int powerMilliwatts = 142400;
  unsigned int fan = 45;  // percent
};

// Where the driver puts the library, and where an older driver put it.
inline const std::wstring kSystemNvmlPath = L"C:\\Windows\\System32\\nvml.dll";
inline const std::wstring kNvsmiNvmlPath = L"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvml.dll";

// Registers the library under path (not loaded), exporting every function but the
// missing ones; answers its module handle.
HMODULE InstallFakeNvml(const std::wstring& path = kSystemNvmlPath, const std::vector<NvmlFunction>& missing = {});
void SetNvmlReadings(const NvmlReadings& readings);
// What the function answers from now on (NVML_SUCCESS by default).
void SetNvmlResult(NvmlFunction function, nvmlReturn_t result);
int NvmlCallCount(NvmlFunction function);
// Readings, results and counts back to their defaults (the module itself goes
// with the fake modules).
void ResetFakeNvml();

}  // namespace simwin::testcontrol
