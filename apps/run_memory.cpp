#include "apps/run_memory.h"

#include "apps/city_materials.h"
#include "apps/growth_pipeline.h"
#include "common/fork_join.h"
#include "common/proc_memory.h"
#include "common/thread.h"
#include "growth/measure/sample_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

namespace wh::app {
namespace {

constexpr int kSmallestSide = 4;
// A suggested budget or frame leaves this share of the room free: the run that takes
// it up starts with a little more or less in use, and may have a little less room.
constexpr double kSuggestionSlack = 0.02;

bool Limited(int resource, rlimit& limit) {
  return ::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// What a resource limit of the process leaves over what it uses of it already
// (`used`, a line of /proc/self/status); false without a limit.
bool LeftUnder(int resource, const char* used, uint64_t& bytes, uint64_t& inUse) {
  rlimit limit{};
  if (!Limited(resource, limit)) return false;
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  inUse = ProcessStatusBytes(used);
  bytes = cap > inUse ? cap - inUse : 0;
  return true;
}

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Why a frame of that size cannot render: the largest of its shape that fits in the
// `free` bytes the run leaves it. `plants` names the plants the run keeps beside it
// (empty: none); `runBytes`, the run's share with them, tells the room that would
// hold the frame asked for where no smaller one fits. `options` go with the
// suggested size or room.
std::string FrameRefusal(const MemoryRoom& room, const FrameWeight& frame, double free, double runBytes,
                         const std::string& plants, const std::string& options) {
  const double pixels = static_cast<double>(frame.width) * static_cast<double>(frame.height);
  const std::string error = Format("a %d x %d %s needs about ", frame.width, frame.height, frame.name) +
                            MemorySize(pixels * static_cast<double>(frame.pixelBytes)) + " for " + frame.holds;
  const std::string roomFree = ", and" + (plants.empty() ? std::string() : " beside " + plants + ",") + " about " +
                                MemorySize(free) + " of " + RoomText(room) + " are free for it: ";
  const double spare = free - kSuggestionSlack * static_cast<double>(room.bytes);
  const double scale = spare > 0.0 ? std::sqrt(spare / static_cast<double>(frame.pixelBytes) / pixels) : 0.0;
  const int width = static_cast<int>(std::floor(frame.width * scale));
  const int height = static_cast<int>(std::floor(frame.height * scale));
  if (width >= kSmallestSide && height >= kSmallestSide)
    return error + roomFree + Format("%d x %d fits (--width %d --height %d", width, height, width, height) +
           options + ")";
  // Nothing smaller fits with the room every suggestion leaves to spare: what fits
  // is more room, for the frame asked for beside the fewest plants.
  const double needed = runBytes + pixels * static_cast<double>(frame.pixelBytes);
  const std::string raise = (options.empty() ? std::string() : "with" + options + " ") + "it needs about " +
                            MemorySize(needed) + ": " + RaiseText(room, needed);
  if (free >= static_cast<double>(kSmallestSide * kSmallestSide * frame.pixelBytes))
    return error + roomFree + "no frame of that shape fits with room to spare; " + raise;
  return error + ", and the run" + (plants.empty() ? std::string() : " with " + plants + ",") + " takes about " +
         MemorySize(runBytes) + " before it, more than " + RoomText(room) + Format(": no %s fits; ", frame.name) +
         raise;
}

std::string FewestText(double fewest) { return PlantCount(fewest) + ", the fewest"; }

// Why no frame fits beside the targets and the fewest plants (none when nothing grows
// on the targets): the targets take the room. Says whether they fit even without
// plants, and the target triangles that would fit beside the fewest plants and the
// frame, when an estimate can tell.
std::string TargetsRefusal(const MemoryRoom& room, const SceneWeight& scene, double fewest, const FrameWeight& frame) {
  const double targetBytes = TargetBytes(scene.targets), runBytes = RestOfRunBytes(scene);
  const double plantBytes = fewest * static_cast<double>(kPlantTriangleBytes);
  const double frameBytes =
      static_cast<double>(frame.width) * static_cast<double>(frame.height) * static_cast<double>(frame.pixelBytes);
  const bool alone = runBytes + targetBytes > static_cast<double>(room.bytes);
  std::string error = TargetsText(scene.targets, false) + " need about " + MemorySize(targetBytes) +
                      ", and the run with them" + (fewest > 0.0 ? ", " + FewestText(fewest) + "," : std::string()) +
                      Format(" and the %d x %d %s takes about ", frame.width, frame.height, frame.name) +
                      MemorySize(runBytes + targetBytes + plantBytes + frameBytes) + ", more than " + RoomText(room) +
                      (alone             ? ": even without plants the targets do not fit"
                       : fewest > 0.0    ? ": the targets do not fit beside the fewest plants"
                                         : ": the targets leave no room for a frame");
  const double spare = (1.0 - kSuggestionSlack) * static_cast<double>(room.bytes) - runBytes - plantBytes - frameBytes;
  const double fits = spare / (targetBytes / scene.targets.triangles);
  if (fits >= 1000.0) {
    // Two figures are all an estimate of its kind can tell.
    const double step = std::pow(10.0, std::floor(std::log10(fits)) - 1.0);
    error += "; targets of about " + Count(static_cast<size_t>(std::floor(fits / step) * step)) + " triangles would";
  }
  return error;
}

}  // namespace

void BoundHeapArenas() {
  rlimit limit{};
  if (Limited(RLIMIT_AS, limit) || Limited(RLIMIT_DATA, limit)) ::mallopt(M_ARENA_MAX, kHeapArenasUnderLimit);
}

MemoryRoom ReadMemoryRoom() {
  MemoryRoom room;
  const auto take = [&room](uint64_t bytes, MemoryRoom::Limit limit, uint64_t used) {
    if (room.limit != MemoryRoom::Limit::Unknown && bytes >= room.bytes) return;
    room = MemoryRoom{bytes, limit, used};
  };
  uint64_t bytes = 0, used = 0;
  if (AvailableMemoryBytes(bytes)) take(bytes, MemoryRoom::Limit::Available, 0);
  CgroupVersion version = CgroupVersion::V2;
  if (CgroupMemoryRoomBytes(bytes, version))
    take(bytes, version == CgroupVersion::V1 ? MemoryRoom::Limit::CgroupV1 : MemoryRoom::Limit::Cgroup, 0);
  if (LeftUnder(RLIMIT_AS, "VmSize", bytes, used)) take(bytes, MemoryRoom::Limit::AddressSpace, used);
  if (LeftUnder(RLIMIT_DATA, "VmData", bytes, used)) take(bytes, MemoryRoom::Limit::Data, used);
  return room;
}

std::string MemorySize(double bytes, bool roundUp) {
  // The figure's last digit, in bytes, by its size.
  const double digit = bytes >= 1e10 ? 1e8 : bytes >= 1e9 ? 1e7 : 1e6;
  // A positive amount rounds up to at least one last digit: "about 0 MB" would say none.
  bytes = bytes <= 0.0 ? 0.0 : roundUp || bytes < digit ? std::ceil(bytes / digit) * digit : bytes;
  if (bytes >= 1e10) return Format("%.1f GB", bytes / 1e9);
  if (bytes >= 1e9) return Format("%.2f GB", bytes / 1e9);
  return Format("%.0f MB", bytes / 1e6);
}

std::string PlantCount(double triangles) { return Format("%gM plant triangles", triangles / 1e6); }

std::string RaiseText(const MemoryRoom& room, double needed) {
  const double fits = needed / (1.0 - kSuggestionSlack);
  const double more = std::max(fits - static_cast<double>(room.bytes), 0.0);
  switch (room.limit) {
    case MemoryRoom::Limit::AddressSpace:
    case MemoryRoom::Limit::Data: {
      // As ulimit takes it, in kB, rounded up to a thousand.
      const double kb = std::ceil((fits + static_cast<double>(room.used)) / 1024.0 / 1000.0) * 1000.0;
      return Format("raise ulimit %s to %.0f or more", room.limit == MemoryRoom::Limit::Data ? "-d" : "-v", kb);
    }
    case MemoryRoom::Limit::Cgroup: return "raise the cgroup's memory.max by " + MemorySize(more, true) + " or more";
    case MemoryRoom::Limit::CgroupV1:
      return "raise the cgroup's memory.limit_in_bytes by " + MemorySize(more, true) + " or more";
    case MemoryRoom::Limit::Available: return "free " + MemorySize(more, true) + " more memory";
    case MemoryRoom::Limit::Unknown: break;
  }
  return "give the run more memory";
}

std::string RoomText(const MemoryRoom& room) {
  const std::string size = MemorySize(static_cast<double>(room.bytes));
  switch (room.limit) {
    case MemoryRoom::Limit::Available: return "the " + size + " available";
    case MemoryRoom::Limit::Cgroup: return "the " + size + " the cgroup's memory.max leaves";
    case MemoryRoom::Limit::CgroupV1: return "the " + size + " the cgroup's memory.limit_in_bytes leaves";
    case MemoryRoom::Limit::AddressSpace: return "the " + size + " ulimit -v leaves";
    case MemoryRoom::Limit::Data: return "the " + size + " ulimit -d leaves";
    case MemoryRoom::Limit::Unknown: break;
  }
  return "memory whose size could not be read";
}

FrameWeight SkyFrame(int width, int height, bool elements, bool mesh) {
  FrameWeight frame{width, height, kSkyPixelBytes, "sky", "its image"};
  if (elements) frame.pixelBytes += kSkyElementsPixelBytes;
  if (mesh) frame.pixelBytes += kSkyMeshPixelBytes;
  frame.holds = elements ? (mesh ? "its image, 12 render elements and the mesh scene's shading"
                                 : "its image and 12 render elements")
                         : (mesh ? "its image and the mesh scene's shading" : "its image");
  return frame;
}

TargetWeight WeighTargets(const std::string& path, const TargetTriangles& targets, float unitsPerMetre,
                          float pointsPerSqMetre, size_t maxPoints) {
  TargetWeight weight;
  weight.path = path;
  const size_t count = std::min(targets.triangles.size() / 9, targets.materialIds.size());
  const double perArea = static_cast<double>(pointsPerSqMetre) /
                         (static_cast<double>(unitsPerMetre) * static_cast<double>(unitsPerMetre));
  double samples = 0.0;
  for (size_t i = 0; i < count; ++i) {
    samples += 1.0 + std::floor(SoupArea({&targets.triangles[9 * i], 9}) * perArea);
    const uint32_t id = targets.materialIds[i];
    if (id == kCityGlass || id == kCityShopGlass) weight.panes += 1.0;
  }
  weight.triangles = static_cast<double>(count);
  weight.samples = std::min(samples, static_cast<double>(maxPoints));
  return weight;
}

double TargetBytes(const TargetWeight& targets) {
  return (targets.triangles - targets.panes) * static_cast<double>(kTargetTriangleBytes) +
         targets.panes * static_cast<double>(kPaneTriangleBytes) +
         targets.samples * static_cast<double>(kTargetSampleBytes);
}

std::string TargetsText(const TargetWeight& targets, bool withBytes) {
  return "the targets (--targets " + targets.path + ": " + Count(static_cast<size_t>(targets.triangles)) +
         " triangles" + (withBytes ? ", about " + MemorySize(TargetBytes(targets)) : std::string()) + ")";
}

unsigned SceneRunThreads(unsigned hardware, unsigned launchThreads) {
  constexpr unsigned kDedicated = 2;
  const unsigned pool = std::clamp(hardware, 1u, kMaxThreads);
  const unsigned launches = launchThreads == 0 ? pool : std::clamp(launchThreads, 1u, kMaxThreads);
  return 2 * (pool - 1) + (std::max(pool, launches) - 1) + kDedicated;
}

unsigned SkyRunThreads(unsigned hardware, bool gpuEngine, unsigned threads) {
  const unsigned pool = std::clamp(hardware, 1u, kMaxThreads);
  if (gpuEngine) return 2 * (pool - 1);
  return threads == 0 ? pool : std::clamp(threads, 1u, kMaxThreads);  // the pool's, less one, and the worker
}

double ThreadBytes(unsigned threads) {
  return static_cast<double>(threads) * static_cast<double>(ThreadReservationBytes());
}

uint64_t SkyRunBytes(unsigned hardware, bool gpuEngine, unsigned threads) {
  return kSkyRunBytes + static_cast<uint64_t>(ThreadBytes(SkyRunThreads(hardware, gpuEngine, threads)));
}

double RestOfRunBytes(const SceneWeight& scene) {
  return static_cast<double>(scene.runBytes) + ThreadBytes(scene.threads);
}

double RenderRunBytes(const SceneWeight& scene, double plantTriangles, const FrameWeight& frame) {
  const double pixels = static_cast<double>(frame.width) * static_cast<double>(frame.height);
  return RestOfRunBytes(scene) + TargetBytes(scene.targets) +
         plantTriangles * static_cast<double>(kPlantTriangleBytes) + pixels * static_cast<double>(frame.pixelBytes);
}

bool PlanPlants(const MemoryRoom& room, const SceneWeight& scene, const PlantWeight& plants, const FrameWeight& frame,
                PlantPlan& plan, std::string& error) {
  const double triangle = static_cast<double>(kPlantTriangleBytes);
  const bool targets = scene.targets.triangles > 0.0;
  // The room left for the plants beside the frame, and the most it holds.
  const double forPlants = static_cast<double>(room.bytes) - RenderRunBytes(scene, 0.0, frame);
  const double most = forPlants / triangle;
  const double fewest = plants.given > 0.0 ? std::min(plants.given, plants.fewest) : plants.fewest;
  plan = PlantPlan{};
  if (plants.given > 0.0 && plants.given <= most) {
    plan.budget = plants.given;
    return true;
  }
  if (plants.given <= 0.0) {
    plan.budget = std::floor(std::min(most, plants.most) / 1e6) * 1e6;
    plan.atMost = most >= plants.most;
    if (plan.budget >= fewest) return true;
    plan.budget = 0.0;
  }
  if (plants.given > 0.0 && most >= fewest) {
    // The frame fits beside fewer plants: the plants take the room.
    const double spare = most - kSuggestionSlack * static_cast<double>(room.bytes) / triangle;
    const double fits = std::max(std::floor(spare / 1e6) * 1e6, fewest);
    error = PlantCount(plants.given) + Format(" (--budget %.0f) need about ", plants.given) +
            MemorySize(plants.given * triangle) +
            Format(" beside the %d x %d %s", frame.width, frame.height, frame.name) +
            (targets ? " and " + TargetsText(scene.targets, true) : std::string()) + ", and about " +
            MemorySize(forPlants) + " of " + RoomText(room) + Format(" are free for them: --budget %.0f fits", fits);
    return false;
  }
  const double before = RestOfRunBytes(scene) + TargetBytes(scene.targets) + fewest * triangle;
  const double free = static_cast<double>(room.bytes) - before;
  if (targets && free < static_cast<double>(kSmallestSide * kSmallestSide * frame.pixelBytes)) {
    error = TargetsRefusal(room, scene, fewest, frame);
    return false;
  }
  // Even the fewest plants leave the frame too little: the frame takes the room.
  const std::string options = plants.given > fewest ? Format(" --budget %.0f", fewest) : std::string();
  const std::string beside = fewest > 0.0 ? FewestText(fewest) + (targets ? ", and " : "") : std::string();
  error = FrameRefusal(room, frame, free, before,
                       beside + (targets ? TargetsText(scene.targets, true) : std::string()), options);
  return false;
}

bool FrameFits(const MemoryRoom& room, uint64_t runBytes, const FrameWeight& frame, std::string& error) {
  const double pixels = static_cast<double>(frame.width) * static_cast<double>(frame.height);
  const double free = static_cast<double>(room.bytes) - static_cast<double>(runBytes);
  if (pixels * static_cast<double>(frame.pixelBytes) <= free) return true;
  error = FrameRefusal(room, frame, free, static_cast<double>(runBytes), "", "");
  return false;
}

}  // namespace wh::app
