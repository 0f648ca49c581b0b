// The plant object: plants grown over the target meshes named in its parameter
// block. It owns everything computed for it (measured surfaces, growth plan,
// grown and painted meshes) and hands the host either the full plant mesh or an
// empty one, depending on whether the host is rendering.
#pragma once

#include "growth/generator/brush.h"
#include "growth/plan/growth_plan.h"
#include "growth/measure/measure_records.h"
#include "growth/generator/plant_mesh.h"
#include "growth/measure/surface_sample.h"
#include "growth/bvh/triangle_bvh.h"
#include "common/hash.h"
#include "plants/display/mark_item.h"
#include "plants/display/point_item.h"
#include "plants/display/render_item_ref.h"
#include "plants/paint/paint_settings.h"
#include "plants/paint/painted_item.h"
#include "plants/scene_chunk/legacy_block.h"
#include "platform/host/scene/object.h"
#include "platform/host/scene/object_display.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class INode;

// Sun visibility of one shadow cell of the point cloud.
struct ShadowCell {
  float centroid[3] = {0.0f, 0.0f, 0.0f};
  uint8_t lit = 0;
};

// Shadow cells are found by the FNV-1a hash of their key's 8 bytes.
struct ShadowCellKeyHash {
  std::size_t operator()(uint64_t key) const { return static_cast<std::size_t>(wh::Fnv1a64Value(key)); }
};
using ShadowCellMap = std::unordered_map<uint64_t, ShadowCell, ShadowCellKeyHash>;

class WildholdObj : public SimpleObject2, public MaxSDK::Graphics::IObjectDisplay2 {
public:
  WildholdObj();
  ~WildholdObj() override;

