// Scenes the mesh extraction and light tests are built from: grids of quads as
// mesh nodes, the settings that matter, and an extraction that checks every
// scene it makes.
#pragma once

#include "engines/records/mesh_scene.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/mesh_test_control.h"
#include "platform/host/scene/object.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/mesh/mesh_extract_test_control.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace whtest {

// A grid of w x h unit quads (tc::FillGrid) as a mesh object. A class name
// makes it stand for another plug-in's object.
inline TriObject* GridObject(int w, int h, MtlID id = 0, const MCHAR* className = nullptr) {
  TriObject* obj = className ? tc::CreateNamedTriObject(className) : CreateNewTriObject();
  tc::FillGrid(obj->GetMesh(), w, h, id);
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
