#include "common/proc_memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

namespace wh {
namespace {

// The first word of a one-value file such as memory.max ("max" or a byte count).
bool ReadWord(const std::string& path, std::string& word) {
  std::ifstream in(path);
  return static_cast<bool>(in >> word);
}

bool ParseBytes(const std::string& text, uint64_t& bytes) {
  const char* end = text.data() + text.size();
  const auto [next, ec] = std::from_chars(text.data(), end, bytes);
  return ec == std::errc() && next == end;
}

// The group's path in the v2 hierarchy: the "0::/path" line.
bool CgroupPath(const std::string& procCgroupPath, std::string& path) {
  std::ifstream in(procCgroupPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    path = line.substr(3);
    return !path.empty() && path.front() == '/';
  }
  return false;
}

}  // namespace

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

bool CgroupMemoryRoomBytes(const std::string& procCgroupPath, const std::string& root, uint64_t& bytes) {
  std::string path;
  if (!CgroupPath(procCgroupPath, path)) return false;
  // A group's limit holds for every group below it: the tightest on the way up binds.
  bool limited = false;
  for (;;) {
    const std::string dir = root + (path == "/" ? std::string() : path);
    std::string max, current;
    uint64_t limit = 0, used = 0;
    if (ReadWord(dir + "/memory.max", max) && ParseBytes(max, limit) && ReadWord(dir + "/memory.current", current) &&
        ParseBytes(current, used)) {
      const uint64_t room = limit > used ? limit - used : 0;
      bytes = limited ? std::min(bytes, room) : room;
      limited = true;
    }
    if (path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return limited;
}

bool CgroupMemoryRoomBytes(uint64_t& bytes) {
  return CgroupMemoryRoomBytes("/proc/self/cgroup", "/sys/fs/cgroup", bytes);
}

}  // namespace wh
