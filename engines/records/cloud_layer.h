// Cloud decks as the scene walk finds them, and the flattened per-deck layers that
// the engines render. Host-free: transforms travel as plain rows.
#pragma once

#include "common/vec_math.h"
#include "engines/records/cloud_params.h"
#include "engines/records/vdb_grid.h"

#include <array>
#include <cstdint>

// One cloud layer of a volume, in that volume's space.
struct CloudDeck {
    olcloud::CloudParams params;
    std::array<float, 3> boxMin{};
    std::array<float, 3> boxMax{};
    float resolutionFactor = 1.0f;  // 8 for shape and tornado decks, the bridge's value for cloud decks
    std::array<float, 3> boxCentre{};
    int32_t index = 0;  // for log lines only

    CloudDeck() { olcloud::InitCloudParams(&params); }
};

// One deck with its volume's transforms, grid and material, as the engines take it.
struct CloudLayer {
    olcloud::CloudParams params;
    std::array<float, 3> boxMin{};
    std::array<float, 3> boxMax{};
    float resolutionFactor = 1.0f;
    std::array<float, 12> toLocalRows{};  // rows 0..3 of the volume's world-to-volume matrix
    std::array<float, 12> toWorldRows{};  // rows 0..3 of its volume-to-world matrix
    int64_t id = 0;                       // (volume handle << 8) | deck index within the volume
    const olcloud::VdbGrid* grid = nullptr;  // not owned: the job keeps it alive
    uint64_t gridStamp = 0;
    olcloud::VolumeMaterial material;

    CloudLayer() {
        olcloud::InitCloudParams(&params);
        olcloud::InitVolumeMaterial(&material);
    }
};

// A point as a row vector times four transform rows (the host's convention: rows 0..2
// are the axes, row 3 translates).
inline wh::Vec3 RowsPoint(const std::array<float, 12>& rows, const wh::Vec3& p) {
    return {p.x * rows[0] + p.y * rows[3] + p.z * rows[6] + rows[9],
            p.x * rows[1] + p.y * rows[4] + p.z * rows[7] + rows[10],
            p.x * rows[2] + p.y * rows[5] + p.z * rows[8] + rows[11]};
}

// A direction through the axis rows only.
inline wh::Vec3 RowsVector(const std::array<float, 12>& rows, const wh::Vec3& v) {
    return {v.x * rows[0] + v.y * rows[3] + v.z * rows[6], v.x * rows[1] + v.y * rows[4] + v.z * rows[7],
            v.x * rows[2] + v.y * rows[5] + v.z * rows[8]};
}
