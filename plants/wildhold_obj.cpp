#include "plants/wildhold_obj.h"

#include "plants/wildhold_class_desc.h"

WildholdObj::WildholdObj() { WildholdObjClassDesc.MakeAutoParamBlocks(this); }

WildholdObj::~WildholdObj() = default;

Class_ID WildholdObj::ClassID() { return WILDHOLD_OBJ_CLASS_ID; }

void WildholdObj::GetClassName(MSTR& s, bool) const { s = L"OstluneWildhold"; }

void WildholdObj::BuildMesh(TimeValue t) {
  // Nothing is grown yet: the mesh is empty and stays valid at this instant.
  mesh.setNumVerts(0);
  mesh.setNumFaces(0);
  ivalid.SetInstant(t);
}

void WildholdObj::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  WildholdObjClassDesc.BeginEditParams(ip, this, flags, prev);
}

void WildholdObj::EndEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  WildholdObjClassDesc.EndEditParams(ip, this, flags, prev);
}
