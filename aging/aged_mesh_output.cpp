#include "aging/aged_mesh_output.h"

#include "platform/host/scene/mesh.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool IsValueChannel(int m, int grimeChannel) { return m == grimeChannel || m == 2 || m == 3; }

// New vertex index r of an edit face, as an index among `base` earlier vertices.
DWORD NewCorner(int32_t r, std::size_t base) {
  return static_cast<DWORD>(r < 0 ? static_cast<std::size_t>(-1 - r) + base : static_cast<std::size_t>(r));
}

// Carries map channel m over to the new topology in place: the kept faces' map faces
// close up in order, then the new vertices (blended in their source face's map face)
// and faces follow.
void CarryChannel(Mesh& mesh, int m, const wh::MeshEdits& edits, const std::vector<int32_t>& kept) {
  MeshMap& map = mesh.Map(m);
  const std::size_t count = map.tv.size();
  std::vector<UVVert> added;
  added.reserve(edits.newVertices.size());
  for (const wh::EditVertex& v : edits.newVertices) {
    Point3 p(0.0f, 0.0f, 0.0f);
    if (v.sourceFace >= 0 && static_cast<std::size_t>(v.sourceFace) < map.tf.size()) {
      const TVFace& tf = map.tf[static_cast<std::size_t>(v.sourceFace)];
      for (int k = 0; k < 3; ++k)
        if (tf.t[k] < count) p += map.tv[tf.t[k]] * v.weights[k];
    } else if (v.sourceFace < 0 && m == 1) {
      p = Point3(v.u, v.v, 0.0f);
    }
    added.push_back(p);
  }
  // Kept faces keep their order, so each moves down to a place already read.
  for (std::size_t i = 0; i < kept.size(); ++i) map.tf[i] = map.tf[static_cast<std::size_t>(kept[i])];
  mesh.setNumMapVerts(m, static_cast<int>(count + added.size()), TRUE);
  std::copy(added.begin(), added.end(), map.tv.begin() + static_cast<std::ptrdiff_t>(count));
  mesh.setNumMapFaces(m, static_cast<int>(kept.size() + edits.newFaces.size()), TRUE);
  std::size_t out = kept.size();
  for (const wh::EditFace& nf : edits.newFaces)
    map.tf[out++].setTVerts(NewCorner(nf.corners[0], count), NewCorner(nf.corners[1], count),
                            NewCorner(nf.corners[2], count));
}

void RebuildTopology(Mesh& mesh, const AgingInput& input, const wh::MeshEdits& edits,
                     const std::vector<int32_t>& kept, int grimeChannel) {
  const auto nV = static_cast<std::size_t>(input.VertexCount());
  const auto nF = static_cast<std::size_t>(input.FaceCount());

  // A channel follows when it maps every input face; the others are switched off below.
  for (int m = -NUM_HIDDENMAPS; m < mesh.getNumMaps(); ++m) {
    if (IsValueChannel(m, grimeChannel) || !mesh.mapSupport(m)) continue;
    const MeshMap& map = mesh.Map(m);
    if (!map.tv.empty() && map.tf.size() == nF) CarryChannel(mesh, m, edits, kept);
  }

  // New faces take the smoothing group of their source face, read before the faces move.
  std::vector<DWORD> smoothing(edits.newFaces.size(), 0);
  for (std::size_t j = 0; j < smoothing.size(); ++j) {
    const int32_t source = edits.newFaces[j].sourceFace;
    if (source >= 0 && static_cast<std::size_t>(source) < nF) smoothing[j] = mesh.faces[static_cast<std::size_t>(source)].smGroup;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto f = static_cast<std::size_t>(kept[i]);
    mesh.faces[i] = mesh.faces[f];
    if (edits.newIds[f] != 0) mesh.faces[i].setMatID(static_cast<MtlID>(edits.newIds[f] - 1));
  }
  mesh.ClearSpecifiedNormals();
  mesh.setNumVerts(static_cast<int>(nV + edits.newVertices.size()), TRUE);
  for (std::size_t k = 0; k < edits.newVertices.size(); ++k)
    mesh.setVert(static_cast<int>(nV + k), Point3(edits.newVertices[k].position));
  mesh.setNumFaces(static_cast<int>(kept.size() + edits.newFaces.size()), TRUE);
  for (std::size_t j = 0; j < edits.newFaces.size(); ++j) {
    const wh::EditFace& nf = edits.newFaces[j];
    Face& face = mesh.faces[kept.size() + j];
    face = Face();
    face.setVerts(NewCorner(nf.corners[0], nV), NewCorner(nf.corners[1], nV), NewCorner(nf.corners[2], nV));
    face.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_VIS);
    face.setSmGroup(smoothing[j]);
    face.setMatID(static_cast<MtlID>(nf.materialId - 1));
  }

  // A channel that could not follow the new faces would map them wrongly: off with it.
  for (int m = -NUM_HIDDENMAPS; m < mesh.getNumMaps(); ++m) {
    if (IsValueChannel(m, grimeChannel) || !mesh.mapSupport(m)) continue;
    if (mesh.Map(m).getNumFaces() != mesh.getNumFaces()) mesh.setMapSupport(m, FALSE);
  }
}

