// The live statistics lines of the render setup: the card, the processor and memory,
// the cloud product's viewport points and the last render.
#pragma once

#include <string>

// The line for a statistics key ("st_gpu", "st_vram", "st_cpu", "st_points",
// "st_grid", "st_last"), at most 219 characters; empty for any other key. Host
// thread only: "st_cpu" keeps the previous processor times.
std::wstring FormatStatsLine(const wchar_t* key);

// The engine line under the engine drop-down: the CUDA device, or that the CPU
// engine will be used.
std::wstring GpuInfoLine();
