// Scenes the mesh extraction and light tests are built from: grids of quads as
// mesh nodes, the settings that matter, and an extraction that checks every
// scene it makes.
#pragma once

#include "engines/records/mesh_scene.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/object.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/mesh/mesh_extract_test_control.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace whtest {

// A mesh of w x h unit quads in the z = 0 plane, two triangles each, with
// channel-1 coordinates (x / w, y / h), smoothing group 1 and material id id.
// A class name makes it stand for another plug-in's object.
inline TriObject* GridObject(int w, int h, MtlID id = 0, const MCHAR* className = nullptr) {
  TriObject* obj = className ? tc::CreateNamedTriObject(className) : CreateNewTriObject();
  Mesh& m = obj->GetMesh();
  m.setNumVerts((w + 1) * (h + 1));
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) m.setVert(y * (w + 1) + x, static_cast<float>(x), static_cast<float>(y), 0.0f);
  m.setNumTVerts(m.getNumVerts());
  for (int i = 0; i < m.getNumVerts(); ++i)
    m.setTVert(i, UVVert(m.verts[static_cast<size_t>(i)].x / static_cast<float>(w),
                         m.verts[static_cast<size_t>(i)].y / static_cast<float>(h), 0.0f));
  m.setNumFaces(2 * w * h);
  m.setNumTVFaces(2 * w * h);
  int f = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto a = static_cast<DWORD>(y * (w + 1) + x);
      const DWORD b = a + 1, c = a + static_cast<DWORD>(w) + 1, d = c + 1;
      for (const auto& tri : {std::array<DWORD, 3>{a, b, d}, std::array<DWORD, 3>{a, d, c}}) {
        m.faces[static_cast<size_t>(f)].setVerts(tri[0], tri[1], tri[2]);
        m.faces[static_cast<size_t>(f)].setSmGroup(1);
        m.faces[static_cast<size_t>(f)].setMatID(id);
        m.getTVFace(f).setTVerts(tri[0], tri[1], tri[2]);
        ++f;
      }
    }
  }
  m.InvalidateGeomCache();
  return obj;
}

inline INode* GridNode(int w, int h, const MCHAR* name = L"grid", MtlID id = 0, const MCHAR* className = nullptr) {
  return GetCOREInterface()->CreateObjectNode(GridObject(w, h, id, className), name);
}

inline RenderSettings MeshSettings(int unitMode = 1) {
  RenderSettings s;
  s.meshOn = 1;
  s.meshLights = 1;
  s.unitMode = unitMode;
  return s;
}

// ExtractMeshScene of the current scene, checking the result as the upload will.
inline int Extract(owgpu::MeshScene& scene, int slot = 1, TimeValue t = 0,
                   const RenderSettings& settings = MeshSettings()) {
  const int faces = ExtractMeshScene(GetCOREInterface()->GetRootNode(), t, slot, settings, scene);
  std::string error;
  EXPECT_TRUE(owgpu::ValidateMeshScene(scene, &error)) << error;
  EXPECT_EQ(static_cast<size_t>(faces), owgpu::MeshFaceCount(scene));
  return faces;
}

// A clean host, empty renderer caches and default extraction controls.
class MeshSceneTest : public RendererMaterialsTest {
protected:
  void SetUp() override {
    RendererMaterialsTest::SetUp();
    owmesh::testcontrol::SetCornerBakeThreads(0);
    owmesh::testcontrol::ResetShutDown();
  }
  void TearDown() override {
    owmesh::testcontrol::SetCornerBakeThreads(0);
    owmesh::testcontrol::ResetShutDown();
    RendererMaterialsTest::TearDown();
  }
};

}  // namespace whtest
