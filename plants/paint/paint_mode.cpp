// The paint mode's entry and exit, the mouse ray into the scene, and the mouse
// procedure that turns press, drag and release into one stroke.
#include "plants/paint/paint_mode.h"

#include "common/hash.h"
#include "plants/paint/paint_rollouts.h"
#include "plants/materials/plant_materials.h"
#include "plants/paint/items_restore.h"
#include "plants/prompt_scope.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/world_faces.h"
#include "platform/host/core/interface.h"
#include "platform/host/undo/hold.h"
#include "platform/win/win_time.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace {

// Does nothing when the host interface is absent; otherwise redraws at the host's current time
// with the given redraw kind.
void Redraw(DWORD kind) {
  if (Interface* ip = GetCOREInterface()) ip->RedrawViews(ip->GetTime(), kind);
}

// Lets PaintRayHit reject a ray whose origin or normalized direction holds a NaN or an infinity.
bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

wh::StrokePoint MakeStrokePoint(const Point3& p, const Point3& n) {
  wh::StrokePoint s;
  s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
  s.normal[0] = n.x, s.normal[1] = n.y, s.normal[2] = n.z;
  return s;
}

// A view taken from the host and given back however the caller leaves.
class ViewScope {
public:
  // The view is taken here and given back in the destructor, so the early return in PaintRayHit on
  // a dead view still releases it. Copying is deleted so the view is released only once.
  ViewScope(Interface& ip, HWND hwnd) : ip_(ip), view_(ip.GetViewExp(hwnd)) {}
  ~ViewScope() { ip_.ReleaseViewExp(view_); }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;
  ViewExp& View() { return view_; }

private:
  Interface& ip_;
  ViewExp& view_;
};

}  // namespace

// ---- the mode ----

void WildholdPaintMode::EnterMode() {
  // The buttons are set first. Then the scene is read, and then the units rule runs. Every
  // exception is caught here, so entering the mode never throws into the host.
  WildholdPaintProc& p = paintProc;
  try {
    SetPaintButtons(!p.eraseMode, p.eraseMode);
    Interface* ip = GetCOREInterface();
    {
      PromptScope reading(kPaintReadingPrompt);
      std::vector<float> triangles;
      // GatherSceneTriangles only appends, so the ids of an earlier entry must go first.
      p.sceneCityIds.clear();
      uint8_t anyCity = 0;
      try {
        if (ip) WildholdPaintProc::GatherSceneTriangles(ip->GetRootNode(), CurrentTime(), triangles, p.sceneCityIds,
                                                        anyCity);
        // If gathering or building throws, the BVH is replaced by an empty one. PaintRayHit then
        // finds no surface and falls to the ground plane, or misses when paintOn is 1.
        whbvh::BvhBuildForCasting(p.sceneBvh, triangles, p.bvhThreads);
      } catch (const std::exception& e) {
        // Out of memory for the scene: the brush paints on the ground plane only.
        p.sceneBvh = whbvh::TriangleBvh();
        p.sceneCityIds.clear();
        // Only a bad_alloc is counted as a memory failure; any other exception also drops the
        // scene but is not counted.
        if (p.object && dynamic_cast<const std::bad_alloc*>(&e)) ++p.object->paintMemoryFailures;
      }
      p.sceneHasCity = anyCity;
      p.systemUnitsPerMetre = WildholdObj::SystemUnitsPerMetre();
      // UnitsRule reads sceneHasCity and systemUnitsPerMetre, so it must run after both are set.
      p.unitsPerMetre = p.UnitsRule();
    }
    // ExitMode pops this prompt.
    if (ip) ip->PushPrompt(p.eraseMode ? kErasePrompt : kPaintPrompt);
  } catch (const std::exception&) {
  }
}

void WildholdPaintMode::ExitMode() {
  WildholdPaintProc& p = paintProc;
  try {
    // Cancelling first rolls an open stroke's hold back before the buttons, circle and preview are
    // cleared.
    p.CancelStroke();
    SetPaintButtons(0, 0);
    if (p.object) {
      p.object->SetBrushCircle(nullptr, nullptr, 0.0f);
      p.object->SetStrokePreview(nullptr);
    }
    if (Interface* ip = GetCOREInterface()) {
      ip->PopPrompt();
      ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
    }
  } catch (const std::exception&) {
  }
}

