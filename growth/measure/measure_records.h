// Records of the surface measuring that host code reads and writes: the caller's
// settings, the nine measured fields per sample and the optional timings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wh {

// Copied verbatim to the start of the kernel's parameters: 13 four-byte fields.
struct MeasureSettings {
    float unitsPerMetre = 1.0f;  // scene units per metre
    int32_t skyRays = 32;        // sky view and openness
    int32_t rainRays = 8;
    float rainCone = 20.0f;      // degrees around world up
    int32_t sunSteps = 8;        // sun path positions, 1 to 16
    float sunTilt = 40.0f;       // degrees of the sun path's plane from the vertical
    float sunAzimuth = 0.0f;     // degrees about world up
    float openRadius = 1.5f;     // metres: a sky ray is open when it hits nothing nearer
    float wallReach = 4.0f;      // metres: ledge probe reach above a wall sample
    float nearOffset = 0.05f;    // metres in front of a wall: ledge probe
    float farOffset = 0.6f;      // metres in front of a wall: overhang probe
    float maxDrop = 50.0f;       // metres: longest drop searched
    int32_t seed = 1;
};
static_assert(sizeof(MeasureSettings) == 52, "MeasureSettings is copied to the device as is");

// Nine floats per sample, in sample order.
struct Fields {
    float skyView;    // 0..1 share of sky rays that hit nothing
    float rain;       // 0..1
    float sun;        // 0..1
    float open;       // 0..1 share of sky rays that hit nothing within openRadius
    float streaks;    // 0..1 under a ledge close above a steep surface
    float sheltered;  // 0 or 1: an overhang above a steep surface
    float drop;       // metres to the floor or ground below (0 for floors)
    float height;     // metres above the scene's lowest point
    float side;       // -1 when measured on the back of the surface, else +1
};
static_assert(sizeof(Fields) == 36, "Fields is written by the device as is");
static_assert(offsetof(Fields, side) == 32);

// Milliseconds of one measuring call.
struct MeasureTimings {
    double sceneMs = 0.0;   // BVH and triangle upload arrays
    double uploadMs = 0.0;  // device allocation and copies
    double kernelMs = 0.0;  // between the device events around the launch
};

// Why measuring failed, for a front end to act on and to tell a user: the error names
// the failing runtime call as the code writes it, which means little to an artist.
struct MeasureFailure {
    // Memory ran out, the host's or the device's: fewer or smaller targets need less.
    bool outOfMemory = false;
    // The failing step, with the size of its buffer where it has one: "uploading the
    // samples (3 MB)"; empty where the host ran out.
    std::string doing;
};

}  // namespace wh
