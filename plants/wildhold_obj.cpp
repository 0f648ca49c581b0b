/*
 * Implements the plant object as host geometry whose mesh is either full or empty, depending on
 * whether a full one is needed. Every live object sits in a list, and render start and end
 * notifications invalidate each object whose mesh kind no longer fits. BuildMesh plans, grows,
 * then copies the finite painted and grown triangles into the host mesh only when NeedsFullMesh
 * holds; a failure gives an empty mesh and a status line. Render mesh and conversion requests
 * count as users, so they get the full mesh, which is then dropped when nothing else needs it.
 * Bounds combine the logo outline, the plant triangles, the preview mesh and, in world space, the
 * measured samples.
 */
#include "plants/wildhold_obj.h"

#include "plants/display/logo.h"
#include "plants/display/plant_cloud.h"
#include "plants/paint/paint_rollouts.h"
#include "plants/paint/paint_mode.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_dialogs.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/params/param_block.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace {

// Holds each object from its constructor to its destructor; the render notifications walk this
// list.
std::vector<WildholdObj*> gLiveObjects;
bool gRenderInProgress = false;
// The notifications are registered by the first object constructed.
bool gNotificationsRegistered = false;

// Objects hand the host full meshes only while it renders: flip every object
// whose mesh kind no longer fits, before the first frame and after the last.
void OnRenderNotify(void*, NotifyInfo* info) {
  if (!info) return;
  if (info->intcode == NOTIFY_PRE_RENDER) gRenderInProgress = true;
  else if (info->intcode == NOTIFY_POST_RENDER) gRenderInProgress = false;
  else return;
  const TimeValue t = CurrentTime();
  try {
    // The loop walks a copy, so changes to the list during a dependent's update do not disturb it.
    const std::vector<WildholdObj*> objects = gLiveObjects;
    for (WildholdObj* obj : objects) {
      // Only objects whose current mesh kind differs from what they now need are invalidated.
      if (obj->NeedsFullMesh(t) == (obj->meshFull != 0)) continue;
      obj->ivalid.SetEmpty();
      obj->NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
    }
  } catch (const std::exception&) {
    // Out of memory for the object list or a dependent's update: the objects
    // whose mesh kind is stale flip at their next evaluation at the latest.
  }
}

// The host never gets a vertex that is not a finite point: such a triangle is
// left out of the mesh.
bool FiniteTriangle(const wh::PlantMesh& src, std::size_t k) {
  // Each triangle takes nine floats: x, y, z for each of its three corners.
  const float* p = &src.positions[9 * k];
  return std::all_of(p, p + 9, [](float v) { return std::isfinite(v); });
}

std::size_t FiniteTriangleCount(const wh::PlantMesh& src) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < src.TriangleCount(); ++k) n += FiniteTriangle(src, k) ? 1 : 0;
  return n;
}

// face is both the next free face slot and the running count, with vertices at 3*face. The mesh
// must already hold room for the finite triangles of every source added. Non-finite triangles take
// no slot, which matches FiniteTriangleCount.
void AddTriangles(const wh::PlantMesh& src, Mesh& mesh, int& face) {
  const std::size_t n = src.TriangleCount();
  for (std::size_t k = 0; k < n; ++k) {
    if (!FiniteTriangle(src, k)) continue;
    const float* p = &src.positions[9 * k];
    const int v = 3 * face;
    mesh.setVert(v, p[0], p[1], p[2]);
    mesh.setVert(v + 1, p[3], p[4], p[5]);
    mesh.setVert(v + 2, p[6], p[7], p[8]);
    Face& f = mesh.faces[static_cast<std::size_t>(face)];
    f.setVerts(static_cast<DWORD>(v), static_cast<DWORD>(v + 1), static_cast<DWORD>(v + 2));
    f.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_VIS);
    f.setSmGroup(0);
    // parts holds one entry per triangle, used as its material id.
    f.setMatID(static_cast<MtlID>(src.parts[k]));
    ++face;
  }
}

