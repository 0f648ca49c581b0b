// Class and interface identities and the superclass ids of the host.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using SClass_ID = ULONG;

// A two-part identity: equality needs both parts to match, and ordering compares part A first,
// then part B, so {1,5} < {2,0} and {1,2} < {1,3}.
class Class_ID {
public:
  constexpr Class_ID() = default;
  constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
  constexpr ULONG PartA() const { return a_; }
  constexpr ULONG PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
  constexpr bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

private:
  // A default-constructed id has both parts all-ones, so it equals Class_ID(0xFFFFFFFF,
  // 0xFFFFFFFF) and sorts after every other id.
  ULONG a_ = 0xFFFFFFFFu;
  ULONG b_ = 0xFFFFFFFFu;
};

// Same two-part layout as Class_ID but with no operator<, so it cannot key an ordered container
// without a comparator.
class Interface_ID {
public:
  constexpr Interface_ID() = default;
  constexpr Interface_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
  constexpr ULONG PartA() const { return a_; }
  constexpr ULONG PartB() const { return b_; }
  constexpr bool operator==(const Interface_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }

private:
  ULONG a_ = 0xFFFFFFFFu;
  ULONG b_ = 0xFFFFFFFFu;
};

inline constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
inline constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
inline constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
inline constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
inline constexpr SClass_ID HELPER_CLASS_ID = 0x50;
inline constexpr SClass_ID OSM_CLASS_ID = 0x810;
inline constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
inline constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
inline constexpr SClass_ID UVGEN_CLASS_ID = 0xC20;
inline constexpr SClass_ID XYZGEN_CLASS_ID = 0xC30;
inline constexpr SClass_ID RENDERER_CLASS_ID = 0xF00;
inline constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;
// Superclass of the derived object that carries a modifier stack.
inline constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;

// Constant ids that callers compare by value with operator== against the parts of ids they are
// handed.
inline constexpr Class_ID triObjectClassID{0x0009, 0};
inline constexpr Class_ID derivObjClassID{0x0001, 0};
