// The paint and erase mode: a host command mode whose mouse procedure casts the
// mouse ray into the scene and turns press, drag and release into a paint or
// erase stroke of one plant object, with a live preview and one undo step per
// stroke.
#pragma once

#include "growth/bvh/triangle_bvh.h"
#include "growth/generator/plant_mesh.h"
#include "growth/generator/stroke_point.h"
#include "platform/host/core/time_value.h"
#include "platform/host/maths/point3.h"
#include "platform/host/modes/command_mode.h"

#include <cstdint>
#include <vector>

class INode;
class WildholdObj;

// OstluneCity material id (host id + 1) of water, which stops the paint ray.
inline constexpr int32_t kCityWaterId = 41;

inline constexpr const MCHAR* kPaintReadingPrompt = L"OstluneWildhold: reading the scene for the brush...";
inline constexpr const MCHAR* kPaintPrompt =
    L"OstluneWildhold PAINT: drag to paint, hold Ctrl to erase. Ctrl+Z undoes.";
inline constexpr const MCHAR* kErasePrompt = L"OstluneWildhold ERASE: drag over plants to remove them. Ctrl+Z undoes.";

class WildholdPaintProc : public MouseCallBack {
public:
  // Press (point 0), drag, release (point 1), free move and abort. Answers 0
  // without an object or node and after an abort, else 1.
  int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

  // The world point and normal under the mouse, and the scene units per metre
  // to paint with there: scene surfaces unless `paintOn` is 2 (water stops the
  // ray), else or past them the ground plane unless `paintOn` is 1.
  bool PaintRayHit(HWND hwnd, IPoint2 mousePoint, Point3& position, Point3& normal, float& unitsPerMetre);
  // Appends the world triangles of every visible mesh below node (not plant
  // objects) and one city id per triangle; sets anyCity when a city mesh was read.
  static void GatherSceneTriangles(INode* node, TimeValue t, std::vector<float>& triangles,
                                   std::vector<int32_t>& cityIds, uint8_t& anyCity);
  // Rebuilds (vine) or extends (dabs) the stroke's preview and hands it to the object.
  void UpdatePaintPreview();
  // Turns the finished paint stroke into painted items.
  void CommitStroke();
  // A stroke painted by a script along world points: the object's painted
  // triangle count after it, or -1 when node holds no plant object, there are
  // no points or the numbers cannot be painted (nothing changes then).
  static int ScriptPaintStroke(INode* node, int brushIndex, const std::vector<Point3>& worldPoints, float scale,
                               float density, float unitsPerMetre);

  // Ends a stroke in progress as an abort does: no item changes, no undo step.
  void CancelStroke();
  // The units rule of the mode: 1 when one scene unit is a metre for the object
  // (its units parameter at time 0, with the gathered scene), else the system's.
  float UnitsRule() const;

  WildholdObj* object = nullptr;  // set by the Paint rollout
  INode* node = nullptr;
  uint8_t eraseMode = 0;
  whbvh::TriangleBvh sceneBvh;       // every visible scene triangle, world space, built at entry
  std::vector<int32_t> sceneCityIds;  // per gathered triangle
  float unitsPerMetre = 1.0f;
  float systemUnitsPerMetre = 1.0f;
  uint8_t sceneHasCity = 0;
  uint8_t active = 0;
  uint8_t strokeErases = 0;
  int32_t snapshotIndex = -1;
  float strokeUnitsPerMetre = 1.0f;
  uint32_t strokeSeed = 1;
  uint32_t eraseHash = 1;
  std::vector<wh::StrokePoint> strokePoints;  // object space
  std::vector<wh::VineAnchor> dabs;           // already built into the preview
  wh::PlantMesh strokeMesh;
  // Threads of the scene BVH build at entry (0: every hardware thread).
  unsigned bvhThreads = 0;

private:
  bool Hit(HWND hwnd, IPoint2 m, Point3& p, Point3& n, float& units);
  void Press(HWND hwnd, IPoint2 m, bool ctrl);
  void Drag(HWND hwnd, IPoint2 m);
  void Release(HWND hwnd, IPoint2 m);
  void FreeMove(HWND hwnd, IPoint2 m, bool ctrl);
  void Abort();
  void ShowCircle(const Point3& p, const Point3& n, float radius);
  void Erase(const Point3& p, float units);
  int EraseFilter();
  float BrushRadius();
};

class WildholdPaintMode : public CommandMode {
public:
  int Class() override { return 17; }
  int SuperClass() override { return 0; }
  int ID() override { return 0x5E2C1B; }
  MouseCallBack* MouseProc(int* numPoints) override {
    if (numPoints) *numPoints = 2;
    return &paintProc;
  }
  ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
  BOOL ChangeFG(CommandMode* oldMode) override {
    return oldMode && oldMode->ChangeFGProc() != CHANGE_FG_SELECTED ? TRUE : FALSE;
  }
  // Reads the scene into the BVH, applies the units rule and shows the prompt.
  void EnterMode() override;
  // Cancels a stroke in progress, hides the circle and preview, pops the prompt.
  void ExitMode() override;

  // Leaves the mode and forgets the object and node when they are this object's:
  // the object is going away.
  void ForgetObject(WildholdObj* obj);

  WildholdPaintProc paintProc;
};

// The deliverable's one paint mode.
extern WildholdPaintMode ThePaintMode;
