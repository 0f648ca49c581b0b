// The stand-ins' own declarations of what their bridges hand to the renderer: the
// sibling products define these layouts, so they are written here from the
// products' side and never taken from the renderer's headers. A slip on either
// side shows as a mismatch in the renderer's tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace olsib {

inline constexpr int32_t kBridgeVersion = 1;

// Class ids of the products' classes.
inline constexpr uint32_t kCloudObjectIdA = 0x4F1C8E27, kCloudObjectIdB = 0x63B2A95D;
inline constexpr uint32_t kCloudMaterialIdA = 0x4F1C8E29, kCloudMaterialIdB = 0x5A3D61B7;
inline constexpr uint32_t kTornadoObjectIdA = 0x5E2C1C01, kTornadoObjectIdB = 0x2B8E41D7;

// One deck's box, 44 bytes.
struct DeckBox {
  float xMin, xMax, yMin, yMax, zMin, zMax;
  float gridResolution;
  float centre[3];
  int32_t deck;
};
static_assert(sizeof(DeckBox) == 44 && offsetof(DeckBox, gridResolution) == 24 && offsetof(DeckBox, deck) == 40);

// A cloud's density grid, 56 bytes. Densities run z fastest, then y, then x.
struct GridOut {
  int32_t counts[3];
  int32_t first[3];
  float voxel;
  float aux;
  const float* values;
  uint64_t stamp;
  uintptr_t release;
};
static_assert(sizeof(GridOut) == 56 && offsetof(GridOut, voxel) == 24 && offsetof(GridOut, values) == 32 &&
              offsetof(GridOut, stamp) == 40 && offsetof(GridOut, release) == 48);

// The words of the renderer's 392-byte layer record that the cloud product writes,
// at their byte offsets.
inline constexpr int kLayerBaseAltitude = 16;
inline constexpr int kLayerThickness = 20;
inline constexpr int kLayerDensity = 44;
inline constexpr int kLayerSeed = 64;
inline constexpr int kLayerExtentX = 224;
inline constexpr int kLayerExtentY = 228;
inline constexpr int kLayerRecordSize = 392;
// The words of the 120-byte shading record that the cloud material writes.
inline constexpr int kShadeAlbedo = 20;  // three floats
inline constexpr int kShadeShapeEdge = 92;
inline constexpr int kShadeShapeNoiseAmount = 96;
inline constexpr int kShadeShapeNoiseSize = 100;
inline constexpr int kShadeShapeResolution = 104;  // int32
inline constexpr int kShadeDensityMapAmount = 108;
inline constexpr int kShadeDensityMapPower = 112;
inline constexpr int kShadeDensityMapAxis = 116;  // int32
inline constexpr int kShadeRecordSize = 120;

// Lightning records, copied by the renderer byte for byte.
struct BoltOut {
  float a[3];
  float b[3];
  float radius;
  float brightness;
};
static_assert(sizeof(BoltOut) == 32);
struct FlashOut {
  float position[3];
  float intensity;
};
static_assert(sizeof(FlashOut) == 16);

// One tornado grid, 104 bytes: the grid, then the shading words of its volume.
struct TornadoGrid {
  int32_t counts[3];
  int32_t first[3];
  float voxel;
  int32_t pad0;
  const float* values;
  uint64_t stamp;
  float shade[13];  // albedo x3, extinction, base tint x3, tint amount, tint height, emission strength, emission x3
  int32_t pad1;
};
static_assert(sizeof(TornadoGrid) == 104 && offsetof(TornadoGrid, values) == 32 && offsetof(TornadoGrid, shade) == 48);

// What GetTornado writes, 472 bytes.
struct TornadoOut {
  int32_t gridCount;
  int32_t pad0;
  TornadoGrid grids[4];
  const BoltOut* bolts;
  int32_t boltCount;
  int32_t pad1;
  const FlashOut* flashes;
  int32_t flashCount;
  int32_t pad2[3];
  uintptr_t release;
};
static_assert(sizeof(TornadoOut) == 472 && offsetof(TornadoOut, bolts) == 424 && offsetof(TornadoOut, boltCount) == 432 &&
              offsetof(TornadoOut, flashes) == 440 && offsetof(TornadoOut, flashCount) == 448 &&
              offsetof(TornadoOut, release) == 464);

// The products' function tables.
struct CloudTable {
  int32_t version;
  int32_t pad0;
  void* reserved[2];
  void* getCloudDecks;
  void* releaseGrid;
  void* getVolumeMaterial;
  void* reserved2;
  void* viewportPointCount;
};
static_assert(offsetof(CloudTable, getCloudDecks) == 24 && offsetof(CloudTable, viewportPointCount) == 56);

struct TornadoTable {
  int32_t version;
  int32_t pad0;
  void* reserved;
  void* getTornado;
  void* releaseTornado;
};
static_assert(offsetof(TornadoTable, getTornado) == 16 && offsetof(TornadoTable, releaseTornado) == 24);

}  // namespace olsib
