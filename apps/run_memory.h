// What a run of the main job takes in memory, weighed before any work against the
// memory it has: the plants it plans, its frame and the rest of the run. The figures
// are peaks of the process's address space (VmPeak), measured with the heap's arenas
// bounded as BoundHeapArenas bounds them under a limit; the resident peak is a little
// lower, so one figure serves the available memory and the limits alike.
#pragma once

#include "growth/plan/growth_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wh::app {

// The rest of a render or playback run besides its plants, its frame and its
// threads' stacks (SceneRunThreads): the plug-ins, the generated block measured and
// aged, the render scene with its cloud grids. Measured as the peak over 1M to 16M
// plant triangles at 480 x 270 less the plants, the frame and the stacks as weighed:
// at most 0.61 GB (at 6M, where the BVH build's kept buffers near their cap), on a
// faked 8 and 64 hardware threads alike.
inline constexpr uint64_t kSceneRunBytes = 750'000'000;

// The rest of a run over the smoke run's small generated block, with its cloud grids
// of 1M voxels near and far: measured as kSceneRunBytes from 1M to 4M plant
// triangles, at most 0.40 GB (at 3M), on 8 and 64 hardware threads alike.
inline constexpr uint64_t kSmokeRunBytes = 450'000'000;

// The rest of a run over targets from a file, the targets themselves apart: measured
// as kSceneRunBytes over lawns of 2,000 to 2M triangles, at most 0.01 GB (the plants
// of a lawn fall short of their budget); 0.38 GB over a wall whose ivy grew half as
// many plant triangles again as the budget, measured with thread stacks of 8 MB.
inline constexpr uint64_t kTargetsRunBytes = 450'000'000;

// Each target triangle from a file stays through the run: the reader's copy, the
// host's mesh of it, the aging modifier's copy with its map channels and samples,
// and the renderer's extraction, BVH and device copies. With its sample, the peak
// rises by 1,600 to 1,640 bytes a triangle from lawns of 0.5M to 2M, in render and
// playback alike (at most 1,720 between neighbouring lawns), and by about 1,640 over a
// wall; by about 2,400 over pane glass, which aging cracks, holes and boards.
inline constexpr uint64_t kTargetTriangleBytes = 1600;
inline constexpr uint64_t kPaneTriangleBytes = 2400;

// Each sample the plant object scatters over the targets, with its measured fields:
// 141 bytes, from 45,000 to 4M samples.
inline constexpr uint64_t kTargetSampleBytes = 150;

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

// `wildhold sky`: the run apart from its frame and its threads' stacks (SkyRunThreads;
// with them at most 0.21 GB on 8 hardware threads and 0.24 GB on 64, the GPU engine
// with the mesh scene and lightning), and bytes per pixel of its image (48 on the CPU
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
  uint64_t used = 0;             // under ulimit -v or -d: what the process uses of it already
};

MemoryRoom ReadMemoryRoom();

// "the 20.1 GB available", "the 4.1 GB ulimit -v leaves", ...
std::string RoomText(const MemoryRoom& room);

// "32.2 GB", "4.10 GB" below 10 GB, or "16 MB" below a gigabyte: rounded to the last
// digit shown, or up with roundUp (a shortfall); a positive amount never reads as 0.
std::string MemorySize(double bytes, bool roundUp = false);

// "21M plant triangles", "2.5M plant triangles".
std::string PlantCount(double triangles);

// What a run that needs `needed` bytes, more than room holds, can raise so that they
// fit with the share of the room every suggestion leaves to spare: "raise ulimit -v to
// 1220000 or more" (the limit as ulimit takes it, in kB), or by how much the available
// memory or the cgroup's limit falls short.
std::string RaiseText(const MemoryRoom& room, double needed);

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

// Targets from a file as a run weighs them, counted before any work.
struct TargetWeight {
  std::string path;      // as --targets gives it
  double triangles = 0;  // as the reader fans the faces; 0: no targets from a file
  double panes = 0;      // of those, pane glass
  double samples = 0;    // the most the plant object scatters over them
};

// The targets' triangles, and the samples the plant object scatters over them at
// pointsPerSqMetre, at most maxPoints, counted as one on each triangle and one more
// for each whole sample's share of its area: never fewer than it scatters.
TargetWeight WeighTargets(const std::string& path, const TargetTriangles& targets, float unitsPerMetre,
                          float pointsPerSqMetre, size_t maxPoints);

// What a run holds of the targets, their samples included.
double TargetBytes(const TargetWeight& targets);

// The threads a run starts beside its main thread on `hardware` hardware threads
// (wh::HardwareThreadCount()), each reserving wh::ThreadReservationBytes() of the
// address space, as counted under a faked 8, 32 and 64 hardware threads. Each copy of
// the fork-join pool that a run's work reaches starts one thread fewer than its
// widest call's workers, at most 31: a render or playback run reaches the plant
// object's pool, the renderer's and the CPU backend's (the plants' measuring launches
// at the hardware count, the render's at --threads, 0 for the hardware count), and
// starts two dedicated threads at most (the CPU engine's worker or the playback
// window's, and the progress line's ticker on a terminal).
unsigned SceneRunThreads(unsigned hardware, unsigned launchThreads);

// `wildhold sky`: on the CPU engine its own pool at --threads and the engine's worker;
// on the GPU engine its own pool and the CPU backend's, at the hardware count.
unsigned SkyRunThreads(unsigned hardware, bool gpuEngine, unsigned threads);

// What the stacks of that many threads reserve.
double ThreadBytes(unsigned threads);

// The rest of a `wildhold sky` run before its frame, its threads included.
uint64_t SkyRunBytes(unsigned hardware, bool gpuEngine, unsigned threads);

// What a render or playback run takes besides its plants and frame: the rest of the
// run (the generated block with it, kSceneRunBytes or kSmokeRunBytes; without it,
// kTargetsRunBytes) with the stacks of its threads, and the targets from a file.
struct SceneWeight {
  uint64_t runBytes = kSceneRunBytes;
  TargetWeight targets;
  unsigned threads = 0;  // SceneRunThreads
};

// The rest of the run with its threads, the targets apart.
double RestOfRunBytes(const SceneWeight& scene);

// "the targets (--targets lawn.obj: 1,000,000 triangles, about 1.65 GB)"; the memory
// they take with withBytes.
std::string TargetsText(const TargetWeight& targets, bool withBytes);

// What a render or playback run of that scene, that many plant triangles and that frame weighs.
double RenderRunBytes(const SceneWeight& scene, double plantTriangles, const FrameWeight& frame);

// Plans the plants of a render or playback run against room. False with an error
// that says what takes the room, the plants, the frame or the targets, and the
// budget, frame size or target triangles that fit.
bool PlanPlants(const MemoryRoom& room, const SceneWeight& scene, const PlantWeight& plants, const FrameWeight& frame,
                PlantPlan& plan, std::string& error);

// A frame of a run without plants (runBytes besides it) against room; false with an
// error giving the size that fits.
bool FrameFits(const MemoryRoom& room, uint64_t runBytes, const FrameWeight& frame, std::string& error);

}  // namespace wh::app
