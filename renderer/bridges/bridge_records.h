// The function tables that the sibling cloud and tornado products export, and the
// records that pass through their calls. The layouts are theirs: little-endian,
// 64-bit pointers, every offset fixed. Nothing here is read before it is checked
// (bridge_checks.h): the products are outside this system.
#pragma once

#include "engines/records/cloud_params.h"
#include "engines/records/lightning_records.h"
#include "platform/host/core/time_value.h"

#include <cstddef>
#include <cstdint>

class INode;
class Mtl;

// One deck's placement, written by GetCloudDecks. Coordinates are in the volume
// space that the returned rows map to the world.
struct CloudBoxRecord {
  float minX, maxX;
  float minY, maxY;
  float minZ, maxZ;
  float resolutionFactor;
  float centreX, centreY, centreZ;
  int32_t index;
};

// The density grid of a cloud, written by GetCloudDecks when it has one.
struct CloudGridDescriptor {
  int32_t dims[3];
  int32_t minIndex[3];
  float voxelSize;
  float aux;              // kept in VdbGrid::aux
  const float* data;      // null: no grid; readable until ReleaseGrid(releaseHandle)
  uint64_t stamp;         // equal stamps mean equal data
  uintptr_t releaseHandle;
};

using GetCloudDecksFn = int32_t (*)(INode* node, TimeValue t, CloudBoxRecord* boxes, olcloud::CloudParams* params,
                                    int32_t paramsSize, int32_t capacity, float* rows, CloudGridDescriptor* grid);
using ReleaseGridFn = void (*)(uintptr_t handle);
using GetVolumeMaterialFn = void (*)(Mtl* material, TimeValue t, olcloud::VolumeMaterial* out, int32_t size);
using ViewportPointCountFn = int64_t (*)();

// Returned by "OLK_GetBridge". Words not named are not used by this system.
struct CloudBridgeTable {
  int32_t version;  // accepted from 1
  int32_t unused0;
  void* unused1[2];
  GetCloudDecksFn getCloudDecks;
  ReleaseGridFn releaseGrid;
  GetVolumeMaterialFn getVolumeMaterial;
  void* unused2;
  ViewportPointCountFn viewportPointCount;
};

// One density grid of a tornado, with the shading words of its volume.
struct TornadoGridRecord {
  int32_t dims[3];
  int32_t minIndex[3];
  float voxelSize;
  int32_t unused0;
  const float* data;
  uint64_t stamp;
  float albedo[3];          // to VolumeMaterial::albedo
  float extinction;         // to the deck's CloudParams::extinction
  float baseTint[3];        // to VolumeMaterial::baseTint
  float baseTintAmount;
  float baseTintHeight;
  float emissionStrength;
  float emission[3];
  int32_t unused1;
};

// Written by GetTornado into a zero-filled record.
struct TornadoOutRecord {
  int32_t gridCount;  // only the first 4 are read
  int32_t unused0;
  TornadoGridRecord grids[4];
  const owgpu::BoltSegment* boltSegments;
  int32_t boltSegmentCount;
  int32_t unused1;
  const owgpu::FlashLight* flashLights;
  int32_t flashLightCount;
  int32_t unused2[3];
  uintptr_t releaseHandle;
};

using GetTornadoFn = int32_t (*)(INode* node, TimeValue t, TornadoOutRecord* out);
using ReleaseTornadoFn = void (*)(uintptr_t handle);

// Returned by "OLW_GetBridge".
struct TornadoBridgeTable {
  int32_t version;  // accepted from 1
  int32_t unused0;
  void* unused1;
  GetTornadoFn getTornado;
  ReleaseTornadoFn releaseTornado;
};

inline constexpr int kCloudDeckCapacity = 8;
inline constexpr int kTornadoGridRecords = 4;

static_assert(sizeof(void*) == 8 && sizeof(uintptr_t) == 8, "the products pass 64-bit pointers");

static_assert(sizeof(CloudBoxRecord) == 44);
static_assert(offsetof(CloudBoxRecord, minX) == 0);
static_assert(offsetof(CloudBoxRecord, maxX) == 4);
static_assert(offsetof(CloudBoxRecord, minY) == 8);
static_assert(offsetof(CloudBoxRecord, maxY) == 12);
static_assert(offsetof(CloudBoxRecord, minZ) == 16);
static_assert(offsetof(CloudBoxRecord, maxZ) == 20);
static_assert(offsetof(CloudBoxRecord, resolutionFactor) == 24);
static_assert(offsetof(CloudBoxRecord, centreX) == 28);
static_assert(offsetof(CloudBoxRecord, centreY) == 32);
static_assert(offsetof(CloudBoxRecord, centreZ) == 36);
static_assert(offsetof(CloudBoxRecord, index) == 40);

static_assert(sizeof(CloudGridDescriptor) == 56);
static_assert(offsetof(CloudGridDescriptor, dims) == 0);
static_assert(offsetof(CloudGridDescriptor, minIndex) == 12);
static_assert(offsetof(CloudGridDescriptor, voxelSize) == 24);
static_assert(offsetof(CloudGridDescriptor, aux) == 28);
static_assert(offsetof(CloudGridDescriptor, data) == 32);
static_assert(offsetof(CloudGridDescriptor, stamp) == 40);
static_assert(offsetof(CloudGridDescriptor, releaseHandle) == 48);

static_assert(offsetof(CloudBridgeTable, version) == 0);
static_assert(offsetof(CloudBridgeTable, getCloudDecks) == 24);
static_assert(offsetof(CloudBridgeTable, releaseGrid) == 32);
static_assert(offsetof(CloudBridgeTable, getVolumeMaterial) == 40);
static_assert(offsetof(CloudBridgeTable, viewportPointCount) == 56);

static_assert(sizeof(TornadoGridRecord) == 104);
static_assert(offsetof(TornadoGridRecord, dims) == 0);
static_assert(offsetof(TornadoGridRecord, minIndex) == 12);
static_assert(offsetof(TornadoGridRecord, voxelSize) == 24);
static_assert(offsetof(TornadoGridRecord, data) == 32);
static_assert(offsetof(TornadoGridRecord, stamp) == 40);
static_assert(offsetof(TornadoGridRecord, albedo) == 48);
static_assert(offsetof(TornadoGridRecord, extinction) == 60);
static_assert(offsetof(TornadoGridRecord, baseTint) == 64);
static_assert(offsetof(TornadoGridRecord, baseTintAmount) == 76);
static_assert(offsetof(TornadoGridRecord, baseTintHeight) == 80);
static_assert(offsetof(TornadoGridRecord, emissionStrength) == 84);
static_assert(offsetof(TornadoGridRecord, emission) == 88);

static_assert(sizeof(TornadoOutRecord) == 472);
static_assert(offsetof(TornadoOutRecord, gridCount) == 0);
static_assert(offsetof(TornadoOutRecord, grids) == 8);
static_assert(offsetof(TornadoOutRecord, boltSegments) == 424);
static_assert(offsetof(TornadoOutRecord, boltSegmentCount) == 432);
static_assert(offsetof(TornadoOutRecord, flashLights) == 440);
static_assert(offsetof(TornadoOutRecord, flashLightCount) == 448);
static_assert(offsetof(TornadoOutRecord, releaseHandle) == 464);

static_assert(offsetof(TornadoBridgeTable, version) == 0);
static_assert(offsetof(TornadoBridgeTable, getTornado) == 16);
static_assert(offsetof(TornadoBridgeTable, releaseTornado) == 24);
