// PNG encoding of 8-bit RGBA images: the main job's sky renders, and pictures
// that tests take of windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wh::png {

// Encodes width x height RGBA pixels (4 bytes each, top row first) as a PNG file's
// bytes. False with an error for a bad size, short pixel data or an encoder failure.
bool EncodePngRgba8(int width, int height, const std::vector<uint8_t>& rgba, std::string& png, std::string& error);

}  // namespace wh::png
