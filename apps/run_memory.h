// What a run of the main job takes in memory, weighed before any work against the
// memory it has: the plants it plans, its frame and the rest of the run. The figures
// are peaks of the process's address space (VmPeak), measured with the heap's arenas
// bounded as BoundHeapArenas bounds them under a limit; the resident peak is a little
// lower, so one figure serves the available memory and the limits alike.
#pragma once

#include <cstdint>
#include <string>

namespace wh::app {

// The rest of a render or playback run besides its plants and frame: the plug-ins,
// the generated block measured and aged, the render scene with its cloud grids and
// the thread stacks. Measured as the intercept of the peak over 1M to 16M plant
// triangles at 480 x 270, less the frame: at most 0.65 GB.
inline constexpr uint64_t kSceneRunBytes = 750'000'000;

// Each plant triangle the run plans stays while the frame renders: the plant
// object's meshes, the mesh cache slot and the device copies, which on the CPU
// backend are host memory, with the device upload's temporaries at the peak. The
// peak rises by 345 bytes a planned triangle from 1M to 16M, by at most 420 between
// neighbouring budgets.
inline constexpr uint64_t kPlantTriangleBytes = 370;

// Bytes per pixel of a render with its twelve render elements, measured from
// 1024 x 1024 to 2048 x 2048 (`render --smoke --samples 1`): 475 to 478.
inline constexpr uint64_t kRenderPixelBytes = 480;

// Bytes per pixel of the playback window's client area (its pictures, the preview
// at a fraction of it), measured from 960 x 540 to 960 x 4320: 44.
inline constexpr uint64_t kPlaybackPixelBytes = 60;

// `wildhold sky`: the run apart from its frame (at most 0.32 GB, the GPU engine with
// the mesh scene and lightning), and bytes per pixel of its image (48 on the CPU
// engine, 38 on the GPU's), more with the twelve render elements (168 and 172 in
// all) and on the GPU engine with the mesh scene (193; 272 with the elements).
inline constexpr uint64_t kSkyRunBytes = 400'000'000;
inline constexpr uint64_t kSkyPixelBytes = 60;
inline constexpr uint64_t kSkyElementsPixelBytes = 140;
inline constexpr uint64_t kSkyMeshPixelBytes = 160;

// Under a limit of the address space or the data segment (ulimit -v, -d), the
// process's heap keeps this many arenas at most. Every arena reserves 64 MB of address
// space, and with one per thread the reservations took a gigabyte of a 2 GB limit:
// larger limits left some runs less room than smaller ones. Called first thing.
inline constexpr int kHeapArenasUnderLimit = 2;
void BoundHeapArenas();

// The memory a run has: the least of the system's available memory, what the
// cgroup's memory limit leaves (memory.max, or memory.limit_in_bytes under cgroup v1),
// and what the address-space and data limits leave over what the process uses of them.
struct MemoryRoom {
  enum class Limit { Unknown, Available, Cgroup, CgroupV1, AddressSpace, Data };
  uint64_t bytes = UINT64_MAX;   // UINT64_MAX when nothing could be read
  Limit limit = Limit::Unknown;  // the one that leaves the least
};

MemoryRoom ReadMemoryRoom();

// "the 20.1 GB available", "the 4.1 GB ulimit -v leaves", ...
std::string RoomText(const MemoryRoom& room);

// "32.2 GB", "4.10 GB" below 10 GB, or "16 MB" below a gigabyte.
std::string MemorySize(double bytes);

// "21M plant triangles", "2.5M plant triangles".
std::string PlantCount(double triangles);

// A frame as a run weighs it: its size, its bytes per pixel, and how messages name
// it and what it holds.
struct FrameWeight {
  int width = 0;
  int height = 0;
  uint64_t pixelBytes = kRenderPixelBytes;
  const char* name = "render";
  const char* holds = "its image and 12 render elements";
};

// The frame of `wildhold sky`, with its render elements and the mesh scene or without.
FrameWeight SkyFrame(int width, int height, bool elements, bool mesh);

// The plants of a render or playback run: `given` plant triangles, or when given is
// 0 the most whole millions from `fewest` up to `most` that fit beside the frame.
struct PlantWeight {
  double given = 0.0;
  double fewest = 1e6;
  double most = 0.0;
};

struct PlantPlan {
  double budget = 0.0;  // plant triangles the run plans for
  bool atMost = false;  // planned: held to PlantWeight::most rather than by the room
};

// What a render or playback run of that many plant triangles and that frame weighs.
double RenderRunBytes(double plantTriangles, const FrameWeight& frame);

// Plans the plants of a render or playback run against room. False with an error
// that says what takes the room, the plants or the frame, and the budget or frame
// size that fits.
bool PlanPlants(const MemoryRoom& room, const PlantWeight& plants, const FrameWeight& frame, PlantPlan& plan,
                std::string& error);

// A frame of a run without plants (runBytes besides it) against room; false with an
// error giving the size that fits.
bool FrameFits(const MemoryRoom& room, uint64_t runBytes, const FrameWeight& frame, std::string& error);

}  // namespace wh::app
