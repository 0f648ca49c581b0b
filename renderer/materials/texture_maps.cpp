/*
 * Turns host texture maps into images for the GPU scene. AddMaterialTexture picks the route.
 * Bitmap textures go to LoadBitmapTexture, which shrinks the bitmap and shares one image per file
 * name through the caller's name map. Every other map goes to BakeTexmap, which samples the map
 * over the unit square and keeps recent bakes in a process-wide deque. A bake is found again by
 * map address, colour fingerprint and validity at t, so PrepareTexmap runs before the fingerprint
 * to make the sampled colours current. NeedsCornerEval separately picks out the maps that a flat
 * bake cannot represent.
 */
#include "renderer/materials/texture_maps.h"

#include "common/hash.h"
#include "renderer/materials/shade_contexts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>

namespace {

constexpr int kMaxBitmapSide = 2048;
constexpr int kMaxCornerDepth = 8;
constexpr int kFingerprintSamples = 32;
constexpr float kBakeGamma = 0.45454544f;  // 1 / 2.2

// One cached bake. The shown code only compares map by address and never calls through it.
struct BakedTexmap {
  Texmap* map;
  uint64_t fingerprint;
  Interval validity;
  owgpu::MeshTexture image;
};

// Oldest first.
std::deque<BakedTexmap>& BakedCache() {
  // Built on first use and shared by every call. Only eviction or ClearBakedTexmapCache removes
  // entries.
  static std::deque<BakedTexmap> cache;
  return cache;
}

bool IsBitmapTexture(Texmap* map) { return map->ClassID() == BMTEX_CLASS_ID; }

// A colour channel as a byte of the bake: not finite as 0, clamped, encoded.
uint32_t BakeByte(float v, bool encode) {
  // NaN and infinities become 0 first, so a NaN never reaches the clamp or the integer cast.
  if (!std::isfinite(v)) v = 0.0f;
  v = std::clamp(v, 0.0f, 1.0f);
  if (encode) v = std::pow(v, kBakeGamma);
  // Rounds to nearest. For example, 0.5 encoded is 0.5^0.4545 ≈ 0.730; times 255 plus 0.5 gives
  // 186.6, stored as 186.
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

}  // namespace

void PrepareTexmap(Texmap* map, TimeValue t) {
  map->LoadMapFiles(t);
  Interval valid = FOREVER;
  // Update may narrow valid, but that result is dropped; TexmapCacheValidity asks the map again.
  map->Update(t, valid);
}

Interval TexmapCacheValidity(Texmap* map, TimeValue t) {
  Interval valid = map->Validity(t);
  // A validity that excludes t would make the entry unusable at the very time it was baked, so it
  // shrinks to t alone.
  if (!valid.InInterval(t)) valid.SetInstant(t);
  return valid;
}

bool NeedsCornerEval(Texmap* map, int depth) {
  // Past depth 8 the walk stops and reports no need, which bounds the recursion. Bitmaps are
  // always read as images.
  if (!map || depth > kMaxCornerDepth || IsBitmapTexture(map)) return false;
  // A 3D coordinate generator depends on the surface point, which no 2D bake can hold.
  if (map->GetTheXYZGen()) return true;
  const auto anySubNeeds = [&] {
    for (int i = 0; i < map->NumSubTexmaps(); ++i)
      if (NeedsCornerEval(map->GetSubTexmap(i), depth + 1)) return true;
    return false;
  };
  if (UVGen* uv = map->GetTheUVGen()) {
    // Only a non-standard generator, or a standard one with explicit channel-1 coordinates, counts
    // as flat. Any other mapping or channel needs corners.
    bool flat = !uv->IsStdUVGen();
    if (!flat) {
      auto* std = static_cast<StdUVGen*>(uv);
      flat = std->GetCoordMapping(0) == UVMAP_EXPLICIT && std->GetMapChannel() == 1;
    }
    // A flat generator defers to its sub-maps. For example, an explicit channel-1 map with a 3D
    // sub-map still needs corners.
    return flat ? anySubNeeds() : true;
  }
  // With no generator, a leaf map is taken to need corners, while a map with sub-maps needs them
  // only if one of them does.
  return map->NumSubTexmaps() <= 0 || anySubNeeds();
}

uint64_t TexmapFingerprint(Texmap* map, TimeValue t) {
  uint64_t h = wh::kFnvOffsetBasis64;
  if (!map) return h;
  owmesh::BakeSC sc(0.0f, 0.0f, t);
  for (int i = 0; i < kFingerprintSamples; ++i) {
    const float q = static_cast<float>(i) * 0.618034f;
    // u steps by 0.618034 and keeps its fraction (i = 1 gives 0.618, i = 2 gives 0.236). v walks
    // from 1/64 upward in steps of 1/32. Together the 32 samples spread over the square without
    // lining up.
    sc.SetCoords(q - std::floor(q), (static_cast<float>(i) + 0.5f) / kFingerprintSamples);
    const AColor c = map->EvalColor(sc);
    // The raw float bits are hashed, so any bit change in red, green or blue changes the
    // fingerprint. Alpha is not included.
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.r));
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.g));
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.b));
  }
  return h;
}

