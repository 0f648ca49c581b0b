#include "aging/aged_mesh_output.h"

#include "platform/host/scene/mesh.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A map channel carried across a change of topology.
struct MapChannelCopy {
  int channel = 0;
  std::vector<UVVert> mapVertices;
  std::vector<TVFace> mapFaces;
};

bool IsValueChannel(int m, int grimeChannel) { return m == grimeChannel || m == 2 || m == 3; }

// New vertex index r of an edit face, as an index among `base` earlier vertices.
DWORD NewCorner(int32_t r, std::size_t base) {
  return static_cast<DWORD>(r < 0 ? static_cast<std::size_t>(-1 - r) + base : static_cast<std::size_t>(r));
}

MapChannelCopy CarryChannel(int m, const MeshMap& map, const wh::MeshEdits& edits,
                            const std::vector<int32_t>& kept) {
  MapChannelCopy c;
  c.channel = m;
  const std::size_t count = map.tv.size();
  c.mapVertices.reserve(count + edits.newVertices.size());
  c.mapVertices.assign(map.tv.begin(), map.tv.end());
  for (const wh::EditVertex& v : edits.newVertices) {
    Point3 p(0.0f, 0.0f, 0.0f);
    if (v.sourceFace >= 0 && static_cast<std::size_t>(v.sourceFace) < map.tf.size()) {
      const TVFace& tf = map.tf[static_cast<std::size_t>(v.sourceFace)];
      for (int k = 0; k < 3; ++k)
        if (tf.t[k] < count) p += map.tv[tf.t[k]] * v.weights[k];
    } else if (v.sourceFace < 0 && m == 1) {
      p = Point3(v.u, v.v, 0.0f);
    }
    c.mapVertices.push_back(p);
  }
  c.mapFaces.reserve(kept.size() + edits.newFaces.size());
  for (int32_t f : kept) c.mapFaces.push_back(map.tf[static_cast<std::size_t>(f)]);
  for (const wh::EditFace& nf : edits.newFaces) {
    TVFace tf;
    tf.setTVerts(NewCorner(nf.corners[0], count), NewCorner(nf.corners[1], count), NewCorner(nf.corners[2], count));
    c.mapFaces.push_back(tf);
  }
  return c;
}

void RebuildTopology(Mesh& mesh, const AgingInput& input, const wh::MeshEdits& edits,
                     const std::vector<int32_t>& kept, int grimeChannel) {
  const auto nV = static_cast<std::size_t>(input.VertexCount());
  const auto nF = static_cast<std::size_t>(input.FaceCount());

  std::vector<MapChannelCopy> copies;
  for (int m = -NUM_HIDDENMAPS; m < mesh.getNumMaps(); ++m) {
    if (IsValueChannel(m, grimeChannel) || !mesh.mapSupport(m)) continue;
    const MeshMap& map = mesh.Map(m);
    if (map.tv.empty() || map.tf.size() != nF) continue;
    copies.push_back(CarryChannel(m, map, edits, kept));
  }

  std::vector<Face> faces(kept.size() + edits.newFaces.size());
  std::size_t out = 0;
  for (int32_t f : kept) {
    Face& face = faces[out++];
    face = mesh.faces[static_cast<std::size_t>(f)];
    const int32_t id = edits.newIds[static_cast<std::size_t>(f)];
    if (id != 0) face.setMatID(static_cast<MtlID>(id - 1));
  }
  for (const wh::EditFace& nf : edits.newFaces) {
    Face& face = faces[out++];
    face.setVerts(NewCorner(nf.corners[0], nV), NewCorner(nf.corners[1], nV), NewCorner(nf.corners[2], nV));
    face.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_VIS);
    const bool source = nf.sourceFace >= 0 && static_cast<std::size_t>(nf.sourceFace) < nF;
    face.setSmGroup(source ? mesh.faces[static_cast<std::size_t>(nf.sourceFace)].smGroup : 0);
    face.setMatID(static_cast<MtlID>(nf.materialId - 1));
  }

  mesh.ClearSpecifiedNormals();
  mesh.setNumVerts(static_cast<int>(nV + edits.newVertices.size()), TRUE);
  for (std::size_t k = 0; k < edits.newVertices.size(); ++k)
    mesh.setVert(static_cast<int>(nV + k), Point3(edits.newVertices[k].position));
  mesh.setNumFaces(static_cast<int>(faces.size()), FALSE);
  std::copy(faces.begin(), faces.end(), mesh.faces.begin());

  for (const MapChannelCopy& c : copies) {
    mesh.setMapSupport(c.channel, TRUE);
    mesh.setNumMapVerts(c.channel, static_cast<int>(c.mapVertices.size()), FALSE);
    mesh.setNumMapFaces(c.channel, static_cast<int>(c.mapFaces.size()), FALSE);
    MeshMap& map = mesh.Map(c.channel);
    std::copy(c.mapVertices.begin(), c.mapVertices.end(), map.tv.begin());
    std::copy(c.mapFaces.begin(), c.mapFaces.end(), map.tf.begin());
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
  for (int ch : {grimeChannel, 2, 3}) {
    mesh.setMapSupport(ch, TRUE);
    mesh.setNumMapVerts(ch, nOutV, FALSE);
    mesh.setNumMapFaces(ch, nOutF, FALSE);
    MeshMap& map = mesh.Map(ch);
    for (int k = 0; k < nOutV; ++k) {
      const wh::Weathering& w = values[static_cast<std::size_t>(k)];
      const float a = ch == 2 ? w.moss : (ch == 3 ? w.salt : w.grime);
      map.tv[static_cast<std::size_t>(k)] = Point3(a, a, a);
    }
    for (int j = 0; j < nOutF; ++j) {
      const Face& f = mesh.faces[static_cast<std::size_t>(j)];
      map.tf[static_cast<std::size_t>(j)].setTVerts(f.v[0], f.v[1], f.v[2]);
    }
  }
}