void WildholdPaintMode::ForgetObject(WildholdObj* obj) {
  // Another object's removal leaves the mode alone. Once object and node are null, proc answers 0
  // to every message.
  if (!obj || paintProc.object != obj) return;
  if (Interface* ip = GetCOREInterface()) ip->DeleteMode(this);
  paintProc.CancelStroke();
  paintProc.object = nullptr;
  paintProc.node = nullptr;
}

// ---- the scene and the ray ----

void WildholdPaintProc::GatherSceneTriangles(INode* node, TimeValue t, std::vector<float>& triangles,
                                             std::vector<int32_t>& cityIds, uint8_t& anyCity) {
  if (!node) return;
  // Depth first. A child is recursed before its hidden test, so visible meshes under a hidden node
  // are still gathered. Non-geometry and plant objects are skipped, so the brush never lands on
  // painted plants.
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    INode* child = node->GetChildNode(i);
    if (!child) continue;
    // The children of a hidden node are still read.
    GatherSceneTriangles(child, t, triangles, cityIds, anyCity);
    if (child->IsNodeHidden()) continue;
    Object* obj = child->EvalWorldState(t).obj;
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID || obj->ClassID() == WILDHOLD_OBJ_CLASS_ID) continue;
    const bool city = IsCityObject(child);
    if (AppendWorldFaces(child, obj, t, city, triangles, cityIds) && city) anyCity = 1;
  }
}

float WildholdPaintProc::UnitsRule() const {
  // Without an object the scene alone decides: a city in the scene gives 1, else the system's
  // units per metre.
  const bool metre = object ? object->UnitIsMetre(0, sceneHasCity != 0) : sceneHasCity != 0;
  return metre ? 1.0f : systemUnitsPerMetre;
}

bool WildholdPaintProc::PaintRayHit(HWND hwnd, IPoint2 mousePoint, Point3& position, Point3& normal,
                                    float& units) {
  Interface* ip = GetCOREInterface();
  if (!ip || !object) return false;
  Ray ray;
  {
    ViewScope view(*ip, hwnd);
    if (!view.View().IsAlive()) return false;
    view.View().MapScreenToWorldRay(static_cast<float>(mousePoint.x), static_cast<float>(mousePoint.y), ray);
  }
  // The zero-length test below also catches a degenerate ray direction that normalizes to zero.
  const Point3 dir = ray.dir.Normalize();
  if (!Finite(ray.p) || !Finite(dir) || dir.LengthSquared() == 0.0f) return false;
  const PaintSettings& ps = object->paintSettings;

  // paintOn follows the combo's order: 0 is surfaces and ground, 1 surfaces only, 2 ground only.
  if (ps.paintOn != 2) {
    float t = 0.0f;
    wh::Vec3 n;
    int32_t triangle = -1;
    if (whbvh::BvhRayCast(sceneBvh, wh::Vec3(ray.p.x, ray.p.y, ray.p.z), wh::Vec3(dir.x, dir.y, dir.z), t, n,
                          triangle)) {
      // An index with no city id is treated as dry ground. A water hit ends the cast with no
      // fallback to the ground plane.
      const bool known = triangle >= 0 && static_cast<std::size_t>(triangle) < sceneCityIds.size();
      if (known && sceneCityIds[static_cast<std::size_t>(triangle)] == kCityWaterId) return false;
      position = ray.p + dir * t;
      normal = Point3(n.x, n.y, n.z);
      // A surface hit takes the live units rule, while the ground plane uses the value fixed at
      // entry.
      units = UnitsRule();
      return true;
    }
    if (ps.paintOn == 1) return false;
  }

  // Only a ray pointing down can meet the ground plane; a level or upward ray misses.
  if (dir.z > -1e-6f) return false;
  // For example, an origin at z 10, ground height 0 and dir.z -0.5 give t = 20.
  const float t = (ps.groundHeight - ray.p.z) / dir.z;
  // This rejects a plane behind the origin (t negative) and a NaN t.
  if (!(t > 0.0f)) return false;
  position = ray.p + dir * t;
  normal = Point3(0.0f, 0.0f, 1.0f);
  units = unitsPerMetre;
  return true;
}