  // Host operations.
  void* GetInterface(Interface_ID id) override;
  void* GetInterface(ULONG id) override { return SimpleObject2::GetInterface(id); }
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  int RenderBegin(TimeValue t, ULONG flags = 0) override;
  int RenderEnd(TimeValue t) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& context) override;
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& context,
                          MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                          MaxSDK::Graphics::IRenderItemContainer& target) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override { GetClassName(s); }
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
  void BuildMesh(TimeValue t) override;
  void InvalidateUI() override { ivalid.SetEmpty(); }
  // The painting chunk of the scene file; the host saves the parameter block.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The display mode at t (3 when out of range or without a block), and whether
  // the host needs the full plant mesh at t.
  int PlantDisplayAt(TimeValue t);
  bool NeedsFullMesh(TimeValue t);
  // Shows the status in the main rollout when it is open.
  void ShowStatus();
  // The status as shown: why the plants are not shown or not all built, when
  // that is so, then statusText.
  std::wstring StatusShown() const;
  // Writes the row of the chosen story preset at t into its twelve parameters.
  void ApplyPreset(TimeValue t);
  // Makes the brush list cover every built-in brush.
  void SyncBrushes();
  // The current brush: brushIndex clamped to the brush list, synced first.
  int CurrentBrushIndex();
  wh::Brush& CurrentBrush() { return brushes[static_cast<std::size_t>(CurrentBrushIndex())]; }

  // Painted items. Every change goes through these, bracketed by a host hold
  // holding one ItemsRestore.
  // The snapshot with the brush's name and 144 setting bytes, appended when new.
  int FindOrAddSnapshot(const wh::Brush& brush);
  // Appends the item's triangles; nothing for an item that cannot be built safely.
  void RegenerateItem(const PaintedItem& item, wh::PlantMesh& out) const;
  // Counts a change of the painted mesh and tells the host to build its mesh again.
  void TouchPainted();
  // Builds every item, up to the budget (paintedOverBudget counts the rest).
  void RebuildPainted();
  // Builds the items from `first` on, after items were appended.
  void RebuildPaintedFrom(std::size_t first);
  // The painted triangles built at most: the budget parameter, in triangles.
  std::size_t PaintedBudget();
  // Rebuilds when the painted mesh no longer fits the budget, or items wait for room.
  void FitPaintedToBudget();
  // Removes plants and stroke points in the sphere (object space, scene units);
  // answers the plants removed plus the strokes cut, changing nothing when 0.
  int EraseAt(const Point3& centre, float radius, int brushFilter, float strength, uint32_t hashSeed);
  // The stroke being painted (null: none) and the brush circle (null centre or
  // normal: hidden), shown through their viewport items.
  void SetStrokePreview(const wh::PlantMesh* stroke);
  void SetBrushCircle(const Point3* centre, const Point3* normal, float radius);

  // Time and years.
  float YearsAt(TimeValue t);
  bool GrowthAnimates();
  void GrowToYear(TimeValue t);
  // The Time rollout's buttons.
  void FreezeAtFrame(TimeValue t);
  void RebuildGrowthPlan(TimeValue t);
  // Re-plans (with an optional preset and frozen year) and grows at the current
  // time; answers the plant triangle count, or -1 when node holds no plant object.
  static int AutoGrow(INode* node, int preset, float year);

  // Measuring and planning.
  void MeasureSurfaces(TimeValue t);
  void MeasureSurfacesNow(TimeValue t);  // the pass itself, without its failure status
  bool TargetsChanged(TimeValue t);
  void PlanGrowthIfDirty(TimeValue t, INode* node);
  // Scene units per metre of a measuring pass: 1 for "1 unit = 1 m", or for
  // "Auto" with a city target; otherwise from the system unit scale.
  float UnitsPerMetreFor(TimeValue t, bool cityMeasured);
  // Whether one scene unit is one metre: the units parameter at t is "1 unit = 1 m",
  // or "Auto" with a city among the meshes looked at.
  bool UnitIsMetre(TimeValue t, bool city);
  // 1 / the system unit scale in metres; 1 when the scale is unusable.
  static float SystemUnitsPerMetre();
  // Maps a planned point from world to object space; normals take the
  // inverse-transpose, so they stay normal under non-uniform scale.
  static void PlanToObjectSpace(const Matrix3& inverse, float position[3], float normal[3]);
  // The plant object node holds: the base object of its object reference, when
  // that has the plant object's class; else null.
  static WildholdObj* OfNode(INode* node);
  static INode* FindNodeOfObject(Object* object);
  static INode* FindNodeInScene(INode* root, Object* object);
  // The selected node holding this object, else the first in the scene.
  INode* FindOwnNode();
  static std::wstring InfoString(INode* node);

  // Viewport display.
  // logoSize at t, 1 outside 0.01 .. 100,000 or without a block.
  float LogoSizeAt(TimeValue t);
  // Refills samplesItem from the measured samples, coloured by `show`.
  void ColourSamples();
  // Fills item with the lit point cloud of meshCount plant meshes at t; useEye
  // weights the points by closeness to the active viewport's eye. Rebuilds
  // nothing when its inputs are those of the item's last fill.
  void FillCloud(PointItem* item, const wh::PlantMesh* const* meshes, int meshCount, TimeValue t, bool useEye);
  // The box of the painted and grown triangles, object space, cached per meshCounter.
  const Box3& PlantBounds();

  std::size_t PaintedTriangleCount() const { return paintedMesh.TriangleCount(); }
  std::size_t GrownTriangleCount() const { return grownMesh.TriangleCount(); }

  // Dirty flags and mesh state.
  uint8_t measureDirty = 1;
  uint8_t displayDirty = 1;
  uint8_t planDirty = 1;
  uint8_t presetPending = 0;
  float grownYear = -1.0f;
  uint8_t meshFull = 0;
  uint8_t inRenderBegin = 0;
  int renderMeshUsers = 0;
  uint8_t measuring = 0;

  // Painting.
  std::vector<PaintedItem> paintedItems;
  std::vector<wh::Brush> snapshots;
  std::vector<wh::Brush> brushes;
  wh::PlantMesh paintedMesh;
  std::vector<int32_t> paintedStarts;
  wh::PlantMesh previewMesh;
  uint64_t previewCounter = 0;
  uint64_t meshCounter = 1;
  PaintSettings paintSettings;
  LegacyBlock legacyBlock;  // written back as loaded; not cloned
  // Painted items past the budget parameter: kept and saved, not built.
  std::size_t paintedOverBudget = 0;
  // What the last Load found wrong in the scene chunk; empty when it loaded whole.
  std::string chunkNote;
  // The last Load took a plant object chunk from the stream, whole or in part.
  bool chunkTaken = false;
  // Strokes taken back, and scene reads of the paint mode cut short, for want of
  // memory: the mode says nothing of them, a front end may.
  uint32_t paintMemoryFailures = 0;
  RenderItemRef<PointItem> strokePreviewItem;  // the stroke being painted, as triangles
  RenderItemRef<PointItem> brushCircleItem;    // the brush outline, as lines

  // Measuring.
  wh::TargetTriangles targetTriangles;
  whbvh::TriangleBvh targetBvh;
  uint8_t targetBvhBuilt = 0;
  // The buffers of the BVH builds over the targets (measuring, planning, the point
  // cloud's shadows), kept for the next one; they go with the object.
  whbvh::BvhBuildWorkspace bvhWorkspace;
  uint64_t targetGeneration = 0;  // raised whenever measuring replaces targetTriangles
  std::vector<wh::Sample> samples;
  std::vector<wh::Fields> fields;
  std::vector<uint8_t> sampleClasses;
  Box3 samplesBox;
  float measuredUnitsPerMetre = 1.0f;
  float measuredDensity = 1.0f;
  uint64_t waterDropped = 0;
  // Why the last measuring pass failed, beside its status text: whether memory ran
  // out, and the failing step in words.
  wh::MeasureFailure measureFailure;
  uint64_t targetHash = 0;  // 0: none stored

  // Growth.
  wh::GrowthPlan plan;
  wh::PlantMesh grownMesh;
  std::wstring planText;
  std::wstring statusText = L"Add a OstluneCity (or any mesh) to the list.";
  // Why the last BuildMesh handed the host an empty mesh instead of the plants,
  // naming the stage (a static text); null when it built them.
  const wchar_t* meshFailure = nullptr;

  // Display.
  Matrix3 nodeTm;
  uint8_t nodeTmValid = 0;
  RenderItemRef<MarkItem> logoItem;
  RenderItemRef<PointItem> samplesItem;
  RenderItemRef<PointItem> plantCloudItem;
  RenderItemRef<PointItem> previewCloudItem;
  int64_t cloudVertexCount = 0;
  double cloudBuildMs = 0.0;
  uint64_t plantCloudKey = 0;
  uint64_t previewCloudKey = 0;
  ShadowCellMap shadowCells;
  float shadowCellSun[3] = {0.0f, 0.0f, 0.0f};
  int32_t shadowCellTargets = 0;
  uint64_t shadowCellGeneration = 0;  // targetGeneration the cells were cast against
  float cloudEye[3] = {0.0f, 0.0f, 0.0f};
  uint8_t cloudEyeValid = 0;
  unsigned cloudThreads = 0;  // worker threads of the display fills; 0: every hardware thread
  Box3 plantBounds;
  uint64_t plantBoundsCounter = 0;

private:
  // Empties the mesh validity and tells dependents the mesh changed.
  void InvalidateMeshAndNotify();
  // Frees the full mesh when nothing needs it any more at t.
  void DropFullMeshIfUnneeded(TimeValue t);
};

// The host's current time (0 without a host interface).
TimeValue CurrentTime();
// Every live plant object, in construction order.
const std::vector<WildholdObj*>& LiveObjects();
// Set between the host's pre-render and post-render notifications.
bool RenderInProgress();
// The object whose rollouts are open (null when none).
WildholdObj* EditedObject();
