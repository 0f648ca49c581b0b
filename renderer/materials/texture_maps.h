// Host texture maps as data the GPU engine reads: bitmap textures as images
// read from their bitmaps, other UV-only maps baked into 512 x 512 images, and
// for cloud volumes a map baked into a 512 x 512 luminance grid (the density
// map). Maps that depend on the surface point are left to the corner bake.
// Everything here runs on the host's user-interface thread; the two caches
// keep bakes between renders and are not locked.
#pragma once

#include "engines/records/mesh_scene.h"
#include "platform/host/materials/bitmap_tex.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Bitmap file names (compared exactly) to the index of their image in the
// scene of one extraction.
using BitmapNameMap = std::unordered_map<MSTR, int32_t>;

// A shared 512 x 512 density map: row j holds v = (j + 0.5) / 512, column k
// u = (k + 0.5) / 512, at j * 512 + k; values 0..1.
using DensityMapGrid = std::shared_ptr<const std::vector<float>>;

inline constexpr int kDensityMapSize = 512;
inline constexpr std::size_t kBakedTexmapCacheSize = 64;
inline constexpr std::size_t kDensityMapCacheSize = 8;

// A linear colour as a packed sRGB texel (red lowest, alpha 255).
inline uint32_t PackRGBA8(const AColor& c) { return owgpu::PackCornerColour(c.r, c.g, c.b); }

// Readies a map for evaluation at t: loads its files at t, then updates it at t.
void PrepareTexmap(Texmap* map, TimeValue t);

// The map's validity at t as the caches keep it: the instant t when the map's
// own validity does not hold t.
Interval TexmapCacheValidity(Texmap* map, TimeValue t);

// Whether the map depends on more than its channel-1 coordinates, so that it
// must be evaluated at face corners: maps with 3D coordinates, other channels
// or other mappings, and maps without a generator and without sub-maps. Bitmap
// textures never are. Sub-maps are followed to depth 8.
bool NeedsCornerEval(Texmap* map, int depth);

// 64-bit FNV-1a, word by word, of the map's colour at 32 bake coordinates
// spread over the unit square: it tells edits that keep the map's validity.
uint64_t TexmapFingerprint(Texmap* map, TimeValue t);

// The map baked into 512 x 512 gamma-encoded texels, top row first; found in the
// cache when the same map with the same fingerprint is valid at t. False only
// for a null map.
bool BakeTexmap(Texmap* map, TimeValue t, owgpu::MeshTexture& out);

// The bitmap of the texture, reduced by a power of two to at most 2048 on each
// side, appended to the scene once per file name of the extraction. -1 for a
// null map or one without pixels.
int32_t LoadBitmapTexture(BitmapTex* map, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names);

// The map's image appended to the scene (bitmaps read, others baked), and its
// texture transform (scaleU, scaleV, offsetU, offsetV) into transform. -1 for a
// null map or a bitmap that cannot be read.
int32_t AddMaterialTexture(Texmap* map, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names,
                           float transform[4]);

// The map's luminance, raised to power, as a shared density-map grid; null for
// a null map.
DensityMapGrid BakeDensityMap(Texmap* map, TimeValue t, float power);

// Emptying the caches (scene reset, new scene, file open), and their sizes.
void ClearBakedTexmapCache();
void ClearDensityMapCache();
std::size_t BakedTexmapCacheCount();
std::size_t DensityMapCacheCount();