// Grime, moss and salt of every output vertex: new vertices blend those of their
// source face's corners.
std::vector<wh::Weathering> VertexValues(const AgingInput& input, std::span<const wh::Weathering> weathering,
                                         const wh::MeshEdits& edits) {
  const auto nV = static_cast<std::size_t>(input.VertexCount());
  std::vector<wh::Weathering> values;
  values.reserve(nV + edits.newVertices.size());
  values.assign(weathering.begin(), weathering.end());
  for (const wh::EditVertex& v : edits.newVertices) {
    if (v.sourceFace < 0 || v.sourceFace >= input.FaceCount()) {
      values.push_back(kLooseWeathering);
      continue;
    }
    wh::Weathering w;
    for (int k = 0; k < 3; ++k) {
      const int32_t c = input.faces[3 * static_cast<std::size_t>(v.sourceFace) + k];
      if (c < 0 || static_cast<std::size_t>(c) >= nV) continue;
      const wh::Weathering& corner = weathering[static_cast<std::size_t>(c)];
      w.grime += v.weights[k] * corner.grime;
      w.moss += v.weights[k] * corner.moss;
      w.salt += v.weights[k] * corner.salt;
    }
    values.push_back(w);
  }
  return values;
}

}  // namespace

void WriteAgedMesh(Mesh& mesh, const AgingInput& input, std::span<const wh::Weathering> weathering,
                   const wh::MeshEdits& edits, int grimeChannel) {
  const auto nF = static_cast<std::size_t>(input.FaceCount());
  std::vector<int32_t> kept;
  kept.reserve(nF);
  for (std::size_t f = 0; f < nF; ++f)
    if (!edits.removed[f]) kept.push_back(static_cast<int32_t>(f));

  if (!edits.newVertices.empty() || kept.size() != nF) {
    RebuildTopology(mesh, input, edits, kept, grimeChannel);
  } else {
    for (std::size_t f = 0; f < nF; ++f)
      if (edits.newIds[f] != 0) mesh.faces[f].setMatID(static_cast<MtlID>(edits.newIds[f] - 1));
  }

  const std::vector<wh::Weathering> values = VertexValues(input, weathering, edits);
  const int nOutV = mesh.getNumVerts(), nOutF = mesh.getNumFaces();
  // The three channels share the geometry's faces.
  std::vector<TVFace> mapFaces(static_cast<std::size_t>(nOutF));
  for (std::size_t j = 0; j < mapFaces.size(); ++j) {
    const Face& f = mesh.faces[j];
    mapFaces[j].setTVerts(f.v[0], f.v[1], f.v[2]);
  }
  for (int ch : {grimeChannel, 2, 3}) {
    mesh.setMapSupport(ch, TRUE);
    mesh.setNumMapVerts(ch, nOutV, FALSE);
    mesh.setNumMapFaces(ch, nOutF, FALSE);
    MeshMap& map = mesh.Map(ch);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const wh::Weathering& w = values[k];
      const float a = ch == 2 ? w.moss : (ch == 3 ? w.salt : w.grime);
      map.tv[k] = Point3(a, a, a);
    }
    std::copy(mapFaces.begin(), mapFaces.end(), map.tf.begin());
  }
}
