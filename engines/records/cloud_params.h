// The description of one cloud layer and the shading block of one cloud volume.
// Both cross into device code and into another product's callbacks, and the layer
// record is hashed byte for byte into grid-cache keys: the layouts are fixed, every
// word (alignment words included) is written by the Init functions, and this header
// is compiled by both the host compiler and nvcc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/host_device.h"

namespace olcloud {

// 392 bytes, little-endian. The comment after each field is its byte offset.
struct CloudParams {
    // Fields stay in offset order with only 4- and 8-byte members; adding, removing or resizing
    // one moves every later offset, which the static_asserts below catch, and the device code and
    // the byte-wise cache-key hashing depend on this same layout.
    int32_t cloudType;          // 0    vertical profile / cell model, 0..6 (4 = anvil)
    float cellSize;             // 4    cumulus cell size (m); coverage cache step
    float lobeSize;             // 8
    float cellTop;              // 12   layer fraction up to which cells keep full width
    float baseAltitude;         // 16   (m)
    float thickness;            // 20   (m)
    float coverage;             // 24   0..1
    float noiseScale;           // 28   (m)
    float warpAmount;           // 32
    float erosion;              // 36
    int32_t octaves;            // 40
    float density;              // 44
    float windX;                // 48   (m/s)
    float windY;                // 52   (m/s)
    float time;                 // 56   (s)
    float evolve;               // 60
    int32_t seed;               // 64
    float coverageScale;        // 68   (m)
    float coverageStrength;     // 72   0 or less: no coverage map
    float heightVariation;      // 76
    float shear;                // 80   (m/s per km)
    float twist;                // 84   (degrees per km)
    float erosionScale;         // 88   fraction of noiseScale
    float erosionDetail;        // 92
    float anvil;                // 96
    float extinction;           // 100  per metre at density 1
    float phaseG;               // 104
    float powder;               // 108
    int32_t lightSteps;         // 112
    float billow;               // 116
    float billowScale;          // 120  fraction of noiseScale
    int32_t msOctaves;          // 124
    float msGain;               // 128
    // Layers 2, 3 and 4 share one six-word group (density, type, base, thickness, coverage, noise
    // scale), 24 bytes each, starting at 132, 176 and 200; softness through domainWarpScale sit
    // between the layer 2 and layer 3 groups.
    float layer2Density;        // 132  0 or less: off
    int32_t layer2Type;         // 136
    float layer2Base;           // 140
    float layer2Thickness;      // 144
    float layer2Coverage;       // 148
    float layer2NoiseScale;     // 152
    float softness;             // 156
    float lean;                 // 160
    float wobble;               // 164
    float domainWarp;           // 168  0 or less: off
    float domainWarpScale;      // 172  (m)
    float layer3Density;        // 176
    int32_t layer3Type;         // 180
    float layer3Base;           // 184
    float layer3Thickness;      // 188
    float layer3Coverage;       // 192
    float layer3NoiseScale;     // 196
    float layer4Density;        // 200
    int32_t layer4Type;         // 204
    float layer4Base;           // 208
    float layer4Thickness;      // 212
    float layer4Coverage;       // 216
    float layer4NoiseScale;     // 220
    // With edgeFade 0.12 and half extents of 5000 and 3000, the fade band would be 0.12 × 3000 =
    // 360 m, since the smaller half extent sets it.
    float extentX;              // 224  half extent (m); 0 = unbounded
    float extentY;              // 228
    float edgeFade;             // 232  fraction of the smaller half extent
    float marchWarp;            // 236  GPU march warp; 0 = off
    float marchWarpScale;       // 240  (m)
    float carve;                // 244
    float carveScale;           // 248  (m)
    int32_t useShape;           // 252  non-zero: densities from the shape's distance grid
    // shapeDims takes 12 bytes (256 to 268) and shapeOrigin another 12 (268 to 280), so after four
    // more floats shapeData lands on 296, already a multiple of 8 and needing no padding.
    int32_t shapeDims[3];       // 256
    float shapeOrigin[3];       // 268  position of voxel (0, 0, 0)
    float shapeVoxel;           // 280  (m)
    float shapeBand;            // 284  (m)
    float shapeNoise;           // 288
    float shapeNoiseScale;      // 292  (m)
    // A raw address inside a record that is hashed byte for byte: two records with equal settings
    // but different shapeData addresses produce different cache keys.
    const float* shapeData;     // 296  host distances (CPU engine), valid in this process only
    uint64_t shapeTexture;      // 304  device texture object (GPU bake)
    int32_t useDensityMap;      // 312
    int32_t mapAxis;            // 316  0 (x, y), 1 (x, z), 2 (y, z)
    int32_t mapDims[2];         // 320  texels
    float mapOrigin[2];         // 328
    float mapInvSize[2];        // 336
    float mapAmount;            // 344
    // mapAmount ends at 348 and mapData needs an 8-byte boundary at 352, so this word takes the
    // place of compiler padding with unspecified contents; naming it lets the Init function zero
    // it.
    int32_t alignWord0;         // 348  always 0
    const float* mapData;       // 352  host map, row by row (CPU engine)
    uint64_t mapTexture;        // 360  device texture object (GPU bake)
    int32_t warpOctaves;        // 368
    float warpGain;             // 372
    float warpVertical;         // 376
    float warpRise;             // 380  (m/s)
    int32_t warpWithWind;       // 384
    // warpWithWind ends at 388 and alignof 8 rounds the size up to 392, so this word is the tail
    // padding written out as a field.
    int32_t alignWord1;         // 388  always 0
};

// 120 bytes, little-endian.
struct VolumeMaterial {
    // Only 4-byte members, 30 words in all with the three 3-element arrays counted out, so 30 × 4
    // = 120 bytes with no padding and no alignment words.
    float densityScale;         // 0
    float densityPower;         // 4
    float densityThreshold;     // 8
    float detailErosion;        // 12
    float detailErosionScale;   // 16  (m)
    // albedo, baseTint and emission are three-float arrays of 12 bytes each: albedo fills 20 to 32
    // and baseTint 32 to 44.
    float albedo[3];            // 20
    float baseTint[3];          // 32
    float baseTintHeight;       // 44
    float baseTintAmount;       // 48
    float phaseBoost;           // 52
    float silverLiningMul;      // 56
    float powderMul;            // 60
    float diffuseLightMul;      // 64
    float skyLightMul;          // 68
    float emission[3];          // 72
    float emissionStrength;     // 84
    float emissionFalloff;      // 88
    float shapeEdge;            // 92
    float shapeNoiseAmount;     // 96
    float shapeNoiseSize;       // 100
    int32_t shapeResolution;    // 104
    float densityMapAmount;     // 108
    float densityMapPower;      // 112
    int32_t densityMapAxis;     // 116
};

// Guards the offsets from 296 on: with 4-byte pointers shapeData and mapData would shrink, and
// every later field and the record size would move.
static_assert(sizeof(void*) == 8, "the record's pointer fields are 64-bit");
// 392 is the end of alignWord1 (388 + 4), already a multiple of the 8-byte alignment, so the
// compiler adds no tail padding.
static_assert(sizeof(CloudParams) == 392);
// Alignment 8 comes from the two pointers and the two uint64 texture handles.
static_assert(alignof(CloudParams) == 8);
// One assertion per field, in declaration order, so a layout change is reported at the first field
// whose offset moved.
static_assert(offsetof(CloudParams, cloudType) == 0);
static_assert(offsetof(CloudParams, cellSize) == 4);
static_assert(offsetof(CloudParams, lobeSize) == 8);
static_assert(offsetof(CloudParams, cellTop) == 12);
static_assert(offsetof(CloudParams, baseAltitude) == 16);
static_assert(offsetof(CloudParams, thickness) == 20);
static_assert(offsetof(CloudParams, coverage) == 24);
static_assert(offsetof(CloudParams, noiseScale) == 28);
static_assert(offsetof(CloudParams, warpAmount) == 32);
static_assert(offsetof(CloudParams, erosion) == 36);
static_assert(offsetof(CloudParams, octaves) == 40);
static_assert(offsetof(CloudParams, density) == 44);
static_assert(offsetof(CloudParams, windX) == 48);
static_assert(offsetof(CloudParams, windY) == 52);
static_assert(offsetof(CloudParams, time) == 56);
static_assert(offsetof(CloudParams, evolve) == 60);
static_assert(offsetof(CloudParams, seed) == 64);
static_assert(offsetof(CloudParams, coverageScale) == 68);
static_assert(offsetof(CloudParams, coverageStrength) == 72);
static_assert(offsetof(CloudParams, heightVariation) == 76);
static_assert(offsetof(CloudParams, shear) == 80);
static_assert(offsetof(CloudParams, twist) == 84);
static_assert(offsetof(CloudParams, erosionScale) == 88);
static_assert(offsetof(CloudParams, erosionDetail) == 92);
static_assert(offsetof(CloudParams, anvil) == 96);
static_assert(offsetof(CloudParams, extinction) == 100);
static_assert(offsetof(CloudParams, phaseG) == 104);
static_assert(offsetof(CloudParams, powder) == 108);
static_assert(offsetof(CloudParams, lightSteps) == 112);
static_assert(offsetof(CloudParams, billow) == 116);
static_assert(offsetof(CloudParams, billowScale) == 120);
static_assert(offsetof(CloudParams, msOctaves) == 124);
static_assert(offsetof(CloudParams, msGain) == 128);
static_assert(offsetof(CloudParams, layer2Density) == 132);
static_assert(offsetof(CloudParams, layer2Type) == 136);
static_assert(offsetof(CloudParams, layer2Base) == 140);
static_assert(offsetof(CloudParams, layer2Thickness) == 144);
static_assert(offsetof(CloudParams, layer2Coverage) == 148);
static_assert(offsetof(CloudParams, layer2NoiseScale) == 152);
static_assert(offsetof(CloudParams, softness) == 156);
static_assert(offsetof(CloudParams, lean) == 160);
static_assert(offsetof(CloudParams, wobble) == 164);
static_assert(offsetof(CloudParams, domainWarp) == 168);
static_assert(offsetof(CloudParams, domainWarpScale) == 172);
static_assert(offsetof(CloudParams, layer3Density) == 176);
static_assert(offsetof(CloudParams, layer3Type) == 180);
static_assert(offsetof(CloudParams, layer3Base) == 184);
static_assert(offsetof(CloudParams, layer3Thickness) == 188);
static_assert(offsetof(CloudParams, layer3Coverage) == 192);
static_assert(offsetof(CloudParams, layer3NoiseScale) == 196);
static_assert(offsetof(CloudParams, layer4Density) == 200);
static_assert(offsetof(CloudParams, layer4Type) == 204);
static_assert(offsetof(CloudParams, layer4Base) == 208);
static_assert(offsetof(CloudParams, layer4Thickness) == 212);
static_assert(offsetof(CloudParams, layer4Coverage) == 216);
static_assert(offsetof(CloudParams, layer4NoiseScale) == 220);
static_assert(offsetof(CloudParams, extentX) == 224);
static_assert(offsetof(CloudParams, extentY) == 228);
static_assert(offsetof(CloudParams, edgeFade) == 232);
static_assert(offsetof(CloudParams, marchWarp) == 236);
static_assert(offsetof(CloudParams, marchWarpScale) == 240);
static_assert(offsetof(CloudParams, carve) == 244);
static_assert(offsetof(CloudParams, carveScale) == 248);
static_assert(offsetof(CloudParams, useShape) == 252);
// Arrays are checked at their first element only; their lengths are pinned by the offset of the
// field after them, here shapeOrigin at 268.
static_assert(offsetof(CloudParams, shapeDims) == 256);
static_assert(offsetof(CloudParams, shapeOrigin) == 268);
static_assert(offsetof(CloudParams, shapeVoxel) == 280);
static_assert(offsetof(CloudParams, shapeBand) == 284);
static_assert(offsetof(CloudParams, shapeNoise) == 288);
static_assert(offsetof(CloudParams, shapeNoiseScale) == 292);
static_assert(offsetof(CloudParams, shapeData) == 296);
static_assert(offsetof(CloudParams, shapeTexture) == 304);
static_assert(offsetof(CloudParams, useDensityMap) == 312);
static_assert(offsetof(CloudParams, mapAxis) == 316);
static_assert(offsetof(CloudParams, mapDims) == 320);
static_assert(offsetof(CloudParams, mapOrigin) == 328);
static_assert(offsetof(CloudParams, mapInvSize) == 336);
static_assert(offsetof(CloudParams, mapAmount) == 344);
// Checking the alignment words keeps the explicit padding exactly where the compiler would have
// put its own, so no hidden padding appears.
static_assert(offsetof(CloudParams, alignWord0) == 348);
static_assert(offsetof(CloudParams, mapData) == 352);
static_assert(offsetof(CloudParams, mapTexture) == 360);
static_assert(offsetof(CloudParams, warpOctaves) == 368);
static_assert(offsetof(CloudParams, warpGain) == 372);
static_assert(offsetof(CloudParams, warpVertical) == 376);
static_assert(offsetof(CloudParams, warpRise) == 380);
static_assert(offsetof(CloudParams, warpWithWind) == 384);
static_assert(offsetof(CloudParams, alignWord1) == 388);

// No VolumeMaterial field is a pointer, so its size does not depend on the pointer-size check
// above.
static_assert(sizeof(VolumeMaterial) == 120);
static_assert(offsetof(VolumeMaterial, densityScale) == 0);
static_assert(offsetof(VolumeMaterial, densityPower) == 4);
static_assert(offsetof(VolumeMaterial, densityThreshold) == 8);
static_assert(offsetof(VolumeMaterial, detailErosion) == 12);
static_assert(offsetof(VolumeMaterial, detailErosionScale) == 16);
static_assert(offsetof(VolumeMaterial, albedo) == 20);
static_assert(offsetof(VolumeMaterial, baseTint) == 32);
static_assert(offsetof(VolumeMaterial, baseTintHeight) == 44);
static_assert(offsetof(VolumeMaterial, baseTintAmount) == 48);
static_assert(offsetof(VolumeMaterial, phaseBoost) == 52);
static_assert(offsetof(VolumeMaterial, silverLiningMul) == 56);
static_assert(offsetof(VolumeMaterial, powderMul) == 60);
static_assert(offsetof(VolumeMaterial, diffuseLightMul) == 64);
static_assert(offsetof(VolumeMaterial, skyLightMul) == 68);
static_assert(offsetof(VolumeMaterial, emission) == 72);
static_assert(offsetof(VolumeMaterial, emissionStrength) == 84);
static_assert(offsetof(VolumeMaterial, emissionFalloff) == 88);
static_assert(offsetof(VolumeMaterial, shapeEdge) == 92);
static_assert(offsetof(VolumeMaterial, shapeNoiseAmount) == 96);
static_assert(offsetof(VolumeMaterial, shapeNoiseSize) == 100);
static_assert(offsetof(VolumeMaterial, shapeResolution) == 104);
static_assert(offsetof(VolumeMaterial, densityMapAmount) == 108);
static_assert(offsetof(VolumeMaterial, densityMapPower) == 112);
static_assert(offsetof(VolumeMaterial, densityMapAxis) == 116);

// Writes every word of the record (the two alignment words, pointers and texture
// handles as 0), so records with equal fields are equal byte for byte. Returns p.
WH_HD inline CloudParams* InitCloudParams(CloudParams* p) {
    // Assignments follow the struct's field order; a field added to the record needs a line here,
    // or its bytes stay indeterminate in storage such as CloudDeck's, whose constructor relies on
    // this call alone.
    p->cloudType = 1;
    p->cellSize = 2600.0f;
    p->lobeSize = 900.0f;
    p->cellTop = 0.55f;
    // With baseAltitude 900 and thickness 700 the default layer reaches from 900 m up to 1600 m.
    p->baseAltitude = 900.0f;
    p->thickness = 700.0f;
    p->coverage = 0.45f;
    p->noiseScale = 300.0f;
    p->warpAmount = 0.55f;
    p->erosion = 0.45f;
    p->octaves = 5;
    p->density = 1.0f;
    p->windX = 18.0f;
    p->windY = 6.0f;
    p->time = 0.0f;
    p->evolve = 0.25f;
    p->seed = 7;
    p->coverageScale = 9000.0f;
    p->coverageStrength = 0.75f;
    p->heightVariation = 0.45f;
    p->shear = 14.0f;
    p->twist = 18.0f;
    // erosionScale 0.18 of noiseScale 300 gives a 54 m erosion scale; billowScale below, 0.75,
    // gives 225 m.
    p->erosionScale = 0.18f;
    p->erosionDetail = 0.6f;
    p->anvil = 0.7f;
    p->extinction = 0.04f;
    p->phaseG = 0.72f;
    p->powder = 0.6f;
    p->lightSteps = 6;
    p->billow = 0.7f;
    p->billowScale = 0.75f;
    p->msOctaves = 3;
    p->msGain = 0.5f;
    // Layer 2's density of 0 turns it off by that field's rule, but its type, base, thickness,
    // coverage and noise scale are still written so the bytes are defined; layers 3 and 4 also
    // start at density 0.
    p->layer2Density = 0.0f;
    p->layer2Type = 3;
    p->layer2Base = 7000.0f;
    p->layer2Thickness = 1400.0f;
    p->layer2Coverage = 0.42f;
    p->layer2NoiseScale = 2200.0f;
    p->softness = 0.35f;
    p->lean = 0.3f;
    p->wobble = 0.45f;
    p->domainWarp = 0.5f;
    p->domainWarpScale = 150.0f;
    p->layer3Density = 0.0f;
    p->layer3Type = 6;
    p->layer3Base = 4500.0f;
    p->layer3Thickness = 1000.0f;
    p->layer3Coverage = 0.38f;
    p->layer3NoiseScale = 1800.0f;
    p->layer4Density = 0.0f;
    p->layer4Type = 3;
    p->layer4Base = 11000.0f;
    p->layer4Thickness = 900.0f;
    p->layer4Coverage = 0.35f;
    p->layer4NoiseScale = 3200.0f;
    // Both half extents at 0 make the default layer unbounded, so edgeFade 0.12 has no extent to
    // scale until one is set.
    p->extentX = 0.0f;
    p->extentY = 0.0f;
    p->edgeFade = 0.12f;
    p->marchWarp = 0.0f;
    p->marchWarpScale = 400.0f;
    p->carve = 2.0f;
    p->carveScale = 95.0f;
    p->useShape = 0;
    // The shape arrays are zeroed element by element, origin included, so a record with useShape 0
    // hashes the same every time.
    for (int i = 0; i < 3; ++i) {
        p->shapeDims[i] = 0;
        p->shapeOrigin[i] = 0.0f;
    }
    p->shapeVoxel = 1.0f;
    p->shapeBand = 0.0f;
    p->shapeNoise = 1.0f;
    p->shapeNoiseScale = 0.0f;
    // Null pointers and zero handles, together with useShape and useDensityMap at 0, make a
    // default record name no shape or map data.
    p->shapeData = nullptr;
    p->shapeTexture = 0;
    p->useDensityMap = 0;
    p->mapAxis = 0;
    for (int i = 0; i < 2; ++i) {
        p->mapDims[i] = 0;
        p->mapOrigin[i] = 0.0f;
        p->mapInvSize[i] = 1.0f;
    }
    p->mapAmount = 1.0f;
    // Zeroed because the byte-for-byte hash covers these four bytes too; left unwritten, two
    // records with equal fields could hash differently.
    p->alignWord0 = 0;
    p->mapData = nullptr;
    p->mapTexture = 0;
    p->warpOctaves = 2;
    p->warpGain = 0.5f;
    p->warpVertical = 1.0f;
    p->warpRise = 0.0f;
    p->warpWithWind = 0;
    // Same for the tail word, the last four of the 392 hashed bytes.
    p->alignWord1 = 0;
    // Returning the pointer lets a caller initialise and use a record in one expression.
    return p;
}

// Writes every default of the shading block. Returns m.
WH_HD inline VolumeMaterial* InitVolumeMaterial(VolumeMaterial* m) {
    // Every one of the 30 words is assigned, so the whole 120-byte block is defined without any
    // alignment words to clear.
    m->densityScale = 1.0f;
    m->densityPower = 1.0f;
    m->densityThreshold = 0.0f;
    m->detailErosion = 0.0f;
    m->detailErosionScale = 80.0f;
    m->albedo[0] = 1.0f;
    m->albedo[1] = 1.0f;
    m->albedo[2] = 1.0f;
    m->baseTint[0] = 0.5f;
    m->baseTint[1] = 0.55f;
    m->baseTint[2] = 0.65f;
    m->baseTintHeight = 0.35f;
    m->baseTintAmount = 0.0f;
    m->phaseBoost = 0.0f;
    m->silverLiningMul = 1.0f;
    m->powderMul = 1.0f;
    m->diffuseLightMul = 1.0f;
    m->skyLightMul = 1.0f;
    // The emission colour gets a value even though emissionStrength below starts at 0, so raising
    // the strength alone yields this colour.
    m->emission[0] = 1.0f;
    m->emission[1] = 0.55f;
    m->emission[2] = 0.25f;
    m->emissionStrength = 0.0f;
    m->emissionFalloff = 0.0f;
    m->shapeEdge = 0.0f;
    m->shapeNoiseAmount = 1.2f;
    m->shapeNoiseSize = 0.0f;
    m->shapeResolution = 160;
    m->densityMapAmount = 1.0f;
    m->densityMapPower = 1.0f;
    m->densityMapAxis = 0;
    return m;
}

}  // namespace olcloud
