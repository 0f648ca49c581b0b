// The host's Physical Material: its parameters over two blocks, the colours
// with alpha. "emit_color" has an id above 0x7FFF, as some of the host's
// parameters do.
#include "platform/host/materials/block_mtl.h"
#include "platform/host/materials/builtin_classes.h"

namespace simhost {

namespace {

// Block 0, "basic": weights, colours with alpha, transparency and emission, each with its default.
// Ids need not be contiguous or in declaration order.
void FillBasic(ParamBlockDesc2& basic) {
  basic.AddParam(0, L"base_weight", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f);
  basic.AddParam(1, L"base_color", TYPE_FRGBA, P_ANIMATABLE).Default(AColor(0.5f, 0.5f, 0.5f, 1.0f));
  basic.AddParam(2, L"reflectivity", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f);
  basic.AddParam(3, L"roughness", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
  basic.AddParam(4, L"roughness_inv", TYPE_BOOL, 0).Default(0);
  basic.AddParam(5, L"metalness", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
  basic.AddParam(6, L"transparency", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
  basic.AddParam(7, L"trans_color", TYPE_FRGBA, P_ANIMATABLE).Default(AColor(1.0f, 1.0f, 1.0f, 1.0f));
  basic.AddParam(8, L"trans_ior", TYPE_FLOAT, P_ANIMATABLE).Default(1.52f);
  basic.AddParam(9, L"thin_walled", TYPE_BOOL, 0).Default(0);
  basic.AddParam(10, L"emission", TYPE_FLOAT, P_ANIMATABLE).Default(0.0f);
  // Declared between emission (10) and emit_luminance (11), yet its id 0x8000 lies above 0x7FFF;
  // the cast makes the literal a ParamID.
  basic.AddParam(static_cast<ParamID>(0x8000), L"emit_color", TYPE_FRGBA, P_ANIMATABLE)
      .Default(AColor(1.0f, 1.0f, 1.0f, 1.0f));
  basic.AddParam(11, L"emit_luminance", TYPE_FLOAT, P_ANIMATABLE).Default(1500.0f);
}

// Block 1, "maps": four texture slots, each followed by its switch, which defaults to on; only the
// bump map has an amount (0.3).
void FillMaps(ParamBlockDesc2& maps) {
  maps.AddParam(0, L"base_color_map", TYPE_TEXMAP, 0);
  maps.AddParam(1, L"base_color_map_on", TYPE_BOOL, 0).Default(1);
  maps.AddParam(2, L"bump_map", TYPE_TEXMAP, 0);
  maps.AddParam(3, L"bump_map_on", TYPE_BOOL, 0).Default(1);
  maps.AddParam(4, L"bump_map_amt", TYPE_FLOAT, P_ANIMATABLE).Default(0.3f);
  maps.AddParam(5, L"cutout_map", TYPE_TEXMAP, 0);
  maps.AddParam(6, L"cutout_map_on", TYPE_BOOL, 0).Default(1);
  maps.AddParam(7, L"emit_color_map", TYPE_TEXMAP, 0);
  maps.AddParam(8, L"emit_color_map_on", TYPE_BOOL, 0).Default(1);
}

}  // namespace

// The two blocks get ids 0 and 1 in the order listed; the last argument names the basic-block
// parameter base_color.
Mtl* NewPhysicalMtl() {
  return new BlockMtl(L"Physical Material", PHYSICAL_MTL_CLASS_ID,
                      {HostBlockDesc<FillBasic>(0, L"basic"), HostBlockDesc<FillMaps>(1, L"maps")}, L"base_color");
}

}  // namespace simhost
