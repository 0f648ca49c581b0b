// The fixture of the walk's tests: a fresh host, empty node caches and default
// settings for each test, with the sibling product stand-ins loaded unless a test
// stands in a product of its own.
#pragma once

#include "engines/records/render_settings.h"
#include "renderer/scene/scene_walk.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "tests/renderer/bridges/sibling_products.h"
#include "tests/renderer/scene/walk_scene.h"

#include <gtest/gtest.h>

class WalkTest : public ::testing::Test {
protected:
  explicit WalkTest(bool loadProducts = true) : loadProducts_(loadProducts) {}
  void SetUp() override {
    products_.Reset();
    owscene::testcontrol::ResetNodeCaches();
    InitRenderSettings(&GlobalRenderSettings());
    if (loadProducts_) products_.LoadBoth();
  }
  void TearDown() override {
    InitRenderSettings(&GlobalRenderSettings());
    owscene::testcontrol::ResetNodeCaches();
    products_.UnloadAll();
  }
  // GatherScene over the whole scene at time 0.
  GatheredScene Walk(bool finalRender = true, bool fixedShapes = false) {
    GatheredScene scene;
    InitGatheredScene(&scene);
    scene.fixedShapeResolution = fixedShapes;
    GatherScene(GetCOREInterface()->GetRootNode(), 0, finalRender, &scene);
    return scene;
  }
  SiblingProducts products_;

private:
  bool loadProducts_;
};