void AddCorners(const wh::PlantMesh& src, Box3& box) {
  // Only whole xyz triples are added; a trailing partial triple is ignored.
  for (std::size_t i = 0; i + 2 < src.positions.size(); i += 3)
    box += Point3(src.positions[i], src.positions[i + 1], src.positions[i + 2]);
}

class WildholdCreateCallBack : public CreateMouseCallBack {
public:
  int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
    // A missing or dead viewport aborts creation.
    if (!vpt || !vpt->IsAlive()) return CREATE_ABORT;
    if (msg == MOUSE_ABORT) return CREATE_ABORT;
    if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
    // The first click and the moves before it place the object at the snapped point; the next
    // point ends creation.
    if (point != 0) return CREATE_STOP;
    IPoint2 snapped;
    mat.SetTrans(vpt->SnapPoint(m, snapped));
    return CREATE_CONTINUE;
  }
};

WildholdCreateCallBack WildholdCreateCB;

}  // namespace

// Returns 0 when there is no core interface.
TimeValue CurrentTime() { return GetCOREInterface() ? GetCOREInterface()->GetTime() : 0; }
const std::vector<WildholdObj*>& LiveObjects() { return gLiveObjects; }
bool RenderInProgress() { return gRenderInProgress; }

WildholdObj::WildholdObj() {
  // The parameter blocks are made first; the object joins the live list last.
  WildholdObjClassDesc.MakeAutoParamBlocks(this);
  if (!gNotificationsRegistered) {
    RegisterNotification(OnRenderNotify, nullptr, NOTIFY_PRE_RENDER);
    RegisterNotification(OnRenderNotify, nullptr, NOTIFY_POST_RENDER);
    gNotificationsRegistered = true;
  }
  gLiveObjects.push_back(this);
}

WildholdObj::~WildholdObj() {
  ThePaintMode.ForgetObject(this);
  ForgetEditedObject(this);
  // Its pages may outlive it (another object's BeginEditParams keeps them):
  // their messages must not reach it.
  ForgetPaintObject(this);
  std::erase(gLiveObjects, this);
  // When the last object goes, the cloud eye timer is stopped.
  if (gLiveObjects.empty()) StopCloudEyeTimer();
}

void* WildholdObj::GetInterface(Interface_ID id) {
  // Hands out the display interface this class implements; any other id goes to the base class.
  if (id == IOBJECT_DISPLAY2_INTERFACE_ID) return static_cast<MaxSDK::Graphics::IObjectDisplay2*>(this);
  return SimpleObject2::GetInterface(id);
}

Class_ID WildholdObj::ClassID() { return WILDHOLD_OBJ_CLASS_ID; }

void WildholdObj::GetClassName(MSTR& s, bool) const { s = L"OstluneWildhold"; }

const MCHAR* WildholdObj::GetObjectName(bool) const { return L"OstluneWildhold"; }

CreateMouseCallBack* WildholdObj::GetCreateMouseCallBack() { return &WildholdCreateCB; }

RefTargetHandle WildholdObj::Clone(RemapDir& remap) {
  WildholdObj* copy = nullptr;
  try {
    copy = new WildholdObj();
    copy->ReplaceReference(0, remap.CloneRef(pblock2));
    // Painted plants go along; measured data and the plan are made again.
    copy->paintedItems = paintedItems;
    copy->snapshots = snapshots;
    copy->brushes = brushes;
    copy->paintedMesh = paintedMesh;
    copy->paintedStarts = paintedStarts;
    copy->paintedOverBudget = paintedOverBudget;
    copy->paintSettings = paintSettings;
    BaseClone(this, copy, remap);
  } catch (const std::exception&) {
    // On any exception the partly made copy is deleted and null is returned.
    if (copy) copy->DeleteThis();
    return nullptr;
  }
  return copy;
}

