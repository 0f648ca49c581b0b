/*
 * Implements the sky helper object. The class descriptor builds its parameter block, a shared
 * create callback places it with one click, and ReadSkyHelper copies the block's values at a given
 * time into the render settings. The bounds and gizmo size come from IconSize, and validity comes
 * from the block, or is forever without one. Clone builds its copy without a block and passes it
 * to FinishClone.
 */
#include "renderer/sky/sky_object.h"

#include "platform/host/params/param_block.h"
#include "renderer/sky/sky_params.h"

#include <new>

namespace owsky {
namespace {

// One callback with no state, shared by every helper's creation.
OWSkyCreate gCreate;

}  // namespace

OWSkyObject::OWSkyObject(bool makeBlocks) {
  if (makeBlocks) SkyDesc.MakeAutoParamBlocks(this);
}

// Releases all references before the object is destroyed.
OWSkyObject::~OWSkyObject() { DeleteAllRefs(); }

void OWSkyObject::GetClassName(MSTR& s, bool) const { s = L"Wildhold Sky"; }

const MCHAR* OWSkyObject::GetObjectName(bool) const { return L"Wildhold Sky"; }

void OWSkyObject::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  SkyDesc.BeginEditParams(ip, this, flags, prev);
}

void OWSkyObject::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  SkyDesc.EndEditParams(ip, this, flags, next);
}

// The copy is made without a block. FinishClone receives null if the allocation fails.
RefTargetHandle OWSkyObject::Clone(RemapDir& remap) { return FinishClone(new (std::nothrow) OWSkyObject(false), remap); }

CreateMouseCallBack* OWSkyObject::GetCreateMouseCallBack() { return &gCreate; }

// Starts at FOREVER and narrows to the block's validity at t, so any animated parameter limits it.
Interval OWSkyObject::ObjectValidity(TimeValue t) {
  Interval valid = FOREVER;
  if (pblock) pblock->GetValidity(t, valid);
  return valid;
}

float OWSkyObject::IconSize(TimeValue t) { return pblock ? pblock->GetFloat(sky_iconSize, t) : 500.0f; }

// Does nothing without a block or settings. The two bool parameters are stored as exactly 0 or 1.
void OWSkyObject::ReadSkyHelper(TimeValue t, RenderSettings* s) {
  if (!pblock || !s) return;
  IParamBlock2& pb = *pblock;
  s->sunAzimuth = pb.GetFloat(sky_sunAzimuth, t);
  s->sunElevation = pb.GetFloat(sky_sunElevation, t);
  s->sunIntensity = pb.GetFloat(sky_sunIntensity, t);
  s->sunWarmth = pb.GetFloat(sky_sunWarmth, t);
  s->skyAuto = pb.GetInt(sky_skyFollowsSun, t) ? 1 : 0;
  s->exposure = pb.GetFloat(sky_exposure, t);
  s->hazeAmount = pb.GetFloat(sky_hazeAmount, t);
  s->hazeDistance = pb.GetFloat(sky_hazeDistance, t);
  s->giStrength = pb.GetFloat(sky_skyLight, t);
  s->densityMul = pb.GetFloat(sky_cloudDensity, t);
  s->ltOn = pb.GetInt(sky_lightning, t) ? 1 : 0;
  s->ltPerMinute = pb.GetFloat(sky_strikesPerMinute, t);
  s->ltIntensity = pb.GetFloat(sky_lightningBrightness, t);
  const AColor colour = pb.GetAColor(sky_lightningColor, t);
  s->ltColor[0] = colour.r;
  s->ltColor[1] = colour.g;
  s->ltColor[2] = colour.b;
  s->ltBranches = pb.GetFloat(sky_branches, t);
  s->ltGroundRatio = pb.GetFloat(sky_reachGround, t);
  s->ltGlow = pb.GetFloat(sky_glowInCloud, t);
  s->ltSlowMo = pb.GetFloat(sky_slowMotion, t);
  // The helper's sun replaces the scene's sun light.
  s->useSceneSun = 0;
}

// Each point or move message snaps the mouse position and moves the node there. The first click
// ends creation, while an abort or a dead viewport cancels it, and other messages only continue.
int OWSkyCreate::proc(ViewExp* vpt, int msg, int, int, IPoint2 m, Matrix3& mat) {
  if (!vpt || !vpt->IsAlive()) return CREATE_ABORT;
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  IPoint2 snapped;
  mat.SetTrans(vpt->SnapPoint(m, snapped));
  return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
}

}  // namespace owsky
