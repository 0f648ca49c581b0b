// Memory figures the system publishes: the machine's available memory (/proc/meminfo),
// this process's own sizes (/proc/self/status) and what its control group allows
// (cgroup v2 or the v1 memory controller, wherever /proc/self/mountinfo mounts them).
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

// The kind of hierarchy a cgroup memory limit is set in: memory.max (v2) or
// memory.limit_in_bytes (the v1 memory controller).
enum class CgroupVersion { V2, V1 };

// What this process's control group leaves before its memory limit is reached: the
// least, over the group and each group above it that sets a limit, of the limit less
// the group's working set. The working set is the group's use less the inactive file
// cache in it, which the kernel reclaims before it lets the limit bind; never below 0.
// v2: memory.max, memory.current and memory.stat's inactive_file; v1:
// memory.limit_in_bytes, memory.usage_in_bytes and memory.stat's total_inactive_file.
// False when no group sets a limit or the files cannot be read; version is the kind
// of the limit that binds.
bool CgroupMemoryRoomBytes(uint64_t& bytes, CgroupVersion& version);

// The same for the process whose /proc/<pid>/cgroup and /proc/<pid>/mountinfo files
// are given.
bool CgroupMemoryRoomBytes(const std::string& procCgroupPath, const std::string& mountInfoPath, uint64_t& bytes,
                           CgroupVersion& version);

}  // namespace wh
