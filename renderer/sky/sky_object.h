// The sky helper: a helper object that sets the sun, sky, haze, cloud density and
// lightning per scene, animatable over time. It has no geometry; the viewport shows
// a gizmo of two circles, a line towards the sun and a star of rays at its end. The
// scene walk writes the first helper's values over the render job's settings.
#pragma once

#include "engines/records/render_settings.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/helper_object.h"
#include "renderer/one_block_owner.h"
#include "renderer/sky/sky_desc.h"

class GraphicsWindow;
class IParamBlock2;

namespace owsky {

class OWSkyObject : public OneBlockOwner<HelperObject> {
public:
  // With its automatic parameter block, or without one for a clone to fill.
  explicit OWSkyObject(bool makeBlocks = true);
  ~OWSkyObject() override;

  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override { return SKY_HELPER_CLASS_ID; }
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

  RefTargetHandle Clone(RemapDir& remap) override;

  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override { s = L"WildholdSky"; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  Interval ObjectValidity(TimeValue t) override;

  // The gizmo's radius r: parameter "iconSize" at t, 500 without a block.
  float IconSize(TimeValue t);
  // Parameters 0 to 17 at t over the settings, as they are (not clamped to the
  // settings' ranges); then the scene's sun light is no longer used.
  void ReadSkyHelper(TimeValue t, RenderSettings* settings);

private:
  // The gizmo at the node's position, through the window's current limits.
  void DrawSkyGizmo(TimeValue t, INode* node, GraphicsWindow* gw);
};

// One click places the helper.
class OWSkyCreate : public CreateMouseCallBack {
public:
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
};

}  // namespace owsky
