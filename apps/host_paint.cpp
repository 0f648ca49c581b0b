#include "apps/host_paint.h"

#include "apps/city_materials.h"
#include "apps/growth_pipeline.h"
#include "common/vec_math.h"
#include "plants/paint/paint_rollouts.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/modes/command_mode.h"
#include "platform/host/undo/hold.h"
#include "platform/win/win_test_control.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace wh::app {
namespace {

constexpr int kPaintModeId = 0x5E2C1B;
constexpr int kWildGrass = 0, kDandelions = 3, kRedPoppies = 4, kIvy = 6;
constexpr DWORD kMsPerEvent = 16;  // the mouse reports at 60 Hz

Vec3 Corner(const TargetTriangles& t, std::size_t k, int c) {
  const float* p = &t.triangles[9 * k + 3 * static_cast<std::size_t>(c)];
  return Vec3(p[0], p[1], p[2]);
}

// Where the strokes go: a lawn triangle (the largest) and the ground-floor wall
// nearest to it that faces it.
struct PaintSite {
  Vec3 lawn[3];
  Vec3 wallBase;     // on the wall at its foot, below the vine
  float wallHeight;  // of the ground-floor strip
};

bool FindSite(const TargetTriangles& t, float upm, PaintSite& site, std::string& error) {
  const std::size_t n = t.materialIds.size();
  std::size_t lawn = n;
  float lawnArea = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    if (t.materialIds[k] != kCityLawn) continue;
    const float area = Length(Cross(Corner(t, k, 1) - Corner(t, k, 0), Corner(t, k, 2) - Corner(t, k, 0)));
    if (area > lawnArea) lawn = k, lawnArea = area;
  }
  if (lawn == n) {
    error = "painting: the targets have no lawn to paint on";
    return false;
  }
  for (int c = 0; c < 3; ++c) site.lawn[c] = Corner(t, lawn, c);
  const Vec3 centre = (site.lawn[0] + site.lawn[1] + site.lawn[2]) / 3.0f;

  float best = INFINITY;
  for (std::size_t k = 0; k < n; ++k) {
    if (t.materialIds[k] != kCityMasonry) continue;
    const Vec3 a = Corner(t, k, 0), b = Corner(t, k, 1), c = Corner(t, k, 2);
    const Vec3 normal = Normalize(Cross(b - a, c - a));
    const float low = std::min({a.z, b.z, c.z}), high = std::max({a.z, b.z, c.z});
    if (std::fabs(normal.z) > 0.1f || low > centre.z + 0.1f * upm || high - low < 2.0f * upm) continue;
    const Vec3 middle = (a + b + c) / 3.0f;
    const Vec3 toLawn = Vec3(centre.x - middle.x, centre.y - middle.y, 0.0f);
    if (Dot(normal, toLawn) <= 0.0f) continue;
    const float d = Length(toLawn);
    if (d < best) {
      best = d;
      site.wallBase = Vec3(middle.x, middle.y, low);
      site.wallHeight = high - low;
    }
  }
  if (!(best < INFINITY)) {
    error = "painting: the targets have no wall facing the lawn";
    return false;
  }
  return true;
}

// A camera looking straight down from above the lawn: screen points map to
// rays through a pinhole, and every point the mouse uses gets its ray.
class TopCamera {
public:
  explicit TopCamera(const Vec3& eye) : eye_(eye) {}
  IPoint2 Aim(const Vec3& world) const {
    const float depth = eye_.z - world.z;
    IPoint2 s;
    s.x = kCentre + static_cast<int>(std::lround(kFocal * (world.x - eye_.x) / depth));
    s.y = kCentre - static_cast<int>(std::lround(kFocal * (world.y - eye_.y) / depth));
    const Point3 dir(static_cast<float>(s.x - kCentre) / kFocal, -static_cast<float>(s.y - kCentre) / kFocal, -1.0f);
    simhost::testcontrol::SetScreenRay(s.x, s.y, Point3(eye_.x, eye_.y, eye_.z), dir);
    return s;
  }

private:
  static constexpr float kFocal = 4000.0f;
  static constexpr int kCentre = 4000;
  Vec3 eye_;
};

