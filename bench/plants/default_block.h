// The generated city block of `wildhold grow`'s defaults, built once per
// benchmark program.
#pragma once

#include "apps/city_block.h"

namespace whbench {

inline const wh::TargetTriangles& DefaultCityBlock() {
  static const wh::TargetTriangles block = [] {
    wh::TargetTriangles t;
    wh::app::BuildCityBlock(wh::app::CityBlockOptions{}, t);
    return t;
  }();
  return block;
}

}  // namespace whbench
