/*
 * Implements the object hierarchy's mesh access. GeomObject gets a render mesh by converting
 * itself to a TriObject. TriObject keeps one validity interval per channel. SimpleObject2 rebuilds
 * its cached mesh through UpdateMesh before it evaluates, converts, renders or measures bounds,
 * and emptying ivalid forces the next rebuild.
 */
#include "platform/host/scene/object.h"

#include "platform/host/core/host_counters.h"
#include "platform/host/scene/inode.h"
#include "platform/host/params/param_block.h"

Mesh* GeomObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  needDelete = FALSE;
  if (!CanConvertToType(triObjectClassID)) return nullptr;
  Object* o = ConvertToType(t, triObjectClassID);
  if (!o) return nullptr;
  // The conversion returned this object, so its own mesh is handed out and the caller deletes
  // nothing.
  if (o == this) return &static_cast<TriObject*>(o)->mesh;
  // Hand the converted mesh over and drop its object.
  auto* tri = static_cast<TriObject*>(o);
  // The converted object is the caller's to delete, so its mesh is copied out before the object
  // goes.
  Mesh* m = new Mesh(tri->mesh);
  tri->DeleteThis();
  needDelete = TRUE;
  return m;
}

// Every construction and destruction is counted in the host counters.
TriObject::TriObject() { ++simhost::Counters().triObjectsCreated; }
TriObject::~TriObject() { ++simhost::Counters().triObjectsDeleted; }

void TriObject::GetClassName(MSTR& s, bool) const { s = L"Editable Mesh"; }

void TriObject::UpdateValidity(int nchan, Interval v) {
  // The stored interval becomes its intersection with v. An out-of-range channel is ignored.
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) channels_[nchan] &= v;
}

Interval TriObject::ChannelValidity(TimeValue, int nchan) {
  // An out-of-range channel reports NEVER.
  return (nchan >= 0 && nchan < NUM_OBJ_CHANS) ? channels_[nchan] : NEVER;
}

void TriObject::SetChannelValidity(int nchan, Interval v) {
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) channels_[nchan] = v;
}

Interval TriObject::ObjectValidity(TimeValue) {
  Interval valid = FOREVER;
  // The intersection of every channel: if only the geometry channel is narrowed to [0,10], the
  // object is valid over [0,10].
  for (const Interval& c : channels_) valid &= c;
  return valid;
}

TriObject* CreateNewTriObject() { return new TriObject(); }

SimpleObject2::~SimpleObject2() { DeleteAllRefs(); }

void SimpleObject2::UpdateMesh(TimeValue t) {
  // UpdateMesh does not change ivalid itself, so the build repeats at each call until ivalid
  // covers t.
  if (ivalid.InInterval(t)) return;
  ++simhost::Counters().buildMeshCalls;
  BuildMesh(t);
}

RefTargetHandle SimpleObject2::GetReference(int i) { return i == 0 ? pblock2 : nullptr; }

void SimpleObject2::SetReference(int i, RefTargetHandle r) {
  if (i != 0) return;
  pblock2 = static_cast<IParamBlock2*>(r);
  // The block is claimed only when nothing owns it yet.
  if (pblock2 && !pblock2->GetOwner()) pblock2->SetOwner(this);
}

Animatable* SimpleObject2::SubAnim(int i) { return i == 0 ? pblock2 : nullptr; }

IParamBlock2* SimpleObject2::GetParamBlockByID(short id) {
  return (pblock2 && pblock2->ID() == id) ? pblock2 : nullptr;
}

RefResult SimpleObject2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                          BOOL) {
  // Only change messages from this object's own block empty the validity, which forces the next
  // UpdateMesh to rebuild.
  if (message == REFMSG_CHANGE && hTarget == pblock2) {
    ivalid.SetEmpty();
    InvalidateUI();
  }
  return REF_SUCCEED;
}

ObjectState SimpleObject2::Eval(TimeValue t) {
  UpdateMesh(t);
  return ObjectState(this);
}

Interval SimpleObject2::ObjectValidity(TimeValue t) {
  UpdateMesh(t);
  return ivalid;
}

int SimpleObject2::CanConvertToType(Class_ID id) {
  return (id == triObjectClassID || id == ClassID()) ? 1 : 0;
}

Object* SimpleObject2::ConvertToType(TimeValue t, Class_ID id) {
  if (id == ClassID()) return this;
  if (id != triObjectClassID) return nullptr;
  UpdateMesh(t);
  TriObject* tri = CreateNewTriObject();
  // The new TriObject holds a copy of the freshly built mesh and belongs to the caller.
  tri->mesh = mesh;
  return tri;
}

Mesh* SimpleObject2::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  UpdateMesh(t);
  needDelete = FALSE;
  return &mesh;
}

void SimpleObject2::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  UpdateMesh(t);
  box = mesh.getBoundingBox();
}

void SimpleObject2::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  UpdateMesh(t);
  // With no node the identity matrix is used, so the box matches the local one.
  Matrix3 tm = inode ? inode->GetObjectTM(t) : Matrix3();
  box = mesh.getBoundingBox(&tm);
}

void SimpleObject2::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  UpdateMesh(t);
  box = mesh.getBoundingBox(tm);
}
