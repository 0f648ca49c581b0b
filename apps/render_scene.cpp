#include "apps/render_scene.h"

#include "aging/engine/union_find.h"
#include "aging/engine/weld_map.h"
#include "apps/city_materials.h"
#include "growth/measure/sample_steps.h"
#include "platform/host/core/interface.h"
#include "platform/host/files/chunk_io.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/materials/std_mtl.h"
#include "platform/host/params/param_block.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/render/renderer.h"
#include "platform/host/scene/lights_cameras_test_control.h"
#include "renderer/bridges/sibling_class_ids.h"
#include "renderer/cloud_renderer.h"
#include "renderer/elements/element_desc.h"
#include "renderer/renderer_desc.h"
#include "renderer/sky/sky_desc.h"
#include "renderer/sky/sky_params.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace wh::app {
namespace {

struct Box {
  Point3 lo{FLT_MAX, FLT_MAX, FLT_MAX};
  Point3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  Point3 Centre() const { return (lo + hi) * 0.5f; }
  float Side() const { return std::max({hi.x - lo.x, hi.y - lo.y, 1.0f}); }
  void Grow(const float* p) {
    lo = Point3(std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2]));
    hi = Point3(std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2]));
  }
};

Box Bounds(const TargetTriangles& targets) {
  Box box;
  for (size_t i = 0; i + 2 < targets.triangles.size(); i += 3) box.Grow(&targets.triangles[i]);
  if (box.lo.x > box.hi.x) box = Box{Point3(0, 0, 0), Point3(0, 0, 0)};
  return box;
}

// Lawn corners that round to the same millimetre are one: a triangle soup repeats each
// corner it shares.
constexpr float kLawnWeldCell = 0.001f;

// The bounds of the largest lawn: of the lawns that faces of the lawn id make where
// they share a corner, the one of most area (of equals, the one the targets list first); empty
// (lo above hi) without a lawn of any area.
Box LargestLawn(const TargetTriangles& targets) {
  const size_t count = std::min(targets.materialIds.size(), targets.triangles.size() / 9);
  std::vector<int32_t> lawn;  // the lawn faces, in the targets' order
  for (size_t k = 0; k < count; ++k) {
    if (targets.materialIds[k] == kCityLawn) lawn.push_back(static_cast<int32_t>(k));
  }
  const auto face = [&](size_t i) { return &targets.triangles[9 * static_cast<size_t>(lawn[i])]; };

  // Faces that share a welded corner are one lawn, whose root is its first face.
  UnionFind joined(lawn.size());
  {
    WeldMap weld(kLawnWeldCell, lawn.size());
    std::vector<int32_t> registrant;  // per welded corner: the first face with it
    for (size_t i = 0; i < lawn.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        const int32_t id = weld.WeldedIndex(face(i) + 3 * c);
        if (static_cast<size_t>(id) == registrant.size()) registrant.push_back(static_cast<int32_t>(i));
        else joined.Unite(static_cast<int32_t>(i), registrant[static_cast<size_t>(id)]);
      }
    }
  }
  std::vector<double> area(lawn.size(), 0.0);  // per root
  for (size_t i = 0; i < lawn.size(); ++i) {
    area[static_cast<size_t>(joined.Find(static_cast<int32_t>(i)))] += SoupArea({face(i), 9});
  }
  size_t largest = lawn.size();
  double best = 0.0;
  for (size_t i = 0; i < lawn.size(); ++i) {
    if (area[i] > best) best = area[i], largest = i;
  }

  Box box;
  for (size_t i = largest; i < lawn.size(); ++i) {
    if (static_cast<size_t>(joined.Find(static_cast<int32_t>(i))) != largest) continue;
    for (int c = 0; c < 3; ++c) box.Grow(face(i) + 3 * c);
  }
  return box;
}

struct CityLook {
  uint32_t id;
  const wchar_t* name;
  Color diffuse;
  float shininess;
  float opacity;
};

