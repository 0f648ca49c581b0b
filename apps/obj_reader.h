// Target meshes from Wavefront OBJ: a triangle soup with one city material id per
// triangle. A `usemtl` name that is a number is that id (the city generator's
// material id + 1); any other name, and faces before the first `usemtl`, give 0.
#pragma once

#include "growth/plan/growth_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wh::app {

// Guards against input that would exhaust memory long before it could be grown over.
struct ObjReadLimits {
    uint64_t maxBytes = uint64_t{1} << 30;  // 1 GiB of OBJ text
    size_t maxTriangles = 16u << 20;        // after fanning polygons into triangles
};

// Parses OBJ text into the triangles of every face (polygons fanned from their first
// corner), in file order and file units. Reads v, f and usemtl; other statements
// (vt, vn, g, o, s, mtllib, comments...) are skipped. False with "NAME:LINE: reason" for malformed input, or
// "NAME: no faces" when nothing was read; `out` is then empty.
bool ParseTargetObj(std::string_view text, std::string_view name, TargetTriangles& out, std::string& error,
                    const ObjReadLimits& limits = {});

// Reads and parses the file at `path`; a missing, unreadable or oversized file is an
// error naming it, and so is anything but a regular file (a directory, a FIFO, a
// device), said as every input is (OpenRegularFile).
bool ReadTargetObj(const std::string& path, TargetTriangles& out, std::string& error,
                   const ObjReadLimits& limits = {});

}  // namespace wh::app
