// The process-wide caches of the layers' density maps (2D, at most 8 entries) and
// shape fields (3D, at most 4), whose texture objects the bake and the passes read
// through a layer's CloudParams. An entry is found by host address, size and a hash
// of its values, so new contents at a reused address upload again, and each upload
// gets a serial that is never reused, which keys the grids baked from it. Least
// recently used entries go first, never one that the render in progress or a live
// frame holds. Everything here runs under GpuMutex.
#pragma once

#include "engines/records/cloud_layer.h"
#include "platform/cuda/runtime.h"

#include <cstdint>
#include <string>

namespace owgpu {

inline constexpr size_t kDensityMapCacheSize = 8;
inline constexpr size_t kShapeFieldCacheSize = 4;

// A layer's texture: the object (0 for none) and the serial of its upload.
struct LayerTexture {
    uint64_t texture = 0;
    uint64_t serial = 0;
};

// The layer's density map as a float texture (clamped, linear, normalised
// coordinates); none unless the map is on, present and at least 2 x 2.
LayerTexture UploadDensityMap(const CloudLayer& layer, std::string* error);

// The layer's shape field as a float 3D texture (clamped, linear, unnormalised
// coordinates); none unless the field is on and present.
LayerTexture UploadShapeField(const CloudLayer& layer, std::string* error);

// Empties both caches without releasing anything: a device reset destroyed their
// objects. Upload serials go on counting, so no grid key meets an old one.
void ForgetTextureCaches();

}  // namespace owgpu
