// Memory figures the system publishes: the machine's available memory (/proc/meminfo),
// this process's own sizes (/proc/self/status) and what its control group allows
// (cgroup v2, under /sys/fs/cgroup).
#pragma once

#include <cstdint>
#include <string>

namespace wh {

// The value of a "Name:   N kB" line of a /proc file, in bytes; false when the file
// cannot be read or holds no such line.
bool ReadProcBytes(const char* path, const char* name, uint64_t& bytes);

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS", "VmSize", "VmData"); 0 when
// it cannot be read.
uint64_t ProcessStatusBytes(const char* name);

// The system's available memory (MemAvailable of /proc/meminfo); false when unknown.
bool AvailableMemoryBytes(uint64_t& bytes);

// What this process's control group leaves before its memory.max is reached: the
// least of memory.max less memory.current over the group and each group above it
// that sets a limit. False when none does or the files cannot be read.
bool CgroupMemoryRoomBytes(uint64_t& bytes);

// The same for the process whose /proc/<pid>/cgroup file is procCgroupPath, with
// the cgroup v2 hierarchy mounted at root.
bool CgroupMemoryRoomBytes(const std::string& procCgroupPath, const std::string& root, uint64_t& bytes);

}  // namespace wh
