// Memory figures the system publishes under /proc: the machine's available memory
// (/proc/meminfo) and this process's own sizes (/proc/self/status).
#pragma once

#include <cstdint>

namespace wh {

// The value of a "Name:   N kB" line of a /proc file, in bytes; false when the file
// cannot be read or holds no such line.
bool ReadProcBytes(const char* path, const char* name, uint64_t& bytes);

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS", "VmSize", "VmData"); 0 when
// it cannot be read.
uint64_t ProcessStatusBytes(const char* name);

// The system's available memory (MemAvailable of /proc/meminfo); false when unknown.
bool AvailableMemoryBytes(uint64_t& bytes);

}  // namespace wh
