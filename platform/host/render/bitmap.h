// Host bitmaps with float RGBA storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BMM_Color_fl {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  BMM_Color_fl() = default;
  BMM_Color_fl(float R, float G, float B, float A) : r(R), g(G), b(B), a(A) {}
};

// 16 bits per channel, as the host hands pixels to readers that want integers.
struct BMM_Color_64 {
  std::uint16_t r = 0, g = 0, b = 0, a = 0;
};

// Pixel storage behind a bitmap.
class BitmapStorage {
public:
  BitmapStorage(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  BMM_Color_fl* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const BMM_Color_fl* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }

private:
  int width_;
  int height_;
  std::vector<BMM_Color_fl> pixels_;
};

class Bitmap {
public:
  // A bitmap without storage answers 0 x 0.
  Bitmap() = default;
  Bitmap(int width, int height);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int Width() const;
  int Height() const;
  BitmapStorage* Storage() { return storage_; }
  const BitmapStorage* Storage() const { return storage_; }

  // Writes n pixels of row y starting at column x; the run is clipped to the
  // row. Returns 1 when something was written, 0 for a row or column outside.
  int PutPixels(int x, int y, int n, const BMM_Color_fl* pixels);
  // Reads n pixels the same way.
  int GetPixels(int x, int y, int n, BMM_Color_fl* pixels) const;
  // Reads n pixels as 16-bit channels: each clamped to 0..1 (NaN as 0), times
  // 65535, rounded.
  int GetPixels(int x, int y, int n, BMM_Color_64* pixels) const;
  // Asks the host to redraw the bitmap's display window (counted only).
  void RefreshWindow();
  int RefreshCount() const { return refreshCount_; }
  void DeleteThis() { delete this; }

private:
  BitmapStorage* storage_ = nullptr;
  int refreshCount_ = 0;
};

// A bitmap as a parameter block holds it: the bitmap itself stays its owner's.
class PBBitmap {
public:
  PBBitmap() = default;
  explicit PBBitmap(Bitmap* bitmap) : bm(bitmap) {}
  Bitmap* bm = nullptr;
};

// The host's colour-management manager; its mode (0-3) decides who applies
// tone curve and gamma.
class IColorPipelineMgr {
public:
  // Null when the host runs without colour management.
  static IColorPipelineMgr* GetInstance();
  int GetMode() const;

private:
  IColorPipelineMgr() = default;
  friend struct ColorPipelineAccess;
};
