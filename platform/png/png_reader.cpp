/*
 * Decodes PNG bytes into 16-bit RGBA through libpng's progressive row reader. Libpng reports
 * errors by longjmp back to a setjmp in Decode, so every value that changes during decoding lives
 * in a heap Decoder, reached through libpng's error and I/O pointers. DecodePngRgba16 checks the
 * signature, sets up the read structures, runs Decode, and always destroys the structures before
 * copying results out. ReadPngFileRgba16 reads the whole file into memory, then decodes it.
 */
#include "platform/png/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace wh::png {

namespace {

// Everything the decoder changes lives here, on the heap, so that nothing on the
// stack of the function that calls setjmp is changed after it.
struct Decoder {
  // The input is read in place; offset is how many bytes ReadBytes has handed to libpng so far.
  const std::string* input = nullptr;
  size_t offset = 0;
  std::string message;
  int width = 0;
  int height = 0;
  std::vector<uint16_t> rgba;
  std::vector<png_byte> row;
};

// Stores the reason, then longjmps to the setjmp in Decode; it never returns normally.
void OnError(png_structp png, png_const_charp message) {
  auto* d = static_cast<Decoder*>(png_get_error_ptr(png));
  d->message = message ? message : "unknown error";
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* d = static_cast<Decoder*>(png_get_io_ptr(png));
  // Written as remaining-size compare, which cannot overflow; a short file becomes a decode error.
  if (count > d->input->size() - d->offset) png_error(png, "the file ends early");
  std::memcpy(out, d->input->data() + d->offset, count);
  d->offset += count;
}

// No C++ object with a destructor is created between setjmp and the return.
bool Decode(png_structp png, png_infop info, Decoder* d) {
  // Returns false here whenever libpng later longjmps out of any call below.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, d, ReadBytes);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // The cap is 2^26 = 67,108,864 pixels, for example 8192 × 8192; empty images are refused too.
  if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > kMaxDecodedPixels) png_error(png, "image too large to decode");
  const int depth = png_get_bit_depth(png, info);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  // The added alpha is fully opaque at either bit depth.
  png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  if (depth == 16) png_set_swap(png);  // rows in host order (little-endian here)
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t channelBytes = depth == 16 ? 2 : 1;
  // After the transforms every pixel must be four channels, at 8 or 16 bits; any other layout is
  // refused.
  if (rowBytes != static_cast<size_t>(w) * 4 * channelBytes) png_error(png, "unexpected row layout");
  d->width = static_cast<int>(w);
  d->height = static_cast<int>(h);
  d->rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  d->row.assign(rowBytes, 0);
  // An interlaced image comes in passes over every row, each adding to the row.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) {
      // The destination row is prefilled into the libpng row so that each interlace pass adds its
      // pixels over those of earlier passes.
      uint16_t* out = d->rgba.data() + static_cast<size_t>(y) * w * 4;
      if (depth == 16) {
        std::memcpy(d->row.data(), out, rowBytes);
        png_read_row(png, d->row.data(), nullptr);
        std::memcpy(out, d->row.data(), rowBytes);
      } else {
        // Recovers the 8-bit value from the scaled one. Example: 0xAB stored as 0xABAB shifts back
        // to 0xAB.
        for (size_t i = 0; i < rowBytes; ++i) d->row[i] = static_cast<png_byte>(out[i] >> 8);
        png_read_row(png, d->row.data(), nullptr);
        // Scaling by 257 maps 0..255 onto 0..65535 exactly: 255 becomes 65535.
        for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint16_t>(d->row[i] * 257u);
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePngRgba16(const std::string& png, int& width, int& height, std::vector<uint16_t>& rgba, std::string& error) {
  // Anything shorter than the 8-byte signature, or with a wrong signature, is refused before
  // libpng is set up.
  if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, 8) != 0) {
    error = "PNG: not a PNG file";
    return false;
  }
  auto d = std::make_unique<Decoder>();
  d->input = &png;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, d.get(), OnError, OnWarning);
  png_infop info = reader ? png_create_info_struct(reader) : nullptr;
  if (!reader || !info) {
    png_destroy_read_struct(&reader, &info, nullptr);
    error = "PNG: out of memory";
    return false;
  }
  bool ok = false;
  // Allocation failures in Decode arrive as bad_alloc and are reported as out of memory.
  try {
    ok = Decode(reader, info, d.get());
  } catch (const std::bad_alloc&) {
    d->message = "out of memory";
  }
  // The libpng structures are destroyed on success and on failure alike; the outputs are written
  // only on success.
  png_destroy_read_struct(&reader, &info, nullptr);
  if (!ok) {
    error = "PNG: " + d->message;
    return false;
  }
  width = d->width;
  height = d->height;
  rgba = std::move(d->rgba);
  return true;
}

bool ReadPngFileRgba16(const std::string& path, int& width, int& height, std::vector<uint16_t>& rgba,
                       std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "PNG: cannot open " + path;
    return false;
  }
  // Reads the whole file into memory before decoding.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "PNG: cannot read " + path;
    return false;
  }
  if (!DecodePngRgba16(bytes, width, height, rgba, error)) {
    // On a decode failure the path is appended to the decoder's message.
    error += " (" + path + ")";
    return false;
  }
  return true;
}

}  // namespace wh::png
