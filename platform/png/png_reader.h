// PNG decoding into 16-bit RGBA: any bit depth and colour type, palette and grey
// expanded, a missing alpha opaque, 8-bit channels scaled by 257 so that their
// high bytes are the file's bytes. The values are the file's, with no gamma
// conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wh::png {

// Images above this many pixels are refused rather than decoded.
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 26;

// Decodes a PNG file's bytes: width x height pixels of four channels, top row
// first. False with a reason in error for anything that is not a whole, valid
// PNG within the size limit.
bool DecodePngRgba16(const std::string& png, int& width, int& height, std::vector<uint16_t>& rgba, std::string& error);

// Reads the file and decodes it.
bool ReadPngFileRgba16(const std::string& path, int& width, int& height, std::vector<uint16_t>& rgba,
                       std::string& error);

}  // namespace wh::png
