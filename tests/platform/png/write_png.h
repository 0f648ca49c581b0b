// Writes small PNG files through the project's writer, for tests of readers.
#pragma once

#include "platform/png/png_writer.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace whtest {

// 8-bit RGBA, top row first.
inline bool WritePngRgba8(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  std::string png, error;
  if (!wh::png::EncodePngRgba8(w, h, rgba, png, error)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace whtest