int WildholdObj::PlantDisplayAt(TimeValue t) {
  // With no block, or a value outside 0..3, the mode is 3. Mode 0 asks for the full mesh in the
  // viewports.
  if (!pblock2) return 3;
  const int mode = pblock2->GetInt(pb_plantDisplay, t);
  return (mode < 0 || mode > 3) ? 3 : mode;
}

bool WildholdObj::NeedsFullMesh(TimeValue t) {
  // The full mesh is needed while a render runs, between RenderBegin and RenderEnd, while a render
  // mesh or conversion request is active, or in display mode 0.
  return gRenderInProgress || inRenderBegin || renderMeshUsers > 0 || PlantDisplayAt(t) == 0;
}

void WildholdObj::InvalidateMeshAndNotify() {
  ivalid.SetEmpty();
  NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
}

void WildholdObj::DropFullMeshIfUnneeded(TimeValue t) {
  if (NeedsFullMesh(t)) return;
  // The mesh is freed only when nothing needs it full; the validity is emptied so the next
  // evaluation rebuilds it.
  mesh.FreeAll();
  meshFull = 0;
  ivalid.SetEmpty();
}

namespace {

// Why BuildMesh handed the host an empty mesh, by stage; static texts, so that
// saying it needs no memory.
enum MeshStage { kPlanning, kGrowing, kBuilding };

const wchar_t* MeshFailureText(MeshStage stage, bool outOfMemory) {
  static const wchar_t* const kTexts[2][3] = {
      {L"Failed while measuring and planning: the plants are not shown.",
       L"Failed while growing the plants: the plants are not shown.",
       L"Failed while building the plant mesh: the plants are not shown."},
      {L"Out of memory while measuring and planning: the plants are not shown.",
       L"Out of memory while growing the plants: the plants are not shown.",
       L"Out of memory while building the plant mesh: the plants are not shown."}};
  // Indexed by out-of-memory row, then stage. For example, bad_alloc while growing gives row 1,
  // column 1.
  return kTexts[outOfMemory ? 1 : 0][stage];
}

}  // namespace

void WildholdObj::BuildMesh(TimeValue t) {
  // The stage advances before each step, so the catch names the step that threw.
  MeshStage stage = kPlanning;
  const wchar_t* failure = nullptr;
  try {
    PlanGrowthIfDirty(t, nullptr);
    stage = kGrowing;
    GrowToYear(t);
    stage = kBuilding;
    // A growth that animates is valid only at t; otherwise the mesh is valid for all time.
    if (GrowthAnimates()) ivalid.SetInstant(t);
    else ivalid = FOREVER;
    std::size_t n = 0;
    if (NeedsFullMesh(t)) {
      meshFull = 1;
      n = FiniteTriangleCount(paintedMesh) + FiniteTriangleCount(grownMesh);
    } else {
      meshFull = 0;
    }
    // Sized for n finite triangles with three unshared vertices each; when no full mesh is needed,
    // n is 0 and the mesh is emptied.
    mesh.setNumVerts(static_cast<int>(3 * n));
    mesh.setNumFaces(static_cast<int>(n));
    if (meshFull) {
      int face = 0;
      AddTriangles(paintedMesh, mesh, face);
      AddTriangles(grownMesh, mesh, face);
    }
  } catch (const std::bad_alloc&) {
    failure = MeshFailureText(stage, true);
  } catch (const std::exception&) {
    failure = MeshFailureText(stage, false);
  }
  if (failure) {
    // The host gets an empty mesh and asks again later.
    mesh.FreeAll();
    meshFull = 0;
    // Valid only at t, so the next evaluation tries again.
    ivalid.SetInstant(t);
  }
  // The status is updated only when the failure text changes. Comparing pointers works because the
  // texts are static and null means no failure.
  if (failure != meshFailure) {
    meshFailure = failure;
    try {
      ShowStatus();
    } catch (const std::exception&) {
      // Shown at the next status update.
    }
  }
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}

