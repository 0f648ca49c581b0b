// Writes small PNG files for tests of readers (libpng's simplified writer).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace whtest {

// 8-bit RGBA, top row first.
inline bool WritePngRgba8(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// 16-bit grey without alpha, top row first.
inline bool WritePngGrey16(const std::string& path, int w, int h, const std::vector<uint16_t>& grey) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_LINEAR_Y;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, grey.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace whtest