std::vector<Vec3> Line(const Vec3& from, const Vec3& to, int points) {
  std::vector<Vec3> out;
  for (int i = 0; i < points; ++i)
    out.push_back(from + (to - from) * (static_cast<float>(i) / static_cast<float>(points - 1)));
  return out;
}

// One stroke: press at the first point, drag through the others, release at the last.
void Stroke(const TopCamera& camera, const std::vector<Vec3>& path, bool ctrl) {
  namespace tc = simhost::testcontrol;
  for (std::size_t i = 0; i < path.size(); ++i) {
    simwin::testcontrol::AdvanceTime(kMsPerEvent);
    const IPoint2 s = camera.Aim(path[i]);
    if (i == 0) {
      tc::MouseFreeMove(s.x, s.y, ctrl);
      tc::MousePress(s.x, s.y, ctrl);
    } else if (i + 1 < path.size()) {
      tc::MouseDrag(s.x, s.y);
    } else {
      tc::MouseRelease(s.x, s.y);
    }
  }
}

// The Paint rollout's brush list: the artist picks a brush by its row.
void ChooseBrush(HWND paintPage, int brush) { simwin::testcontrol::SelectItem(paintPage, IDC_BRUSH_LIST, brush); }

// The painted items, for the report. The plug-in is this program's own build, so
// they read as declared; its type information stays inside the plug-in, so these
// reads go unchecked by the vptr sanitizer.
__attribute__((no_sanitize("vptr"))) void CountItems(Object* obj, std::size_t& vines, std::size_t& vinePoints,
                                                     std::size_t& plants, std::size_t& triangles) {
  const auto* plant = static_cast<const WildholdObj*>(obj);
  vines = vinePoints = plants = 0;
  for (const PaintedItem& item : plant->paintedItems) {
    if (!item.isStroke) {
      ++plants;
      continue;
    }
    ++vines;
    vinePoints += item.points.size();
  }
  triangles = plant->paintedMesh.TriangleCount();
}

__attribute__((no_sanitize("vptr"))) uint32_t PaintMemoryFailures(Object* obj) {
  return static_cast<const WildholdObj*>(obj)->paintMemoryFailures;
}

// The plug-in takes back a stroke that ran out of memory and says nothing: the run
// fails as any step that ran out of memory does.
void ThrowWhereMemoryRanOut(Object* obj, uint32_t failuresBefore) {
  if (PaintMemoryFailures(obj) != failuresBefore) throw std::bad_alloc();
}

