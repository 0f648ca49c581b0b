// The NVIDIA Management Library as a program that loads it at run time sees it:
// its return codes, records and the types of the functions it exports. Nothing
// here links against it; a caller resolves each function by name.
#pragma once

using nvmlReturn_t = int;
inline constexpr nvmlReturn_t NVML_SUCCESS = 0;
inline constexpr nvmlReturn_t NVML_ERROR_UNINITIALIZED = 1;
inline constexpr nvmlReturn_t NVML_ERROR_NOT_SUPPORTED = 3;
inline constexpr nvmlReturn_t NVML_ERROR_GPU_IS_LOST = 15;
inline constexpr nvmlReturn_t NVML_ERROR_UNKNOWN = 999;

struct nvmlDevice_st;
using nvmlDevice_t = nvmlDevice_st*;

enum nvmlTemperatureSensors_t : int { NVML_TEMPERATURE_GPU = 0 };

// Percent of the last sample period.
struct nvmlUtilization_t {
  unsigned int gpu;
  unsigned int memory;
};

// Bytes.
struct nvmlMemory_t {
  unsigned long long total;
  unsigned long long free;
  unsigned long long used;
};

using nvmlInit_v2_t = nvmlReturn_t (*)();
using nvmlDeviceGetHandleByIndex_v2_t = nvmlReturn_t (*)(unsigned int index, nvmlDevice_t* device);
using nvmlDeviceGetTemperature_t = nvmlReturn_t (*)(nvmlDevice_t device, nvmlTemperatureSensors_t sensor,
                                                    unsigned int* celsius);
using nvmlDeviceGetUtilizationRates_t = nvmlReturn_t (*)(nvmlDevice_t device, nvmlUtilization_t* rates);
using nvmlDeviceGetMemoryInfo_t = nvmlReturn_t (*)(nvmlDevice_t device, nvmlMemory_t* memory);
using nvmlDeviceGetPowerUsage_t = nvmlReturn_t (*)(nvmlDevice_t device, unsigned int* milliwatts);
using nvmlDeviceGetFanSpeed_t = nvmlReturn_t (*)(nvmlDevice_t device, unsigned int* percent);
