/*
 * Estimates, before any rendering, whether a frame's pixel buffers fit in memory. FrameRoomBytes
 * takes the smallest of three rooms: the system's available memory, and what is left under the
 * address-space and data-segment limits divided by kFrameAddressSpaceFactor. Each room is first
 * reduced by what the rest of the run and the plant triangles beyond a small run take. FrameFits
 * compares FrameBytes with that room and, when the frame does not fit, writes an error naming the
 * largest frame of the same shape that would.
 */
#include "apps/frame_memory.h"

#include "common/proc_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/resource.h>

namespace wh::app {
namespace {

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
constexpr int kSmallestSide = 4;

// Subtraction that stops at zero: a limit already below what is in use leaves 0 room instead of
// wrapping around.
uint64_t Less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// What is left under a resource limit of the process, less what it uses already
// (`used`, a line of /proc/self/status) and what the rest of the run takes.
uint64_t LeftUnder(int resource, const char* used, uint64_t runBytes) {
  rlimit limit{};
  // A failed query, or no soft limit, yields the largest value, so this limit drops out of the
  // minimum FrameRoomBytes takes.
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  const uint64_t inUse = ProcessStatusBytes(used);
  return Less(Less(static_cast<uint64_t>(limit.rlim_cur), inUse), runBytes) / kFrameAddressSpaceFactor;
}

// "32.2 GB", or "16 MB" below a gigabyte.
std::string Size(uint64_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (b >= 1e9) {
    std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
  }
  return text;
}

}  // namespace

uint64_t FrameBytes(int width, int height) {
  return static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) *
         kFrameBytesPerPixel;
}

uint64_t FrameRoomBytes(double plantTriangles) {
  // Only plant triangles beyond the small run's million cost extra. For example, 3M planned
  // triangles give 2M × 400 bytes = 800 MB of scene.
  const double more = std::clamp(plantTriangles - kSmallRunPlantTriangles, 0.0, 1e12);
  const uint64_t scene = static_cast<uint64_t>(more) * kPlantTriangleBytes;
  uint64_t room = kUnlimited;
  uint64_t available = 0;
  if (AvailableMemoryBytes(available)) room = Less(available, kRunResidentBytes + scene);
  room = std::min(room, LeftUnder(RLIMIT_AS, "VmSize", kRunAddressSpaceBytes + scene));
  return std::min(room, LeftUnder(RLIMIT_DATA, "VmData", kRunAddressSpaceBytes + scene));
}

bool FrameFits(int width, int height, uint64_t room, std::string& error) {
  const uint64_t need = FrameBytes(width, height);
  if (need <= room) return true;
  // Scaling both sides by the square root of room/need scales the pixel count by room/need. For
  // example, 4000 x 4000 needs 7.68 GB; with 1.92 GB of room the scale is 0.5, giving 2000 x 2000.
  const double scale = std::sqrt(static_cast<double>(room) / static_cast<double>(need));
  const int fitWidth = static_cast<int>(std::floor(width * scale));
  const int fitHeight = static_cast<int>(std::floor(height * scale));
  char text[160];
  std::snprintf(text, sizeof text, "a %d x %d render needs about ", width, height);
  error = text + Size(need) + " for its image and 12 render elements, and about " + Size(room) +
          " are free for them: ";
  if (fitWidth >= kSmallestSide && fitHeight >= kSmallestSide) {
    std::snprintf(text, sizeof text, "%d x %d fits (--width %d --height %d)", fitWidth, fitHeight, fitWidth,
                  fitHeight);
    error += text;
  } else {
    error += "no frame of that shape fits";
  }
  return false;
}

}  // namespace wh::app