// Presses PAINT, paints a vine up the wall and two dab strokes across the lawn,
// each brush picked in the list first, erases with Ctrl held from the lawn up
// the vine, and lets PAINT out.
bool PaintThroughRollout(Interface& ip, Object* obj, const PaintSite& site, const TopCamera& camera, float m,
                         HostPaintRun& paint, std::string& error) {
  HWND page = simhost::testcontrol::FindRollupPage(L"Paint");
  if (!page || !GetDlgItem(page, IDC_PAINT)) {
    error = "painting: the plant object shows no Paint rollout";
    return false;
  }
  // The strokes' seeds come from the clock: the same start paints the same plants.
  simwin::testcontrol::SetTickCount(0);
  ChooseBrush(page, kIvy);
  simwin::testcontrol::ClickButton(page, IDC_PAINT);
  CommandMode* mode = ip.GetCommandMode();
  if (!mode || mode->ID() != kPaintModeId) {
    error = "painting: PAINT did not start the paint mode";
    return false;
  }
  const Vec3 up(0.0f, 0.0f, 1.0f);
  const Vec3 centre = (site.lawn[0] + site.lawn[1] + site.lawn[2]) / 3.0f;
  const Vec3 vineFoot = site.wallBase + up * (0.2f * m), vineTop = site.wallBase + up * (site.wallHeight - 0.2f * m);
  Stroke(camera, Line(vineFoot, vineTop, 12), false);
  const Vec3 edge = (site.lawn[1] + site.lawn[2]) * 0.5f;
  ChooseBrush(page, kWildGrass);
  Stroke(camera, Line(centre + (centre - edge) * 1.2f, centre + (edge - centre) * 0.8f, 16), false);
  ChooseBrush(page, kDandelions);
  Stroke(camera, Line(centre + (centre - site.lawn[1]) * 0.4f, centre + (site.lawn[1] - centre) * 0.8f, 16), false);
  paint.strokes = 3;
  CountItems(obj, paint.vines, paint.vinePoints, paint.plants, paint.triangles);
  // The eraser from the middle of the lawn to the foot of the vine and up it.
  std::vector<Vec3> erase = Line(centre, site.wallBase, 24);
  const std::vector<Vec3> climb = Line(site.wallBase, vineFoot + up * (1.0f * m), 6);
  erase.insert(erase.end(), climb.begin() + 1, climb.end());
  Stroke(camera, erase, true);
  simwin::testcontrol::ClickButton(page, IDC_PAINT);
  return true;
}

}  // namespace

bool PaintOnHost(Interface& ip, Object* obj, INode* node, const TargetTriangles& targets, float unitsPerMetre,
                 HostPaintRun& paint, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  paint = HostPaintRun{};
  PaintSite site;
  if (!FindSite(targets, unitsPerMetre, site, error)) return false;
  const float m = unitsPerMetre;
  const Vec3 centre = (site.lawn[0] + site.lawn[1] + site.lawn[2]) / 3.0f;
  const TopCamera camera(centre + Vec3(0.0f, 0.0f, 40.0f * m));
  const int stepsBefore = theHold.UndoStepCount();
  const uint32_t failuresBefore = PaintMemoryFailures(obj);

  // The artist selected the object (its node is selected): its rollouts open.
  obj->BeginEditParams(&ip, 0, nullptr);
  const bool painted = PaintThroughRollout(ip, obj, site, camera, m, paint, error);
  obj->EndEditParams(&ip, 0, nullptr);
  if (!painted) return false;
  ThrowWhereMemoryRanOut(obj, failuresBefore);

  CountItems(obj, paint.vinesLeft, paint.vinePointsLeft, paint.plantsLeft, paint.triangles);
  paint.undoSteps = theHold.UndoStepCount() - stepsBefore;
  paint.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (paint.vines == 0 || paint.plants == 0 || paint.triangles == 0) {
    error = "painting: the strokes painted nothing";
    return false;
  }
  // Red Poppies across the lawn, the way the erase stroke did not go.
  const std::vector<Vec3> across = Line(centre + (centre - site.lawn[2]) * 0.3f, centre + (site.lawn[2] - centre) * 0.7f, 8);
  const bool scripted = ScriptStrokeOnHost(node, kRedPoppies + 1, across, m, paint.script, error);
  ThrowWhereMemoryRanOut(obj, failuresBefore);
  return scripted;
}

std::string FormatPaintReport(const HostPaintRun& p) {
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "painted   %zu strokes: %zu vine(s) of %zu points, %s plants; one erase stroke left %zu vine(s) of "
                "%zu points, %s plants; %s triangles, %d undo steps, %.0f ms\n",
                p.strokes, p.vines, p.vinePoints, Count(p.plants).c_str(), p.vinesLeft, p.vinePointsLeft,
                Count(p.plantsLeft).c_str(), Count(p.triangles).c_str(), p.undoSteps, p.ms);
  return buf + FormatScriptStrokeReport(p.script);
}

}  // namespace wh::app