// The hit in the object's space: the normal by the inverse-transpose, so it
// stays normal to the surface under a scaled node.
bool WildholdPaintProc::Hit(HWND hwnd, IPoint2 m, Point3& p, Point3& n, float& units) {
  Point3 position, normal;
  if (!PaintRayHit(hwnd, m, position, normal, units)) return false;
  float pos[3] = {position.x, position.y, position.z};
  float nor[3] = {normal.x, normal.y, normal.z};
  // Hit reads node without a check; proc answers 0 before any handler runs when node is null.
  WildholdObj::PlanToObjectSpace(Inverse(node->GetObjectTM(CurrentTime())), pos, nor);
  p = Point3(pos);
  n = Point3(nor);
  return true;
}

// ---- the stroke ----

float WildholdPaintProc::BrushRadius() {
  const PaintSettings& ps = object->paintSettings;
  // Clamped from below: brush spread 1, settings spread 0.5 and size 0.05 give 0.025, raised to
  // 0.05 before callers scale it by units.
  return std::max(0.05f, object->CurrentBrush().spread * ps.spread * ps.size);
}

int WildholdPaintProc::EraseFilter() {
  // -1 lets EraseAt remove every brush's items. An index is matched against the item snapshots'
  // brush names.
  return object->paintSettings.eraseOnlySelected ? object->CurrentBrushIndex() : -1;
}

void WildholdPaintProc::ShowCircle(const Point3& p, const Point3& n, float radius) {
  object->SetBrushCircle(&p, &n, radius);
}

void WildholdPaintProc::Erase(const Point3& p, float units) {
  const PaintSettings& ps = object->paintSettings;
  // eraseHash seeds the per-item chance, so each touch with strength below 1 draws afresh.
  object->EraseAt(p, units * ps.eraseRadius, EraseFilter(), ps.eraseStrength, eraseHash);
}

void WildholdPaintProc::Press(HWND hwnd, IPoint2 m, bool ctrl) {
  Point3 p, n;
  float units = 1.0f;
  // A press that misses starts no stroke, so the later drag and release ignore it.
  if (!Hit(hwnd, m, p, n, units)) return;
  active = 1;
  // Ctrl makes this one stroke an erase without changing eraseMode.
  strokeErases = (eraseMode || ctrl) ? 1 : 0;
  strokeUnitsPerMetre = units;
  // The restore record is put before any change, so it keeps the lists as they were before the
  // stroke.
  theHold.Begin();
  theHold.Put(new ItemsRestore(object, strokeErases ? kUndoErase : kUndoPaint));
  const PaintSettings& ps = object->paintSettings;
  if (strokeErases) {
    eraseHash = wh::Lowbias32(GetTickCount());
    Erase(p, units);
    ShowCircle(p, n, units * ps.eraseRadius);
  } else {
    wh::Brush b = object->CurrentBrush();
    b.spread *= ps.spread;
    // The stroke's brush, with spread already scaled, is stored once as a snapshot and referred to
    // by index.
    snapshotIndex = object->FindOrAddSnapshot(b);
    // The tick count is mixed with the item count, so two strokes begun in the same tick on
    // different item counts get different seeds.
    strokeSeed = wh::Lowbias32(GetTickCount() ^ (static_cast<uint32_t>(object->paintedItems.size()) * 0x9E3779B1u));
    strokePoints.clear();
    dabs.clear();
    strokeMesh = wh::PlantMesh();
    strokePoints.push_back(MakeStrokePoint(p, n));
    UpdatePaintPreview();
    ShowCircle(p, n, units * BrushRadius());
  }
  Redraw(REDRAW_INTERACTIVE);
}