// Weathered concrete, brick and asphalt; the glass lets some light through.
constexpr CityLook kCityLooks[] = {
    {kCityRoad, L"City road", Color(0.16f, 0.16f, 0.17f), 0.1f, 1.0f},
    {kCityPavement, L"City pavement", Color(0.46f, 0.45f, 0.42f), 0.1f, 1.0f},
    {kCityMasonry, L"City masonry", Color(0.55f, 0.38f, 0.30f), 0.15f, 1.0f},
    {kCityRoof, L"City roof", Color(0.36f, 0.35f, 0.34f), 0.1f, 1.0f},
    {kCityGlass, L"City glass", Color(0.20f, 0.26f, 0.30f), 0.9f, 0.35f},
    {kCityShopGlass, L"City shop glass", Color(0.22f, 0.27f, 0.30f), 0.9f, 0.35f},
    {kCityLawn, L"City lawn", Color(0.22f, 0.34f, 0.12f), 0.05f, 1.0f},
    {kCityWater, L"City water", Color(0.10f, 0.16f, 0.16f), 0.8f, 1.0f},
};

// The host's look-at: the camera looks down its -z axis, x to its right, y up.
Matrix3 LookAt(const Point3& eye, const Point3& target) {
  const Point3 z = Normalize(eye - target);
  const Point3 x = Normalize(CrossProd(Point3(0.0f, 0.0f, 1.0f), z));
  const Point3 y = CrossProd(z, x);
  return Matrix3(x, y, z, eye);
}

constexpr ParamID kCloudLength = 0, kCloudWidth = 1, kCloudBase = 2, kCloudHeight = 3;

}  // namespace

void AssignCityMaterials(INode* cityNode) {
  if (!cityNode) return;
  MultiMtl* multi = NewDefaultMultiMtl();
  multi->SetName(L"City materials");
  const int count = static_cast<int>(std::size(kCityLooks));
  multi->SetNumSubMtls(count);
  IParamBlock2* ids = multi->GetParamBlock(0);
  for (int i = 0; i < count; ++i) {
    const CityLook& look = kCityLooks[i];
    StdMat2* m = NewDefaultStdMat();
    m->SetName(look.name);
    m->SetDiffuse(look.diffuse, 0);
    m->SetShininess(look.shininess, 0);
    m->SetOpacity(look.opacity, 0);
    multi->SetSubMtlAndName(i, m, look.name);
    // Faces carry the city id - 1.
    if (ids) ids->SetValue(0, 0, static_cast<int>(look.id) - 1, i);
  }
  cityNode->SetMtl(multi);
}

namespace {

// Eye height on the lawn; the facade's point the camera looks at is this share of the
// courtyard's depth up (8 m across the default block's 30 m).
constexpr float kEyeHeight = 1.6f;
constexpr float kFacadeAim = 0.27f;

// The courtyard the picture looks into, by the rule of DefaultCameraView.
bool PictureCourtyard(const CityBlockOptions& block, GroundRect& courtyard) {
  const int columns = std::clamp(block.blocksX, 1, 16), rows = std::clamp(block.blocksY, 1, 16);
  for (int by = rows - 1; by >= 0; --by) {
    for (int k = 0; k < columns; ++k) {
      if (CityCourtyard(block, (columns / 2 + k) % columns, by, courtyard)) return true;
    }
  }
  return false;
}

}  // namespace

CameraView DefaultCameraView(const TargetTriangles& targets, const CityBlockOptions* block) {
  const Box box = Bounds(targets);
  GroundRect c;
  if (block && PictureCourtyard(*block, c)) {
    // Across the lawn at an angle, so the facade shows its depth and the trees stand
    // before it rather than in a row with the camera.
    const float w = c.x1 - c.x0, d = c.y1 - c.y0;
    return {Point3(c.x1 - 0.25f * w, c.y0 + 0.02f * d, box.lo.z + kEyeHeight),
            Point3(c.x0 + 0.17f * w, c.y1, box.lo.z + kFacadeAim * d)};
  }
  // From the south edge of the largest lawn, at a person's height on a first floor,
  // looking north across it and a little up, so that the buildings beyond it stand
  // below the sky; without a lawn, from outside the south-west corner, over the roofs.
  const Box lawn = LargestLawn(targets);
  if (lawn.lo.x <= lawn.hi.x) {
    const Point3 eye(0.5f * (lawn.lo.x + lawn.hi.x), lawn.lo.y, lawn.lo.z + 5.0f);
    return {eye, eye + Point3(0.0f, 100.0f, 100.0f * std::tan(0.09f))};
  }
  const float side = box.Side();
  return {Point3(box.lo.x - 0.35f * side, box.lo.y - 0.35f * side, box.lo.z + 0.2f * side),
          Point3(box.Centre().x, box.Centre().y, box.lo.z + 0.06f * side)};
}

