/*
 * Supplies the twelve element descriptors' names, their construction and their shared parameter
 * layout. Display names come from the finish's RenderElementName, widened once into a static
 * array, so the host sees the names the finish writes. Internal names come from a fixed table.
 * Every lookup and Create check the kind first and answer null outside 0 to 11.
 */
#include "renderer/elements/element_desc.h"

#include "common/wide_format.h"
#include "engines/finish/host_bitmaps.h"
#include "renderer/elements/render_element.h"

#include <array>
#include <new>
#include <string>

namespace owelem {
namespace {

// Both name sources are indexed by the same kind, so the two counts must agree.
static_assert(kElementKinds == kRenderElementKinds);

constexpr const MCHAR* kInternalNames[kElementKinds] = {
    L"WHD_Alpha",   L"WHD_CloudsOnly",   L"WHD_SkyBackground", L"WHD_DirectSun",
    L"WHD_SkylightGI", L"WHD_GroundBounce", L"WHD_Haze",          L"WHD_ZDepth",
    L"WHD_Velocity", L"WHD_Thickness",    L"WHD_SunShadow",     L"WHD_RawDepth",
};

bool ValidKind(int kind) { return kind >= 0 && kind < kElementKinds; }

// The finish's names, widened once for the host.
const std::array<std::wstring, kElementKinds>& ClassNames() {
  // The array is built on the first call, and only once even under concurrent calls. Its strings
  // live for the whole process, so the c_str pointers handed out stay valid.
  static const std::array<std::wstring, kElementKinds> names = [] {
    std::array<std::wstring, kElementKinds> out;
    for (int k = 0; k < kElementKinds; ++k) out[static_cast<std::size_t>(k)] = wh::Widen(RenderElementName(k));
    return out;
  }();
  return names;
}

}  // namespace

const MCHAR* ElementClassName(int kind) {
  return ValidKind(kind) ? ClassNames()[static_cast<std::size_t>(kind)].c_str() : nullptr;
}

void* ElemDesc::Create(BOOL loading) {
  if (!ValidKind(kind_)) return nullptr;
  try {
    return new OWElement(kind_, loading != FALSE);
  } catch (...) {
    return nullptr;  // out of memory: the host adds no element
  }
}

const MCHAR* ElemDesc::ClassName() { return ElementClassName(kind_); }
const MCHAR* ElemDesc::InternalName() { return ValidKind(kind_) ? kInternalNames[kind_] : nullptr; }

ElemParamsDesc::ElemParamsDesc(ElemDesc* owner)
    : ParamBlockDesc2(kElementParamsId, L"params", 0, owner, P_AUTO_CONSTRUCT, 0) {
  AddParam(elem_enabled, L"enabled", TYPE_BOOL, 0).Default(1);
  AddParam(elem_filterOn, L"filterOn", TYPE_BOOL, 0).Default(1);
  AddParam(elem_elementName, L"elementName", TYPE_STRING, 0);
  AddParam(elem_bitmap, L"bitmap", TYPE_BITMAP, 0);
}

}  // namespace owelem
