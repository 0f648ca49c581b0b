/*
 * Maps each element kind to its display name and internal name through one table indexed by kind.
 * Every accessor answers null for a kind outside 0 to 11 rather than reading past the table.
 */
#include "renderer/element_desc.h"

namespace owelem {
namespace {

struct KindNames {
  const MCHAR* className;
  const MCHAR* internalName;
};

// Row k belongs to kind k, the kind that ElementClassID(k) encodes, so reordering the rows renames
// the elements.
constexpr KindNames kNames[kElementKinds] = {
    {L"WHD Alpha", L"WHD_Alpha"},
    {L"WHD Clouds Only", L"WHD_CloudsOnly"},
    {L"WHD Sky Background", L"WHD_SkyBackground"},
    {L"WHD Direct Sun", L"WHD_DirectSun"},
    {L"WHD Skylight GI", L"WHD_SkylightGI"},
    {L"WHD Ground Bounce", L"WHD_GroundBounce"},
    {L"WHD Haze", L"WHD_Haze"},
    {L"WHD Z Depth", L"WHD_ZDepth"},
    {L"WHD Velocity", L"WHD_Velocity"},
    {L"WHD Thickness", L"WHD_Thickness"},
    {L"WHD Sun Shadow", L"WHD_SunShadow"},
    {L"WHD Raw Depth", L"WHD_RawDepth"},
};

bool ValidKind(int kind) { return kind >= 0 && kind < kElementKinds; }

}  // namespace

const MCHAR* ElementClassName(int kind) { return ValidKind(kind) ? kNames[kind].className : nullptr; }

void* ElemDesc::Create(BOOL) { return nullptr; }
const MCHAR* ElemDesc::ClassName() { return ElementClassName(kind_); }
const MCHAR* ElemDesc::InternalName() { return ValidKind(kind_) ? kNames[kind_].internalName : nullptr; }

}  // namespace owelem
