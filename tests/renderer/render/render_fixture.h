// The fixture of Render's tests: a fresh host, device, caches, settings and
// statistics for each test, a camera or a view to render through, the renderer's
// render elements, and a render cycle of one frame.
#pragma once

#include "common/fork_join_test_control.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/records/render_settings.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/render/render_element.h"
#include "platform/host/render/render_progress_test_control.h"
#include "platform/host/scene/lights_cameras_test_control.h"
#include "platform/host/scene/mesh_test_control.h"
#include "platform/host/scene/object.h"
#include "renderer/cloud_renderer.h"
#include "renderer/elements/element_desc.h"
#include "renderer/elements/render_element.h"
#include "renderer/last_render_stats.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "renderer/scene_caches.h"
#include "tests/renderer/bridges/sibling_products.h"
#include "tests/renderer/scene/walk_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace whtest {

namespace tc = simhost::testcontrol;

// A camera's node transform: at `at`, looking north (+y) and level; its axes are
// X (1, 0, 0), Y (0, 0, 1), Z (0, -1, 0).
inline Matrix3 NorthCameraTM(const Point3& at) {
  Matrix3 tm;
  tm.SetRow(0, Point3(1.0f, 0.0f, 0.0f));
  tm.SetRow(1, Point3(0.0f, 0.0f, 1.0f));
  tm.SetRow(2, Point3(0.0f, -1.0f, 0.0f));
  tm.SetRow(3, at);
  return tm;
}

// The cloud product loaded for one test, with its cloud objects.
class SiblingCloud {
public:
  SiblingCloud() { products_.Load(CLOUD_PRODUCT_PATH); }
  ~SiblingCloud() {
    owscene::testcontrol::ResetNodeCaches();
    products_.UnloadAll();
  }
  // A cloud object of side x side metres whose deck lies from base up by height.
  INode* Add(float side = 4000.0f, float base = 900.0f, float height = 700.0f) {
    Object* cloud = NewCloudObject();
    IParamBlock2* pb = cloud->GetParamBlock(0);
    pb->SetValue(0, 0, side);
    pb->SetValue(1, 0, side);
    pb->SetValue(2, 0, base);
    pb->SetValue(3, 0, height);
    return GetCOREInterface()->CreateObjectNode(cloud, L"Cloud");
  }

private:
  SiblingProducts products_;
};

// A mesh object whose conversion runs out of memory, as a huge plant mesh does.
class OutOfMemoryMesh : public GeomObject {
public:
  Class_ID ClassID() override { return Class_ID(0x0D0E, 0x0D0E); }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID ? 1 : 0; }
  Object* ConvertToType(TimeValue, Class_ID) override { throw std::bad_alloc(); }
};

class RenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Reset();
    // Small frames: few samples, small grids, no environment map.
    RenderSettings& s = GlobalRenderSettings();
    s.aa = 2;
    s.gridMillions = 1;
    s.farMillions = 1;
  }
  void TearDown() override {
    renderer_.reset();
    elements_.reset();
    Reset();
  }

  static void Reset() {
    wh::testcontrol::SetFailThreadStarts(false);
    tc::ResetAll();
    ClearAllCaches();
    owscene::testcontrol::ResetNodeCaches();
    owgpu::testcontrol::Reset();
    cpu::testcontrol::Reset();
    InitRenderSettings(&GlobalRenderSettings());
    GlobalLastRenderStats() = LastRenderStats{};
  }

  // A camera node north-looking at `at` with the field of view given.
  INode* AddCamera(const Point3& at = Point3(0.0f, -50.0f, 10.0f), float fov = 0.9f, bool ortho = false,
                   float targetDistance = 160.0f) {
    CameraState state;
    state.fov = fov;
    state.isOrtho = ortho ? TRUE : FALSE;
    state.tdist = targetDistance;
    CameraObject* camera = tc::CreateCamera(L"Physical", state, {});
    INode* node = GetCOREInterface()->CreateObjectNode(camera, L"Camera");
    node->SetNodeTM(0, NorthCameraTM(at));
    return node;
  }

  // A 200 x 200 ground plane of quads at z 0, centred on the origin.
  INode* AddGround() {
    TriObject* obj = CreateNewTriObject();
    tc::FillGrid(obj->GetMesh(), 2, 2, 0);
    INode* node = GetCOREInterface()->CreateObjectNode(obj, L"Ground");
    Matrix3 tm;
    tm.SetRow(0, Point3(100.0f, 0.0f, 0.0f));
    tm.SetRow(1, Point3(0.0f, 100.0f, 0.0f));
    tm.SetRow(2, Point3(0.0f, 0.0f, 1.0f));
    tm.SetRow(3, Point3(-100.0f, -100.0f, 0.0f));
    node->SetNodeTM(0, tm);
    return node;
  }

  // The renderer's element of this kind writing into a bitmap of the frame's size.
  Bitmap* AddElement(int kind, int width, int height) {
    if (!elements_) elements_ = std::make_unique<simhost::RenderElementList>();
    auto* e = static_cast<owelem::OWElement*>(owelem::ElementDescs[kind].Create(FALSE));
    elementBitmaps_.push_back(std::make_unique<Bitmap>(width, height));
    PBBitmap output(elementBitmaps_.back().get());
    PBBitmap* given = &output;
    e->SetPBBitmap(given);
    elements_->AddRenderElement(e);
    return elementBitmaps_.back().get();
  }

  OLCloudRenderer& Renderer() {
    if (!renderer_) renderer_ = std::make_unique<OLCloudRenderer>();
    return *renderer_;
  }

  // Open, one Render at t, Close; the answer of Render.
  int RenderFrame(Bitmap* bitmap, INode* viewNode, ViewParams* view = nullptr,
                  RendProgressCallback* prog = nullptr, bool materialEditor = false, TimeValue t = 0) {
    OLCloudRenderer& r = Renderer();
    RendParams params;
    params.inMtlEdit = materialEditor ? TRUE : FALSE;
    params.elementMgr = elements_.get();
    r.Open(GetCOREInterface()->GetRootNode(), viewNode, view, params, nullptr, nullptr, 0, prog);
    FrameRendParams frame;
    const int answer = r.Render(t, bitmap, frame, nullptr, prog, view);
    r.Close(nullptr, prog);
    return answer;
  }

  // The prompts shown, as text.
  static std::vector<std::wstring> Prompts() {
    std::vector<std::wstring> out;
    for (const Interface::TempPrompt& p : GetCOREInterface()->TempPrompts()) out.push_back(p.text);
    return out;
  }

  std::unique_ptr<OLCloudRenderer> renderer_;
  std::unique_ptr<simhost::RenderElementList> elements_;
  std::vector<std::unique_ptr<Bitmap>> elementBitmaps_;
};

}  // namespace whtest
