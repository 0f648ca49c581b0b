// Target meshes from Wavefront OBJ: a triangle soup with one city material id per
// triangle. A `usemtl` name that is a number is that id (the city generator's
// material id + 1); any other name, and faces before the first `usemtl`, give 0.
// A file is read in double as it stands, then placed about its local origin
// (LocalOrigin) as the run's single-precision targets.
#pragma once

#include "apps/origin/local_origin.h"
#include "growth/plan/growth_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wh::app {

// Guards against input that would exhaust memory long before it could be grown over.
struct ObjReadLimits {
    uint64_t maxBytes = uint64_t{1} << 30;  // 1 GiB of OBJ text
    size_t maxTriangles = 16u << 20;        // after fanning polygons into triangles
};

// A target OBJ as its text gives it, in file units.
struct TargetObj {
    std::vector<double> vertices;       // 3 per vertex
    std::vector<uint32_t> corners;      // 3 per triangle: indices of its vertices
    std::vector<uint32_t> materialIds;  // 1 per triangle
    // Coordinates whose double lies exactly halfway between two floats while their
    // text lies to one side, which reading the text as a float would round to: twice
    // the index in `vertices`, plus 1 when the text lies above.
    std::vector<uint64_t> halfway;
};

// Parses OBJ text into the triangles of every face (polygons fanned from their first
// corner), in file order. Reads v, f and usemtl; other statements (vt, vn, g, o, s,
// mtllib, comments...) are skipped. False with "NAME:LINE: reason" for malformed input,
// or "NAME: no faces" when nothing was read; `out` is then empty.
bool ParseTargetObj(std::string_view text, std::string_view name, TargetObj& out, std::string& error,
                    const ObjReadLimits& limits = {});

// Reads and parses the file at `path`; a missing, unreadable or oversized file is an
// error naming it, and so is anything but a regular file (a directory, a FIFO, a
// device), said as every input is (OpenRegularFile).
bool ReadTargetObj(const std::string& path, TargetObj& out, std::string& error, const ObjReadLimits& limits = {});

// The targets of `obj` as the run holds them: its local origin chosen over the bounds
// of the faces' corners (ChooseLocalOrigin; vertices no face uses do not count), and
// every triangle about it in single precision: on a kept axis the float of each
// coordinate's text, on a moved one its exact double moved, then narrowed. False with
// ChooseLocalOrigin's refusal, naming the file as `name`; `out` is then empty.
bool PlaceTargets(TargetObj obj, std::string_view name, TargetTriangles& out, LocalOrigin& origin,
                  std::string& error);

// The targets of the file at `path` as the run holds them: ReadTargetObj, then
// PlaceTargets. False with the error of either; `refused` says whether PlaceTargets
// refused them (a run then stops as refused before any work).
bool ReadTargets(const std::string& path, TargetTriangles& out, LocalOrigin& origin, std::string& error,
                 bool& refused);

}  // namespace wh::app
