/*
 * Reads a PNG file named by a wide host path into a new Bitmap. The path is encoded as UTF-8, the
 * PNG reader returns 16-bit RGBA samples, and each row is scaled to floats of 0..1 and written
 * into the bitmap. A process-wide atomic counts the reads that reach the reader, so tests can
 * query and reset it.
 */
#include "platform/host/materials/bitmap_file.h"

#include "platform/host/materials/materials_test_control.h"
#include "platform/png/png_reader.h"

#include <atomic>

namespace simhost {

namespace {

// Counts each call that passes the empty-path check, whether or not the file then reads. It is
// atomic so that loads on several threads each count.
std::atomic<int> gReads{0};

// Host paths are wide; the file system takes UTF-8.
std::string Utf8(const MSTR& text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    // Values above 0x10FFFF and each wchar_t in the surrogate range become U+FFFD. The branches
    // below then emit 1 to 4 bytes; for example, U+00E9 gives 0xC3 0xA9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<Bitmap> ReadBitmapFile(const MSTR& path, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return nullptr;
  }
  // The count is taken before reading, so a file that fails to read still counts.
  ++gReads;
  int w = 0, h = 0;
  std::vector<uint16_t> rgba;
  if (!wh::png::ReadPngFileRgba16(Utf8(path), w, h, rgba, error)) return nullptr;
  auto bitmap = std::make_unique<Bitmap>(w, h);
  std::vector<BMM_Color_fl> row(static_cast<size_t>(w));
  // Samples run from 0 to 65535, so 65535 gives exactly 1.0 and 32768 gives about 0.5.
  constexpr float kScale = 1.0f / 65535.0f;
  for (int y = 0; y < h; ++y) {
    // Rows are w * 4 samples apart. The offset is computed in size_t so that large images do not
    // overflow int.
    const uint16_t* in = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    for (int x = 0; x < w; ++x, in += 4)
      row[static_cast<size_t>(x)] = BMM_Color_fl(in[0] * kScale, in[1] * kScale, in[2] * kScale, in[3] * kScale);
    bitmap->PutPixels(0, y, w, row.data());
  }
  return bitmap;
}

void ResetBitmapFileReads() { gReads.store(0); }

namespace testcontrol {

int BitmapFileReads() { return gReads.load(); }

}  // namespace testcontrol

}  // namespace simhost