bool BakeTexmap(Texmap* map, TimeValue t, owgpu::MeshTexture& out) {
  if (!map) return false;
  // Keyed by the colours as well as the map: an edit that keeps the map's
  // validity still bakes again, and a new map at a deleted one's address never
  // gets its image.
  PrepareTexmap(map, t);
  const uint64_t fingerprint = TexmapFingerprint(map, t);
  auto& cache = BakedCache();
  // A linear scan over at most kBakedTexmapCacheSize entries. A hit assigns the stored image to
  // out without baking.
  for (const BakedTexmap& e : cache) {
    if (e.map == map && e.fingerprint == fingerprint && e.validity.InInterval(t)) {
      out = e.image;
      return true;
    }
  }
  owgpu::MeshTexture image;
  image.width = owmesh::kBakeSize;
  image.height = owmesh::kBakeSize;
  image.pixels.resize(static_cast<std::size_t>(owmesh::kBakeSize) * owmesh::kBakeSize);
  owmesh::BakeSC sc(0.0f, 0.0f, t);
  constexpr float kInv = 1.0f / owmesh::kBakeSize;
  for (int i = 0; i < owmesh::kBakeSize; ++i) {
    // Rows go from the top down: row 0 samples v = 1 - 0.5/size.
    const float v = 1.0f - (static_cast<float>(i) + 0.5f) * kInv;
    uint32_t* row = image.pixels.data() + static_cast<std::size_t>(i) * owmesh::kBakeSize;
    for (int j = 0; j < owmesh::kBakeSize; ++j) {
      sc.SetCoords((static_cast<float>(j) + 0.5f) * kInv, v);
      const AColor c = map->EvalColor(sc);
      // Red is in the lowest byte and alpha in the highest. Colour channels are gamma-encoded;
      // alpha stays linear.
      row[j] = BakeByte(c.r, true) | (BakeByte(c.g, true) << 8) | (BakeByte(c.b, true) << 16) |
               (BakeByte(c.a, false) << 24);
    }
  }
  // The entry takes a copy of image before image is moved into out.
  cache.push_back({map, fingerprint, TexmapCacheValidity(map, t), image});
  // Oldest entries go first once the deque exceeds its cap. An older entry for the same map is not
  // removed; it only ages out.
  if (cache.size() > kBakedTexmapCacheSize) cache.pop_front();
  out = std::move(image);
  return true;
}

int32_t LoadBitmapTexture(BitmapTex* map, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names) {
  if (!map) return -1;
  // A null name counts as empty, and empty names are never shared, so each such texture gets its
  // own image.
  const MSTR name = map->GetMapName() ? map->GetMapName() : L"";
  if (!name.empty()) {
    const auto it = names.find(name);
    if (it != names.end()) return it->second;
  }
  Bitmap* bitmap = map->GetBitmap(t);
  if (!bitmap) {
    // If the bitmap is not loaded, one reload is tried before giving up.
    map->ReloadBitmapAndUpdate();
    bitmap = map->GetBitmap(t);
  }
  if (!bitmap) return -1;
  const int w = bitmap->Width();
  const int h = bitmap->Height();
  if (w <= 0 || h <= 0) return -1;
  // Halves until both sides fit. For example, 5000 x 1000 is too wide at step 2 (2500), so it
  // settles at step 4, giving 1250 x 250.
  int step = 1;
  while (w / step > kMaxBitmapSide || h / step > kMaxBitmapSide) step *= 2;
  // A strip far longer than it is wide keeps one texel across instead of none.
  owgpu::MeshTexture image;
  image.width = std::max(1, w / step);
  image.height = std::max(1, h / step);
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  std::vector<BMM_Color_64> row(static_cast<std::size_t>(w));
  for (int r = 0; r < image.height; ++r) {
    // The row is cleared each time so pixels that GetPixels leaves unset read as zero rather than
    // the previous row.
    std::fill(row.begin(), row.end(), BMM_Color_64{});
    bitmap->GetPixels(0, r * step, w, row.data());
    uint32_t* out = image.pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width);
    for (int k = 0; k < image.width; ++k) {
      // Nearest sampling: column k reads source pixel k * step.
      const BMM_Color_64& p = row[static_cast<std::size_t>(k) * static_cast<std::size_t>(step)];
      // Each 16-bit channel keeps only its high byte.
      out[k] = static_cast<uint32_t>(p.r >> 8) | (static_cast<uint32_t>(p.g >> 8) << 8) |
               (static_cast<uint32_t>(p.b >> 8) << 16) | (static_cast<uint32_t>(p.a >> 8) << 24);
    }
  }
  scene.textures.push_back(std::move(image));
  const auto index = static_cast<int32_t>(scene.textures.size() - 1);
  // Recorded after the push, so the index names the new image.
  if (!name.empty()) names[name] = index;
  return index;
}

int32_t AddMaterialTexture(Texmap* map, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names,
                           float transform[4]) {
  // The identity is written before any early return, so callers get a usable transform even when
  // the result is -1.
  transform[0] = 1.0f;
  transform[1] = 1.0f;
  transform[2] = 0.0f;
  transform[3] = 0.0f;
  if (!map) return -1;
  if (IsBitmapTexture(map)) {
    // Bitmaps carry their tiling separately: scale and offset are read at t, and a bitmap without
    // a generator keeps the identity.
    if (UVGen* uv = map->GetTheUVGen()) {
      transform[0] = uv->GetUScl(t);
      transform[1] = uv->GetVScl(t);
      transform[2] = uv->GetUOffs(t);
      transform[3] = uv->GetVOffs(t);
    }
    return LoadBitmapTexture(static_cast<BitmapTex*>(map), t, scene, names);
  }
  // The bake already holds the map's own tiling: the transform stays the identity.
  owgpu::MeshTexture image;
  // Baked images are not shared by name, so each call appends a new copy even when the bake came
  // from the cache.
  if (!BakeTexmap(map, t, image)) return -1;
  scene.textures.push_back(std::move(image));
  return static_cast<int32_t>(scene.textures.size() - 1);
}

void ClearBakedTexmapCache() { BakedCache().clear(); }

std::size_t BakedTexmapCacheCount() { return BakedCache().size(); }
