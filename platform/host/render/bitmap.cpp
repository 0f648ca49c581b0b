/*
 * Implements the float RGBA bitmap's pixel access. Each read or write checks the start point
 * against the storage, clips the run at the row's end and copies straight into or out of the
 * storage's row-major vector. A bitmap without storage refuses every access.
 */
#include "platform/host/render/bitmap.h"

#include <algorithm>
#include <cmath>

// Negative sizes become 0, so a -5 x 10 bitmap has an empty pixel vector and refuses every access.
BitmapStorage::BitmapStorage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

Bitmap::Bitmap(int width, int height) : storage_(new BitmapStorage(width, height)) {}

Bitmap::~Bitmap() { delete storage_; }

int Bitmap::Width() const { return storage_ ? storage_->Width() : 0; }
int Bitmap::Height() const { return storage_ ? storage_->Height() : 0; }

int Bitmap::PutPixels(int x, int y, int n, const BMM_Color_fl* pixels) {
  if (!storage_ || !pixels || n <= 0 || y < 0 || y >= Height() || x < 0 || x >= Width()) return 0;
  // Clipping example: width 10, x 7, n 5 gives count 3, so only columns 7 to 9 are written and the
  // caller's last two pixels go unread.
  const int count = std::min(n, Width() - x);
  std::copy(pixels, pixels + count, storage_->Row(y) + x);
  return 1;
}

int Bitmap::GetPixels(int x, int y, int n, BMM_Color_fl* pixels) const {
  if (!storage_ || !pixels || n <= 0 || y < 0 || y >= Height() || x < 0 || x >= Width()) return 0;
  const int count = std::min(n, Width() - x);
  std::copy(storage_->Row(y) + x, storage_->Row(y) + x + count, pixels);
  return 1;
}

namespace {

// A NaN fails v > 0 and gives 0; 0.5 gives 32767.5 + 0.5, truncated to 32768.
std::uint16_t Channel16(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

}  // namespace

int Bitmap::GetPixels(int x, int y, int n, BMM_Color_64* pixels) const {
  if (!storage_ || !pixels || n <= 0 || y < 0 || y >= Height() || x < 0 || x >= Width()) return 0;
  const int count = std::min(n, Width() - x);
  const BMM_Color_fl* row = storage_->Row(y) + x;
  for (int i = 0; i < count; ++i)
    pixels[i] = BMM_Color_64{Channel16(row[i].r), Channel16(row[i].g), Channel16(row[i].b), Channel16(row[i].a)};
  return 1;
}

void Bitmap::RefreshWindow() { ++refreshCount_; }
