// Plain records that the aging steps pass between them: the settings of one
// evaluation, a view of the input mesh, the panes and buildings found on it, and the
// edits that the glass and ruin steps make to it. Host-free.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh {

// The values of one evaluation; defaults are those of the modifier's parameters.
struct AgingSettings {
    float years = 20.0f;  // the parameter, or the followed plant object's years
    float pace = 1.0f;
    float grime = 1.0f;
    float streaks = 1.0f;
    float moss = 1.0f;
    float wet = 1.0f;
    float breakage = 1.0f;
    float boarded = 0.25f;
    float gone = 0.4f;
    int32_t seed = 11;
    float unitsPerMetre = 1.0f;  // scene units per metre; not above 0 reads as 1
    int32_t ruinEvery = 3;
    float towerHeight = 40.0f;  // metres
    float collapse = 1.0f;
    float rubble = 1.0f;
};

// Scene units per metre as every step reads them: a value not above 0 (or NaN) is 1.
inline float ResolvedUnitsPerMetre(float unitsPerMetre) { return unitsPerMetre > 0.0f ? unitsPerMetre : 1.0f; }

// The age b of every saturation curve: the pace (at least 0.05) times the years (at
// least 0); NaN settings read as the bound.
inline float AgingAge(const AgingSettings& s) {
    return (s.pace > 0.05f ? s.pace : 0.05f) * (s.years > 0.0f ? s.years : 0.0f);
}

// Saturation curve 1 - exp(-age / scale); 0 when the age is not above 0.
inline float SaturationCurve(float age, float scale) { return age > 0.0f ? 1.0f - std::exp(-age / scale) : 0.0f; }

// A read-only view of the working copy of the input mesh.
struct MeshView {
    const float* positions = nullptr;    // 3 per vertex, object space, scene units
    int32_t vertexCount = 0;
    const int32_t* faces = nullptr;      // 3 vertex indices per face
    int32_t faceCount = 0;
    const int32_t* materialIds = nullptr;  // 1-based per face; null reads as no ids
};

// The window panes of a mesh.
struct GlassPanes {
    std::vector<int32_t> paneFaces;  // face indices, pane after pane
    std::vector<int32_t> offsets;    // start of each pane in paneFaces, then the end; empty for none
    std::vector<float> paneHeights;  // metres above the lowest point: the lowest corner
    std::vector<float> centres;      // 3 per pane: mean of the corners, scene units

    size_t PaneCount() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

// The buildings of a mesh.
struct BuildingBoxes {
    std::vector<int32_t> faceBuilding;  // per face: building index, -1 for none
    std::vector<float> boxes;           // 6 per building: min x, y, z, max x, y, z (scene units)

    size_t BuildingCount() const { return boxes.size() / 6; }
};

// A vertex added to the output, after the input vertices.
struct EditVertex {
    float position[3];   // scene units
    int32_t sourceFace;  // input face the vertex lies in, -1 for none
    float weights[3];    // barycentric weights in the source face's corners; 0 without one
    float u, v;          // map channel 1 coordinate when there is no source face
};

// A face added to the output, after the kept input faces.
struct EditFace {
    int32_t corners[3];  // r >= 0: input vertex r; r < 0: new vertex -1 - r
    int32_t materialId;  // 1-based: 202 shard glass, 203 boards, 204 rubble
    int32_t sourceFace;  // input face whose smoothing group the face takes, -1 for none
};

// Corner value of an EditFace for new vertex `index`.
constexpr int32_t NewVertexCorner(int32_t index) { return -1 - index; }

// Material ids (1-based) that the glass and ruin steps write.
inline constexpr int32_t kCrackedGlassId = 201;
inline constexpr int32_t kShardGlassId = 202;
inline constexpr int32_t kBoardsId = 203;
inline constexpr int32_t kRubbleId = 204;

// What the glass and ruin steps do to the input mesh.
struct MeshEdits {
    std::vector<uint8_t> removed;  // per input face: 1 = dropped from the output
    std::vector<int32_t> newIds;   // per input face: 0 = keep, else the new 1-based id
    std::vector<EditVertex> newVertices;
    std::vector<EditFace> newFaces;
    int32_t paneCount = 0;
    int32_t intactCount = 0;
    int32_t crackedCount = 0;
    int32_t holedCount = 0;
    int32_t goneCount = 0;
    int32_t boardedCount = 0;
};

// Edits that change nothing on a mesh of faceCount faces.
void ClearEdits(MeshEdits& edits, int32_t faceCount);

}  // namespace wh
