/*
 * Checks that InitCloudParams and InitVolumeMaterial write every byte of their records. Each is
 * run over all-0xFF and all-zero buffers and the results are compared, then a few defaults are
 * spot-checked.
 */
#include "engines/records/cloud_params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using olcloud::CloudParams;
using olcloud::VolumeMaterial;

// Init must return its argument. Any byte it left unwritten would keep its 0xFF or 0x00 background
// and make the two buffers differ.
template <class T, class Init>
void ExpectEveryByteWritten(Init init) {
    // Two different backgrounds must give byte-identical records: nothing is left over.
    alignas(T) unsigned char ones[sizeof(T)];
    alignas(T) unsigned char zeros[sizeof(T)];
    std::memset(ones, 0xFF, sizeof ones);
    std::memset(zeros, 0x00, sizeof zeros);
    T* a = reinterpret_cast<T*>(ones);
    EXPECT_EQ(init(a), a);
    init(reinterpret_cast<T*>(zeros));
    EXPECT_EQ(std::memcmp(ones, zeros, sizeof ones), 0);
}

TEST(CloudParamsInit, WritesEveryWordOverAnyBackground) {
    ExpectEveryByteWritten<CloudParams>(olcloud::InitCloudParams);
    alignas(CloudParams) unsigned char buffer[sizeof(CloudParams)];
    std::memset(buffer, 0xFF, sizeof buffer);
    // A fresh 0xFF buffer means zero words at byte offsets 348 and 388 must have been written by
    // init rather than left over.
    const CloudParams& p = *olcloud::InitCloudParams(reinterpret_cast<CloudParams*>(buffer));
    auto word = [&](int offset) {
        uint32_t w;
        std::memcpy(&w, buffer + offset, 4);
        return w;
    };
    EXPECT_EQ(word(348), 0u);
    EXPECT_EQ(word(388), 0u);
    EXPECT_EQ(p.shapeData, nullptr);
    EXPECT_EQ(p.mapData, nullptr);
    EXPECT_EQ(p.shapeTexture, 0u);
    EXPECT_EQ(p.mapTexture, 0u);
    EXPECT_EQ(p.cloudType, 1);
    EXPECT_EQ(p.cellSize, 2600.0f);
    EXPECT_EQ(p.seed, 7);
    EXPECT_EQ(p.layer3Type, 6);
    EXPECT_EQ(p.shapeVoxel, 1.0f);
    EXPECT_EQ(p.mapInvSize[0], 1.0f);
    EXPECT_EQ(p.mapInvSize[1], 1.0f);
    EXPECT_EQ(p.warpOctaves, 2);
    EXPECT_EQ(p.warpWithWind, 0);
}

TEST(VolumeMaterialInit, WritesEveryWordOverAnyBackground) {
    ExpectEveryByteWritten<VolumeMaterial>(olcloud::InitVolumeMaterial);
    // Checks a few defaults after ordinary initialisation of a record on the stack.
    VolumeMaterial m;
    olcloud::InitVolumeMaterial(&m);
    EXPECT_EQ(m.densityScale, 1.0f);
    EXPECT_EQ(m.detailErosionScale, 80.0f);
    EXPECT_EQ(m.baseTint[2], 0.65f);
    EXPECT_EQ(m.emission[1], 0.55f);
    EXPECT_EQ(m.shapeNoiseAmount, 1.2f);
    EXPECT_EQ(m.shapeResolution, 160);
    EXPECT_EQ(m.densityMapAxis, 0);
}

}  // namespace
