#include "common/proc_memory.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

namespace wh {

bool ReadProcBytes(const char* path, const char* name, uint64_t& bytes) {
  std::ifstream in(path);
  const std::size_t n = std::strlen(name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, n, name) != 0 || line.size() <= n || line[n] != ':') continue;
    const std::size_t first = line.find_first_not_of(" \t", n + 1);
    if (first == std::string::npos) return false;
    uint64_t kb = 0;
    if (std::from_chars(line.data() + first, line.data() + line.size(), kb).ec != std::errc()) return false;
    bytes = kb * 1024;
    return true;
  }
  return false;
}

uint64_t ProcessStatusBytes(const char* name) {
  uint64_t bytes = 0;
  return ReadProcBytes("/proc/self/status", name, bytes) ? bytes : 0;
}

bool AvailableMemoryBytes(uint64_t& bytes) { return ReadProcBytes("/proc/meminfo", "MemAvailable", bytes); }

}  // namespace wh
