// Scene objects: the base object, geometric objects, the triangle-mesh object
// and the procedural SimpleObject2 that rebuilds its mesh when its validity
// does not cover the asked time.
#pragma once

#include "platform/host/scene/mesh.h"
#include "platform/host/scene/reference.h"

class INode;
class Object;
class ViewExp;
class CreateMouseCallBack;
class IParamBlock2;

struct IPoint2 {
  int x = 0, y = 0;
};

struct Point2 {
  float x = 0.0f, y = 0.0f;
};

struct ObjectState {
  Object* obj = nullptr;
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
};

// Channels of an object's data, each with its own validity.
inline constexpr int TOPO_CHAN_NUM = 0;
inline constexpr int GEOM_CHAN_NUM = 1;
inline constexpr int TEXMAP_CHAN_NUM = 2;
inline constexpr int MTL_CHAN_NUM = 3;
inline constexpr int SELECT_CHAN_NUM = 4;
inline constexpr int SUBSEL_TYPE_CHAN_NUM = 5;
inline constexpr int DISP_ATTRIB_CHAN_NUM = 6;
inline constexpr int VERT_COLOR_CHAN_NUM = 7;
inline constexpr int GFX_DATA_CHAN_NUM = 8;
inline constexpr int DISP_APPROX_CHAN_NUM = 9;
inline constexpr int EXTENSION_CHAN_NUM = 10;
inline constexpr int NUM_OBJ_CHANS = 11;

class BaseObject : public ReferenceTarget {
public:
  virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
  virtual const MCHAR* GetObjectName(bool localized = true) const { (void)localized; return L""; }
  virtual int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) { return 0; }
  virtual int Display(TimeValue, INode*, ViewExp*, int) { return 0; }
  virtual void GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
  virtual void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
};

class Object : public BaseObject {
public:
  virtual ObjectState Eval(TimeValue t) = 0;
  virtual BOOL IsSubClassOf(Class_ID id) { return id == ClassID() ? TRUE : FALSE; }
  virtual Object* FindBaseObject() { return this; }
  virtual void GetDeformBBox(TimeValue, Box3& box, Matrix3* = nullptr, BOOL = FALSE) { box.Init(); }
  virtual int IsRenderable() { return 0; }
  // Narrows the validity of channel nchan (a *_CHAN_NUM) to its intersection with v.
  virtual void UpdateValidity(int, Interval) {}
  virtual Interval ObjectValidity(TimeValue) { return FOREVER; }
  virtual int CanConvertToType(Class_ID id) { return id == ClassID() ? 1 : 0; }
  // Returns this object or a new one that the caller deletes.
  virtual Object* ConvertToType(TimeValue, Class_ID id) { return id == ClassID() ? this : nullptr; }
  virtual void InitNodeName(MSTR& s) { GetClassName(s); }
};

class GeomObject : public Object {
public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  int IsRenderable() override { return 1; }
  // The mesh to render at t; needDelete tells the caller to delete it.
  virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, class View& view, BOOL& needDelete);
};

class TriObject : public GeomObject {
public:
  Mesh mesh;

  TriObject();
  ~TriObject() override;
  Mesh& GetMesh() { return mesh; }
  // Every channel is valid forever until narrowed; the object is valid where all are.
  void UpdateValidity(int nchan, Interval v) override;
  Interval ChannelValidity(TimeValue t, int nchan);
  void SetChannelValidity(int nchan, Interval v);
  Interval ObjectValidity(TimeValue t) override;
  Class_ID ClassID() override { return triObjectClassID; }
  void GetClassName(MSTR& s, bool localized = true) const override;
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  void GetDeformBBox(TimeValue, Box3& box, Matrix3* tm = nullptr, BOOL = FALSE) override {
    box = mesh.getBoundingBox(tm);
  }
  Mesh* GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) override {
    needDelete = FALSE;
    return &mesh;
  }

private:
  Interval channels_[NUM_OBJ_CHANS] = {FOREVER, FOREVER, FOREVER, FOREVER, FOREVER, FOREVER,
                                       FOREVER, FOREVER, FOREVER, FOREVER, FOREVER};
};

TriObject* CreateNewTriObject();

class SimpleObject2 : public GeomObject {
public:
  Mesh mesh;
  Interval ivalid;  // empty: the mesh must be built
  IParamBlock2* pblock2 = nullptr;

  ~SimpleObject2() override;

  virtual void BuildMesh(TimeValue t) = 0;
  // Rebuilds the mesh when its validity lacks t.
  void UpdateMesh(TimeValue t);
  virtual void InvalidateUI() {}

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle r) override;
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock2 : nullptr; }
  IParamBlock2* GetParamBlockByID(short id) override;
  // A change of the parameter block empties the mesh validity.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

  ObjectState Eval(TimeValue t) override;
  Interval ObjectValidity(TimeValue t) override;
  int CanConvertToType(Class_ID id) override;
  Object* ConvertToType(TimeValue t, Class_ID id) override;
  Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
};

// Render view handed to GetRenderMesh.
class View {
public:
  virtual ~View() = default;
  float projScale = 1.0f;
  int screenW = 640, screenH = 480;
  Matrix3 worldToView;
};
