// PNG decoding: the file's samples come back unchanged as 16 bits, and damaged
// or hostile files give an error instead of an image.
#include "platform/png/png_reader.h"
#include "tests/platform/png/write_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string TempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// 16-bit grey without alpha, which the project's writer does not make.
bool WritePngGrey16(const std::string& path, int w, int h, const std::vector<uint16_t>& grey) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  // In the simplified libpng API, PNG_FORMAT_LINEAR_Y is a single 16-bit linear channel, which
  // matches the uint16_t buffer. A row stride of 0 means packed rows.
  image.format = PNG_FORMAT_LINEAR_Y;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, grey.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses stop the first argument from being parsed as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PngReader, EightBitSamplesComeBackInTheHighBytes) {
  const std::string path = TempPath("wh_png_reader_rgba8.png");
  const std::vector<uint8_t> rgba = {0, 1, 2, 3, 128, 129, 130, 131, 252, 253, 254, 255, 7, 77, 177, 0};
  ASSERT_TRUE(whtest::WritePngRgba8(path, 2, 2, rgba));
  int w = 0, h = 0;
  std::vector<uint16_t> out;
  std::string error;
  ASSERT_TRUE(wh::png::ReadPngFileRgba16(path, w, h, out, error)) << error;
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  ASSERT_EQ(out.size(), rgba.size());
  // Widening an 8-bit sample v as v*257 repeats the byte: 128 becomes 32896 and 255 becomes 65535.
  for (size_t i = 0; i < rgba.size(); ++i) EXPECT_EQ(out[i], rgba[i] * 257u) << i;
  std::filesystem::remove(path);
}

TEST(PngReader, SixteenBitGreyExpandsToOpaqueRgb) {
  const std::string path = TempPath("wh_png_reader_grey16.png");
  ASSERT_TRUE(WritePngGrey16(path, 3, 1, {0, 1000, 65535}));
  int w = 0, h = 0;
  std::vector<uint16_t> out;
  std::string error;
  ASSERT_TRUE(wh::png::ReadPngFileRgba16(path, w, h, out, error)) << error;
  // Grey is copied to red, green and blue, and alpha is full at 65535.
  const std::vector<uint16_t> expected = {0, 0, 0, 65535, 1000, 1000, 1000, 65535, 65535, 65535, 65535, 65535};
  EXPECT_EQ(out, expected);
  std::filesystem::remove(path);
}

TEST(PngReader, RefusesWhatIsNotAWholePng) {
  const std::string path = TempPath("wh_png_reader_cut.png");
  std::vector<uint8_t> rgba(64 * 64 * 4, 200);
  ASSERT_TRUE(whtest::WritePngRgba8(path, 64, 64, rgba));
  const std::string whole = ReadAll(path);
  std::filesystem::remove(path);

  int w = 0, h = 0;
  std::vector<uint16_t> out;
  std::string error;
  // Text without the PNG signature gets its own message.
  EXPECT_FALSE(wh::png::DecodePngRgba16("not a png at all", w, h, out, error));
  EXPECT_EQ(error, "PNG: not a PNG file");
  // The cuts fall just after the signature, inside the header area, in the middle and just before
  // the end; whole.size() - 13 drops the 12-byte IEND chunk and one byte more.
  for (size_t cut : {size_t{8}, size_t{40}, whole.size() / 2, whole.size() - 13}) {
    error.clear();
    EXPECT_FALSE(wh::png::DecodePngRgba16(whole.substr(0, cut), w, h, out, error)) << cut;
    EXPECT_FALSE(error.empty());
  }
  // A header that claims more pixels than the limit is refused before anything is allocated.
  std::string huge = whole;
  const unsigned char side[4] = {0x00, 0x01, 0x00, 0x00};  // 65536
  // Bytes 16..23 are the big-endian IHDR width and height, so both set to 65536 ask for 2^32
  // pixels.
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  // The IHDR CRC covers its type and data, 17 bytes from offset 12, and is stored big-endian at
  // 29. Rewriting it keeps the header valid apart from its size.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[static_cast<size_t>(29 + i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  EXPECT_FALSE(wh::png::DecodePngRgba16(huge, w, h, out, error));
  EXPECT_EQ(error, "PNG: image too large to decode");
  // A missing file fails as well.
  EXPECT_FALSE(wh::png::ReadPngFileRgba16(TempPath("wh_png_reader_missing.png"), w, h, out, error));
}

}  // namespace
