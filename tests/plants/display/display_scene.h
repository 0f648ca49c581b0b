// The plant scene with a fresh viewport device and active viewport per test,
// and small builders of hand-made plant triangles.
#pragma once

#include "../plant_scene.h"
#include "plants/display/plant_cloud.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/viewport/viewport_test_control.h"

namespace display_test {

namespace tc = simhost::testcontrol;

class DisplayScene : public plant_test::PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    ResetDisplay();
  }
  void TearDown() override {
    ResetDisplay();
    PlantScene::TearDown();
  }
  static void ResetDisplay() {
    tc::ResetViewportDevice();
    tc::ResetActiveViewport();
  }

  // A plant object in the scene without targets (nothing is measured or grown).
  WildholdObj* AddBarePlant() { return AddPlant({}); }

  // Targets as the measuring pass leaves them, without measuring.
  static void SetTargets(WildholdObj* obj, const std::vector<float>& triangles) {
    obj->targetTriangles.triangles = triangles;
    obj->targetTriangles.materialIds.assign(triangles.size() / 9, 0u);
    obj->targetBvhBuilt = 0;
    ++obj->targetGeneration;
    obj->measureDirty = 0;
  }
};

// Appends one triangle with its part and colour.
inline void AddTriangle(wh::PlantMesh& mesh, std::initializer_list<float> corners, wh::PlantPart part,
                        std::initializer_list<float> colour = {0.5f, 0.5f, 0.5f}) {
  mesh.positions.insert(mesh.positions.end(), corners);
  mesh.colours.insert(mesh.colours.end(), colour);
  mesh.parts.push_back(static_cast<uint8_t>(part));
}

// A row of n upright blades (leaf triangles 1 unit tall), one unit apart along x.
inline wh::PlantMesh Blades(int n, float z = 0.0f) {
  wh::PlantMesh mesh;
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<float>(i);
    AddTriangle(mesh, {x, 0.0f, z, x + 0.1f, 0.0f, z, x + 0.05f, 0.0f, z + 1.0f}, wh::PlantPart::Leaf);
  }
  return mesh;
}

// An orthographic camera looking down at centre, px pixels per unit.
inline ViewCamera TopDown(const Point3& centre, int width, int height, float px) {
  ViewCamera c;
  c.perspective = false;
  c.viewTm = LookAtViewTm(centre + Point3(0.0f, 0.0f, 100.0f), centre, Point3(0.0f, 1.0f, 0.0f));
  c.orthoWidth = static_cast<float>(width) / px;
  c.width = width;
  c.height = height;
  return c;
}

// A perspective camera at eye looking at target.
inline ViewCamera LookingAt(const Point3& eye, const Point3& target) {
  ViewCamera c;
  c.viewTm = LookAtViewTm(eye, target);
  return c;
}

}  // namespace display_test