INode* AddRenderCamera(const CameraView& view, float fov, Interface& ip) {
  CameraState state;
  state.fov = fov;
  state.tdist = Length(view.target - view.eye);
  CameraObject* camera = simhost::testcontrol::CreateCamera(L"Free Camera", state, {});
  INode* node = ip.CreateObjectNode(camera, L"Camera");
  node->SetNodeTM(0, LookAt(view.eye, view.target));
  return node;
}

INode* AddSkyHelper(const TargetTriangles& targets, bool lightning, Interface& ip) {
  auto* sky = static_cast<Object*>(ip.CreateInstance(HELPER_CLASS_ID, owsky::SKY_HELPER_CLASS_ID));
  if (!sky) return nullptr;
  if (IParamBlock2* pb = sky->GetParamBlock(0)) pb->SetValue(owsky::sky_lightning, 0, lightning ? 1 : 0);
  INode* node = ip.CreateObjectNode(sky);
  const Box box = Bounds(targets);
  node->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), box.Centre() + Point3(0, 0, 60)));
  return node;
}

INode* AddCloudAhead(const CameraView& view, float ahead, float side, float base, float height, Interface& ip) {
  auto* cloud = static_cast<Object*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, kCloudObjectClassId));
  if (!cloud) return nullptr;
  if (IParamBlock2* pb = cloud->GetParamBlock(0)) {
    pb->SetValue(kCloudLength, 0, side);
    pb->SetValue(kCloudWidth, 0, side);
    pb->SetValue(kCloudBase, 0, base);
    pb->SetValue(kCloudHeight, 0, height);
  }
  INode* node = ip.CreateObjectNode(cloud, L"Cloud");
  Point3 level = view.target - view.eye;
  level.z = 0.0f;
  const Point3 c = view.eye + (Length(level) > 0.0f ? Normalize(level) * ahead : Point3(0.0f, 0.0f, 0.0f));
  node->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(c.x, c.y, 0.0f)));
  return node;
}

void RendererDeleter::operator()(Renderer* r) const {
  if (r) r->DeleteThis();
}

RendererPtr CreateRenderer(const RenderSettings& settings, Interface& ip, std::string& error) {
  RendererPtr renderer(static_cast<Renderer*>(ip.CreateInstance(RENDERER_CLASS_ID, OL_CLOUD_RENDERER_CLASS_ID)));
  if (!renderer) {
    error = "the renderer's plug-in offers no OstluneWildhold Render";
    return nullptr;
  }
  ISave save;
  save.BeginChunk(kRendererSettingsChunk);
  const std::uint32_t version = kRendererSettingsVersion;
  ULONG written = 0;
  save.Write(&version, sizeof version, &written);
  save.Write(&settings, sizeof settings, &written);
  save.EndChunk();
  ILoad load(save.Bytes());
  renderer->Load(&load);
  return renderer;
}

bool AddRenderElements(int width, int height, Interface& ip, RenderElements& out, std::string& error) {
  out.list = std::make_unique<simhost::RenderElementList>();
  out.bitmaps.clear();
  for (int kind = 0; kind < owelem::kElementKinds; ++kind) {
    auto* element =
        static_cast<IRenderElement*>(ip.CreateInstance(RENDER_ELEMENT_CLASS_ID, owelem::ElementClassID(kind)));
    if (!element) {
      error = "the renderer's plug-in offers no render element of kind " + std::to_string(kind);
      return false;
    }
    out.list->AddRenderElement(element);
    out.bitmaps.push_back(std::make_unique<Bitmap>(width, height));
    PBBitmap output(out.bitmaps.back().get());
    PBBitmap* given = &output;
    element->SetPBBitmap(given);
  }
  return true;
}

}  // namespace wh::app