int WildholdObj::RenderBegin(TimeValue, ULONG flags) {
  // Returns before inRenderBegin is set, so such a call never forces the full mesh.
  if (flags & 1u) return 0;  // material editor preview
  inRenderBegin = 1;
  // An object still holding an empty mesh is invalidated so the render evaluates a full one.
  if (!meshFull) InvalidateMeshAndNotify();
  return 0;
}

int WildholdObj::RenderEnd(TimeValue t) {
  if (inRenderBegin) inRenderBegin = 0;
  // Once the render ends, an object that no longer needs its full mesh, or now needs one, is
  // invalidated to switch.
  if (NeedsFullMesh(t) != (meshFull != 0)) InvalidateMeshAndNotify();
  return 0;
}

Mesh* WildholdObj::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  // Counting as a user makes NeedsFullMesh true inside UpdateMesh, so the mesh built is full.
  ++renderMeshUsers;
  if (!meshFull || !ivalid.InInterval(t)) {
    ivalid.SetEmpty();
    UpdateMesh(t);
  }
  --renderMeshUsers;
  needDelete = FALSE;
  // During a render the object's own mesh is handed out and stays full. Otherwise the caller gets
  // a copy to delete, and the full mesh is dropped when nothing else needs it. If the copy cannot
  // be made, the mesh itself goes out.
  if (gRenderInProgress || inRenderBegin) return &mesh;
  Mesh* copy = nullptr;
  try {
    copy = new Mesh(mesh);
  } catch (const std::exception&) {
    return &mesh;
  }
  needDelete = TRUE;
  DropFullMeshIfUnneeded(t);
  return copy;
}

Object* WildholdObj::ConvertToType(TimeValue t, Class_ID obtype) {
  ++renderMeshUsers;
  // An empty mesh is invalidated so the base conversion builds a full one while the user count is
  // raised.
  if (!meshFull) ivalid.SetEmpty();
  Object* result = nullptr;
  try {
    result = SimpleObject2::ConvertToType(t, obtype);
  } catch (const std::exception&) {
    result = nullptr;
  }
  --renderMeshUsers;
  // The mesh is dropped only when a distinct object came back; returning this object means its
  // mesh is still in use.
  if (result && result != this) DropFullMeshIfUnneeded(t);
  return result;
}

bool WildholdObj::PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& context) {
  const TimeValue t = context.GetDisplayTime();
  // A mesh of the wrong kind is invalidated so UpdateMesh rebuilds it to fit.
  if (NeedsFullMesh(t) != (meshFull != 0)) ivalid.SetEmpty();
  UpdateMesh(t);
  MaxSDK::Graphics::GenerateMeshRenderItemsContext items;
  items.GenerateDefaultContext(context);
  mesh.PrepareDisplay(items);
  return true;
}

const Box3& WildholdObj::PlantBounds() {
  // Recomputed only when meshCounter has moved since the bounds were last computed.
  if (plantBoundsCounter != meshCounter) {
    plantBounds.Init();
    AddCorners(paintedMesh, plantBounds);
    AddCorners(grownMesh, plantBounds);
    plantBoundsCounter = meshCounter;
  }
  return plantBounds;
}

void WildholdObj::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  box.Init();
  try {
    for (const Point3& p : BuildLogoOutline(LogoSizeAt(t))) box += p;
  } catch (const std::exception&) {
    // Without room for the outline the logo adds nothing; the plants still count.
  }
  // Empty plant bounds are not added, so they cannot widen the box.
  if (!PlantBounds().IsEmpty()) box += plantBounds;
  AddCorners(previewMesh, box);
}

void WildholdObj::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) {
  box.Init();
  if (inode) {
    Box3 local;
    GetLocalBoundBox(t, inode, vp, local);
    if (!local.IsEmpty()) {
      const Matrix3 tm = inode->GetObjectTM(t);
      // All eight corners are transformed, so a rotated box still encloses the local bounds.
      for (int i = 0; i < 8; ++i) box += local[i] * tm;
    }
  }
  // The samples box is already in world space, so it is added without the node transform.
  if (!samplesBox.IsEmpty()) box += samplesBox;
}