void WildholdPaintProc::Drag(HWND hwnd, IPoint2 m) {
  if (!active) return;
  Point3 p, n;
  float units = 1.0f;
  if (!Hit(hwnd, m, p, n, units)) return;
  const PaintSettings& ps = object->paintSettings;
  // The units of the press are kept for the whole stroke, so the circle size and point spacing
  // stay fixed even when the ray moves between surface and ground.
  const float u = strokeUnitsPerMetre;
  if (strokeErases) {
    ShowCircle(p, n, u * ps.eraseRadius);
    // A fresh hash per drag event lets lingering over one spot remove more items when strength is
    // below 1.
    eraseHash = wh::Lowbias32(eraseHash + 1u);
    Erase(p, u);
  } else {
    ShowCircle(p, n, u * BrushRadius());
    const Point3 last(strokePoints.back().position);
    // A point is added only after the mouse moves far enough. For example, units 1 and size 1 need
    // 0.04.
    if ((p - last).Length() >= u * 0.04f * ps.size) {
      strokePoints.push_back(MakeStrokePoint(p, n));
      UpdatePaintPreview();
    }
  }
  Redraw(REDRAW_INTERACTIVE);
}

void WildholdPaintProc::Release(HWND hwnd, IPoint2 m) {
  if (!active) return;
  if (!strokeErases) {
    Point3 p, n;
    float units = 1.0f;
    // The release point is added only when the ray hits; the stroke is committed either way.
    if (Hit(hwnd, m, p, n, units)) strokePoints.push_back(MakeStrokePoint(p, n));
    object->SetStrokePreview(nullptr);
    CommitStroke();
    AssignPlantMaterials(node);
  }
  // Cleared once the commit stands: a commit cut short is cancelled as an abort.
  active = 0;
  theHold.Accept(strokeErases ? kUndoErase : kUndoPaint);
  ShowPlantCount();
  Redraw(REDRAW_NORMAL);
}

void WildholdPaintProc::FreeMove(HWND hwnd, IPoint2 m, bool ctrl) {
  Point3 p, n;
  float units = 1.0f;
  if (Hit(hwnd, m, p, n, units))
    ShowCircle(p, n, units * ((eraseMode || ctrl) ? object->paintSettings.eraseRadius : BrushRadius()));
  else
    object->SetBrushCircle(nullptr, nullptr, 0.0f);
  Redraw(REDRAW_INTERACTIVE);
}

void WildholdPaintProc::CancelStroke() {
  // Without a stroke in progress there is no open hold to cancel. Cancel rolls the lists back
  // through the restore record.
  if (!active) return;
  active = 0;
  if (object) object->SetStrokePreview(nullptr);
  theHold.Cancel();
}

void WildholdPaintProc::Abort() {
  CancelStroke();
  // object is non-null here, because proc returns before dispatch without one.
  object->SetBrushCircle(nullptr, nullptr, 0.0f);
  Redraw(REDRAW_NORMAL);
}

int WildholdPaintProc::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  if (!object || !node) return 0;
  try {
    switch (msg) {
      case MOUSE_POINT:
        // Point 0 is the press and point 1 the release of the two points MouseProc asks for.
        if (point == 0) Press(hwnd, m, (flags & MOUSE_CTRL) != 0);
        else if (point == 1) Release(hwnd, m);
        break;
      case MOUSE_MOVE: Drag(hwnd, m); break;
      case MOUSE_FREEMOVE: FreeMove(hwnd, m, (flags & MOUSE_CTRL) != 0); break;
      case MOUSE_ABORT: Abort(); return 0;
      default: break;
    }
  } catch (const std::exception& e) {
    // Out of memory part-way: the stroke goes as an abort would take it.
    if (object && dynamic_cast<const std::bad_alloc*>(&e)) ++object->paintMemoryFailures;
    // Abort itself may throw, so it is wrapped to keep every exception from reaching the host.
    try {
      Abort();
    } catch (const std::exception&) {
    }
    return 0;
  }
  return 1;
}
