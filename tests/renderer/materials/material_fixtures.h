// Maps and materials the renderer's material tests are built from: the host's
// own classes, maps whose colour is a function, and other renderers' materials
// described by their parameters.
#pragma once

#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/bitmap_tex.h"
#include "platform/host/materials/block_mtl.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/materials/std_mtl.h"
#include "renderer/scene_caches.h"

#include <gtest/gtest.h>

namespace whtest {

namespace tc = simhost::testcontrol;

// A map of one colour.
inline tc::LambdaMap* ConstantMap(const AColor& c, tc::LambdaCoords coords = tc::LambdaCoords::kUV,
                                  int channel = 1) {
  return new tc::LambdaMap([c](ShadeContext&, const Point3&) { return c; }, coords, channel);
}

// A map whose red is u and green is v of its generator's coordinates.
inline tc::LambdaMap* UvRampMap() {
  return new tc::LambdaMap([](ShadeContext&, const Point3& p) { return AColor(p.x, p.y, 0.0f, 1.0f); });
}

template <class T>
T* CreateHostClass(SClass_ID superClass, Class_ID id) {
  return static_cast<T*>(GetCOREInterface()->CreateInstance(superClass, id));
}

inline Mtl* NewPhysical() { return CreateHostClass<Mtl>(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID); }
inline StdMat2* NewStandard() { return CreateHostClass<StdMat2>(MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID); }

// A bitmap texture holding an image of w x h pixels made by colour(x, y), as if
// read from the file name.
template <class Colour>
BitmapTex* BitmapOf(const MCHAR* name, int w, int h, Colour colour) {
  auto* tex = CreateHostClass<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
  tex->SetMapName(name);
  auto image = std::make_unique<Bitmap>(w, h);
  std::vector<BMM_Color_fl> row(static_cast<size_t>(w > 0 ? w : 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = colour(x, y);
    image->PutPixels(0, y, w, row.data());
  }
  tc::SetBitmapTexImage(tex, std::move(image));
  return tex;
}

// A clean host and empty renderer caches around each test.
class RendererMaterialsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tc::ResetAll();
    ClearAllCaches();
  }
  void TearDown() override {
    ClearAllCaches();
    tc::ResetAll();
  }
};

}  // namespace whtest
