// The aging modifier's working copy of its input mesh, the hash that tells when the
// mesh changed, and the triangle soup it is measured against.
#pragma once

#include "aging/engine/aging_records.h"
#include "platform/host/maths/box3.h"

#include <cstdint>
#include <vector>

class Mesh;

struct AgingInput {
  std::vector<float> positions;      // 3 per vertex, object space
  std::vector<int32_t> faces;        // 3 corners per face; an index past 2^31 reads negative
  std::vector<int32_t> materialIds;  // the face's material index + 1
  Box3 box;                          // of every vertex

  int32_t VertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
  int32_t FaceCount() const { return static_cast<int32_t>(materialIds.size()); }
  wh::MeshView View() const;
};

// Copies the mesh into input, reusing its storage.
void CopyInputMesh(const Mesh& mesh, AgingInput& input);

// A hash of the counts, the x and z of every (n / 997)-th vertex, the material id of
// every (n / 997)-th face and the units: moving vertices along y alone keeps it.
uint64_t InputMeshHash(const wh::MeshView& view, float unitsPerMetre);

// 9 floats per face, face after face, so that triangle k is face k. A face with a
// corner outside the mesh becomes a point at one of its vertices: it keeps the
// numbering and neither hits rays nor stretches the scene's bounds.
void BuildTriangleSoup(const wh::MeshView& view, std::vector<float>& soup);
