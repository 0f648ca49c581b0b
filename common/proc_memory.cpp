#include "common/proc_memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace wh {
namespace {

// The first word of a one-value file such as memory.max ("max" or a byte count).
bool ReadWord(const std::string& path, std::string& word) {
  std::ifstream in(path);
  return static_cast<bool>(in >> word);
}

bool ParseBytes(std::string_view text, uint64_t& bytes) {
  const char* end = text.data() + text.size();
  const auto [next, ec] = std::from_chars(text.data(), end, bytes);
  return ec == std::errc() && next == end;
}

bool ReadBytes(const std::string& path, uint64_t& bytes) {
  std::string word;
  return ReadWord(path, word) && ParseBytes(word, bytes);
}

// The value of a "key value" line of a memory.stat file.
bool ReadStat(const std::string& path, std::string_view key, uint64_t& bytes) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text(line);
    if (text.size() > key.size() && text.starts_with(key) && text[key.size()] == ' ')
      return ParseBytes(text.substr(key.size() + 1), bytes);
  }
  return false;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool HasWord(std::string_view list, std::string_view word) {
  for (const std::string_view item : Split(list, ','))
    if (item == word) return true;
  return false;
}

// mountinfo writes space, tab, newline and backslash in paths as octal escapes ("\040").
std::string Unescape(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        octal = octal && field[i + k] >= '0' && field[i + k] <= '7';
        value = value * 8 + (field[i + k] - '0');
      }
      if (octal && value < 0400) {
        text += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

// A mounted hierarchy that can hold memory limits: a cgroup2 mount, or a v1 mount of
// the memory controller. root is the group the mount shows at its mount point.
struct Hierarchy {
  CgroupVersion version;
  std::string root;
  std::string mountPoint;
};

// mountinfo's lines: "id parent major:minor root mount-point options [optional...] -
// type source super-options".
std::vector<Hierarchy> CgroupHierarchies(const std::string& mountInfoPath) {
  std::vector<Hierarchy> found;
  std::ifstream in(mountInfoPath);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields;
    for (const std::string_view field : Split(line, ' '))
      if (!field.empty()) fields.push_back(field);
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 1 >= fields.size()) continue;
    const std::string_view type = fields[dash + 1];
    if (type == "cgroup2") {
      found.push_back({CgroupVersion::V2, Unescape(fields[3]), Unescape(fields[4])});
    } else if (type == "cgroup" && dash + 3 < fields.size() && HasWord(fields[dash + 3], "memory")) {
      found.push_back({CgroupVersion::V1, Unescape(fields[3]), Unescape(fields[4])});
    }
  }
  return found;
}

// The process's group in a hierarchy of the given kind, from its cgroup file: the
// "0::/path" line for v2, the "N:controllers:/path" line whose controllers include
// memory for v1.
bool GroupPath(const std::string& procCgroupPath, CgroupVersion version, std::string& path) {
  std::ifstream in(procCgroupPath);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view text(line);
    const std::string_view id = text.substr(0, first), controllers = text.substr(first + 1, second - first - 1);
    const bool match = version == CgroupVersion::V2 ? id == "0" && controllers.empty()
                                                    : id != "0" && HasWord(controllers, "memory");
    if (!match) continue;
    path = line.substr(second + 1);
    return !path.empty() && path.front() == '/';
  }
  return false;
}

// Where the group's folder lies below the mount point: "" for the mount point itself,
// else "/a/b". A group outside the mount's root (a container without its own cgroup
// namespace, or a namespace's "/.." path) is not shown under the mount; the mount point
// is then the closest group that is, and its limit still holds for the process.
bool BelowRoot(const std::string& path, const std::string& root, std::string& below) {
  for (const std::string_view part : Split(path, '/'))
    if (part == "..") return false;
  if (root == "/") {
    below = path == "/" ? std::string() : path;
    return true;
  }
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  if (path.size() > root.size() && path[root.size()] != '/') return false;
  below = path.substr(root.size());
  return true;
}

// Above this a v1 limit means none: "no limit" reads as the largest page multiple
// below 2^63 (9223372036854771712 with 4 kB pages), and no machine has 4 EB.
constexpr uint64_t kV1NoLimit = uint64_t{1} << 62;

// What one group leaves before its limit; false when it sets none or its files cannot
// be read. Without a readable memory.stat the whole use counts.
bool GroupRoom(const std::string& dir, CgroupVersion version, uint64_t& room) {
  const bool v2 = version == CgroupVersion::V2;
  uint64_t limit = 0, used = 0, inactive = 0;
  if (!ReadBytes(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"), limit)) return false;
  if (!v2 && limit >= kV1NoLimit) return false;
  if (!ReadBytes(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), used)) return false;
  if (ReadStat(dir + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file", inactive))
    used -= std::min(used, inactive);
  room = limit > used ? limit - used : 0;
  return true;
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

bool CgroupMemoryRoomBytes(const std::string& procCgroupPath, const std::string& mountInfoPath, uint64_t& bytes,
                           CgroupVersion& version) {
  bool limited = false;
  const std::vector<Hierarchy> hierarchies = CgroupHierarchies(mountInfoPath);
  for (const CgroupVersion kind : {CgroupVersion::V2, CgroupVersion::V1}) {
    std::string path;
    if (!GroupPath(procCgroupPath, kind, path)) continue;
    // Of the mounts of this kind, the one whose root holds the group deepest; when
    // none holds it, the first mount point.
    const Hierarchy* mount = nullptr;
    const Hierarchy* first = nullptr;
    std::string below;
    for (const Hierarchy& h : hierarchies) {
      if (h.version != kind) continue;
      if (!first) first = &h;
      std::string candidate;
      if (BelowRoot(path, h.root, candidate) && (!mount || candidate.size() < below.size())) {
        mount = &h;
        below = std::move(candidate);
      }
    }
    if (!mount) mount = first;
    if (!mount) continue;
    // A group's limit holds for every group below it: the tightest on the way up binds.
    for (;;) {
      uint64_t room = 0;
      if (GroupRoom(mount->mountPoint + below, kind, room) && (!limited || room < bytes)) {
        bytes = room;
        version = kind;
        limited = true;
      }
      if (below.empty()) break;
      const std::size_t slash = below.find_last_of('/');
      below.resize(slash == std::string::npos ? 0 : slash);
    }
  }
  return limited;
}

bool CgroupMemoryRoomBytes(uint64_t& bytes, CgroupVersion& version) {
  return CgroupMemoryRoomBytes("/proc/self/cgroup", "/proc/self/mountinfo", bytes, version);
}

}  // namespace wh
