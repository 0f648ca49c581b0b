// What a render's frame costs in memory, known before any work: the renderer's image
// and element buffers (on the device, here in host memory), its result, the host's
// picture and twelve element bitmaps, and the job's images of them grow with the
// pixel count; the rest of the run (plug-ins, the grown scene, thread stacks) does not.
#pragma once

#include <cstdint>
#include <string>

namespace wh::app {

// Bytes per pixel of a render with its twelve render elements, measured as the peak
// resident growth of `wildhold render --smoke --samples 2` from 1024 x 1024 to
// 2048 x 2048 (476 bytes), rounded up.
inline constexpr uint64_t kFrameBytesPerPixel = 480;

// What the rest of a small run takes besides the frame: about 0.6 GB resident,
// measured at 512 x 512. An address-space or data limit (ulimit -v, -d) also counts
// what thread stacks and allocator arenas reserve: the smoke run still renders under
// 1.7 GB, and a frame takes up to twice its resident bytes of it (under 3 GB,
// 1161 x 1161 renders and 1739 x 1739 does not).
inline constexpr uint64_t kRunResidentBytes = uint64_t{3} << 28;      // 0.75 GiB
inline constexpr uint64_t kRunAddressSpaceBytes = uint64_t{3} << 29;  // 1.5 GiB
inline constexpr uint64_t kFrameAddressSpaceFactor = 2;

// Those runs planned up to 1M plant triangles; each one more stays in memory while
// the frame renders: the plant object's meshes, the mesh cache slot and the device
// copies (the device upload's peak, 392 bytes a plant triangle at 10M, rounded up).
inline constexpr double kSmallRunPlantTriangles = 1e6;
inline constexpr uint64_t kPlantTriangleBytes = 400;

// Bytes a width x height frame takes.
uint64_t FrameBytes(int width, int height);

// Bytes left for the frame of a run that plans `plantTriangles`: the system's
// available memory and, under a limit of the address space or the data segment
// (ulimit -v, -d), what is left of it over kFrameAddressSpaceFactor, each less what
// the rest of the run takes. The largest value when nothing can be read.
uint64_t FrameRoomBytes(double plantTriangles);

// False with an error giving the frame's size in memory, the room and the largest
// frame of the same shape that fits, when width x height does not fit in `room`.
bool FrameFits(int width, int height, uint64_t room, std::string& error);

}  // namespace wh::app
