/*
 * Bakes the host's environment map into a latitude-longitude image, with workers claiming rows
 * from a shared counter. It then box-downsamples and blurs that image into two smaller levels. The
 * unblurred 256 x 128 level is analysed for its mean, its brightest texel, a sun and spherical
 * harmonics. A 96-sample colour fingerprint, the map pointer and the map's validity decide whether
 * the cached analysis is returned instead of a new bake. The cache mutex is held from
 * fingerprinting to publication, so callers are serialised, and each published image takes the
 * next number from a process-wide counter.
 */
#include "renderer/environment/environment.h"

#include "common/fork_join.h"
#include "common/hash.h"
#include "platform/host/core/debug_print.h"
#include "platform/host/core/interface.h"
#include "renderer/environment/env_shade_context.h"
#include "renderer/materials/texture_maps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kFingerprintSamples = 96;
constexpr float kSunCone = 10.0f;      // degrees around the brightest texel
constexpr float kSunThreshold = 8.0f;  // times the mean: what the sun leaves behind
constexpr float kSunMinimum = 30.0f;   // times the mean: the brightest texel of a sun

// The first published analysis gets generation 1, so 0 never names an image.
std::atomic<uint64_t> gGeneration{0};

// a is the polar angle from +z and b is the azimuth around z. For example, a = pi/2 and b = 0 give
// (1, 0, 0).
Point3 LatLongDirection(float a, float b) {
  return Point3(std::cos(b) * std::sin(a), std::sin(b) * std::sin(a), std::cos(a));
}

// These are the Rec. 709 luminance weights for linear RGB.
float Luminance(const float* rgb) { return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]; }

// NaN, infinities and negatives all become 0, so one bad sample cannot spoil the sums of the
// analysis.
float BakeChannel(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

void ResetEntry(EnvironmentCache& cache) {
  cache.texmap = nullptr;
  cache.fingerprint = 0;
  cache.time = 0;
  cache.validity.SetEmpty();
  cache.image.reset();
}

// Texel (i, j) of the 256 x 128 analysis level: its direction and solid angle.
struct LevelTexel {
  Point3 dir;
  double weight;
};

// Row i maps to the polar angle (i + 0.5) / m x pi, and column j maps to an azimuth running from
// -pi to pi. The weight is sin(a) times the texel's angular size, so over the whole level the
// weights sum to about 4 pi.
LevelTexel TexelAt(int i, int j, int n, int m) {
  const float a = (static_cast<float>(i) + 0.5f) / static_cast<float>(m) * kPi;
  const float b = ((static_cast<float>(j) + 0.5f) / static_cast<float>(n) - 0.5f) * 2.0f * kPi;
  const double w = std::sin(static_cast<double>(a)) * (2.0 * std::numbers::pi / n) * (std::numbers::pi / m);
  return {LatLongDirection(a, b), w};
}

// Second-order spherical harmonics of an RGB level, scaled for irradiance.
void ProjectHarmonics(const std::vector<float>& level, int n, int m, float out[27]) {
  std::array<double, 27> sum{};
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      const LevelTexel texel = TexelAt(i, j, n, m);
      const double x = texel.dir.x, y = texel.dir.y, z = texel.dir.z;
      // These are the nine real basis functions of bands 0 to 2: k = 0 is constant, k = 1 to 3 are
      // linear in y, z and x, and k = 4 to 8 are quadratic.
      const double basis[9] = {0.282095,       0.488603 * y,  0.488603 * z,
                               0.488603 * x,   1.092548 * x * y, 1.092548 * y * z,
                               0.315392 * (3.0 * z * z - 1.0), 1.092548 * x * z, 0.546274 * (x * x - y * y)};
      // Texels are stored row-major with three floats each, so texel (i, j) starts at (i x n + j)
      // x 3.
      const float* rgb = &level[(static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)) * 3];
      for (int k = 0; k < 9; ++k)
        for (int ch = 0; ch < 3; ++ch) sum[static_cast<std::size_t>(3 * k + ch)] += basis[k] * texel.weight * rgb[ch];
    }
  }
  for (int k = 0; k < 9; ++k) {
    // The factors are the cosine-lobe factors pi, 2pi/3 and pi/4, each divided by pi, so
    // evaluating the result gives irradiance divided by pi.
    const double band = k == 0 ? 1.0 : (k <= 3 ? 2.0 / 3.0 : 0.25);
    for (int ch = 0; ch < 3; ++ch)
      out[3 * k + ch] = static_cast<float>(sum[static_cast<std::size_t>(3 * k + ch)] * band);
  }
}

// Statistics, sun extraction and harmonics over the unblurred analysis level.
void Analyse(const std::vector<float>& level, int n, int m, owgpu::EnvImage& image, float& mean, float& best) {
  double weightedY = 0.0, weights = 0.0;
  // Every texel's luminance is at least 0, so the first texel always replaces the starting value
  // of -1.
  best = -1.0f;
  int bestIndex = 0;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      const int index = i * n + j;
      const float y = Luminance(&level[static_cast<std::size_t>(index) * 3]);
      const double w = TexelAt(i, j, n, m).weight;
      weightedY += w * y;
      weights += w;
      if (y > best) {
        best = y;
        bestIndex = index;
      }
    }
  }
  // The mean is weighted by solid angle, so the many texels crowded near the poles count for less.
  mean = weights > 0.0 ? static_cast<float>(weightedY / weights) : 0.0f;
  const Point3 bestDir = TexelAt(bestIndex / n, bestIndex % n, n, m).dir;
  // A sun needs its brightest texel above 30 times the mean. For example, with a mean of 0.5 the
  // best texel must exceed 15.
  image.sunFound = mean > 0.0f && best > kSunMinimum * mean ? 1 : 0;

  // This copy has the sun clipped out, so the harmonics can be projected both with and without it.
  std::vector<float> noSun = level;
  bool extracted = false;
  if (image.sunFound) {
    // Only texels within 10 degrees of the brightest direction are considered, which means a dot
    // product of at least about 0.985.
    const float cone = std::cos(kSunCone * kPi / 180.0f);
    const float limit = kSunThreshold * mean;
    double colour[3] = {0.0, 0.0, 0.0}, dir[3] = {0.0, 0.0, 0.0}, energy = 0.0;
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j) {
        float* rgb = &noSun[(static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)) * 3];
        const LevelTexel texel = TexelAt(i, j, n, m);
        const float y = Luminance(rgb);
        // Texels outside the cone, or not brighter than 8 times the mean, are left untouched.
        if (DotProd(texel.dir, bestDir) < cone || !(y > limit)) continue;
        // Scaling by limit / y brings the texel down to exactly the limit while keeping its hue.
        // The removed part, (1 - k) of each channel times the solid angle, is added to the sun's
        // colour. For example, y = 40 and limit = 4 give k = 0.1, so 90% moves to the sun.
        const float k = limit / y;
        for (int ch = 0; ch < 3; ++ch) {
          colour[ch] += (1.0f - k) * texel.weight * rgb[ch];
          rgb[ch] *= k;
        }
        // The direction is weighted by the luminance above the limit, so the brightest texels pull
        // the sun direction the most.
        const double excess = (static_cast<double>(y) - limit) * texel.weight;
        for (int a = 0; a < 3; ++a) dir[a] += excess * texel.dir[a];
        energy += excess;
      }
    }
    if (energy > 0.0) {
      extracted = true;
      const Point3 sum(dir[0], dir[1], dir[2]);
      const Point3 unit = sum.Normalize();
      for (int a = 0; a < 3; ++a) {
        image.sunDir[a] = unit[a];
        image.sunColour[a] = static_cast<float>(colour[a]);
      }
    }
  }
  // Without an extracted sun, the direction still reports the brightest texel and the colour is
  // zero.
  if (!extracted) {
    image.sunFound = 0;
    for (int a = 0; a < 3; ++a) {
      image.sunDir[a] = bestDir[a];
      image.sunColour[a] = 0.0f;
    }
  }
  // Both projections use the unblurred level: shFull takes it as it is, and shNoSun takes the
  // clipped copy.
  ProjectHarmonics(level, n, m, image.shFull);
  ProjectHarmonics(noSun, n, m, image.shNoSun);
}

unsigned BakeThreads(unsigned requested) {
  // An explicit count is clamped to the range 1 to 16, so 40 becomes 16.
  if (requested != 0) return std::clamp(requested, 1u, kMaxEnvBakeThreads);
  // A hardware count of 0 still yields one worker.
  return std::max(1u, std::min(wh::HardwareThreadCount(), kMaxEnvBakeThreads));
}

}  // namespace

void BakeEnvironmentRows(EnvBakeWork& work) {
  // du and dv are one texel's size in u and v, and they serve as the shading context's
  // derivatives.
  EnvSC sc(work.t, 1.0f / kEnvWidth, 1.0f / kEnvHeight);
  for (;;) {
    // fetch_add hands each row to exactly one worker. The order in which rows finish varies, but
    // every texel is written once, so the result does not depend on the number of workers.
    const int i = work.nextRow.fetch_add(1);
    if (i >= kEnvHeight) return;
    const float v = (static_cast<float>(i) + 0.5f) / kEnvHeight;
    const float a = v * kPi;
    float* row = work.level0 + static_cast<std::size_t>(i) * kEnvWidth * 3;
    for (int j = 0; j < kEnvWidth; ++j) {
      const float u = (static_cast<float>(j) + 0.5f) / kEnvWidth;
      const float b = (u - 0.5f) * 2.0f * kPi;
      // The map is sampled at v flipped to 1 - v, so the top row of the image reads the map near v
      // = 1.
      sc.Set(LatLongDirection(a, b), u, 1.0f - v);
      const AColor c = work.map->EvalColor(sc);
      row[j * 3 + 0] = BakeChannel(c.r);
      row[j * 3 + 1] = BakeChannel(c.g);
      row[j * 3 + 2] = BakeChannel(c.b);
    }
  }
}

uint64_t EnvFingerprint(Texmap* map, TimeValue t) {
  uint64_t h = wh::kFnvOffsetBasis64;
  if (!map) return h;
  // These are the same per-texel derivatives the bake uses for a 2048 x 1024 image.
  EnvSC sc(t, 1.0f / 2048.0f, 1.0f / 1024.0f);
  for (int i = 0; i < kFingerprintSamples; ++i) {
    // f is the fractional part of i x 0.618034, which spreads the azimuths, while s steps the
    // polar angle evenly through 96 bands.
    const float q = static_cast<float>(i) * 0.618034f;
    const float f = q - std::floor(q);
    const float s = (static_cast<float>(i) + 0.5f) / kFingerprintSamples;
    sc.Set(LatLongDirection(s * kPi, (f - 0.5f) * 2.0f * kPi), f, 1.0f - s);
    const AColor c = map->EvalColor(sc);
    // The exact float bits are hashed, so a change of even one bit in any sampled colour changes
    // the fingerprint.
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.r));
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.g));
    h = wh::FnvFoldWord(h, std::bit_cast<uint32_t>(c.b));
  }
  return h;
}

void DownsampleBox8(const std::vector<float>& src, int width, int height, std::vector<float>& dst, int& outWidth,
                    int& outHeight) {
  // Columns or rows that do not fill a whole block are dropped. For example, 2048 x 1024 gives 256
  // x 128, and a width of 250 gives 31.
  outWidth = std::max(width, 0) / 8;
  outHeight = std::max(height, 0) / 8;
  dst.assign(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 3, 0.0f);
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (int dy = 0; dy < 8; ++dy) {
        const float* row = &src[(static_cast<std::size_t>(y * 8 + dy) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x) * 8) * 3];
        for (int dx = 0; dx < 8; ++dx)
          for (int ch = 0; ch < 3; ++ch) sum[ch] += row[dx * 3 + ch];
      }
      float* out = &dst[(static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) +
                         static_cast<std::size_t>(x)) * 3];
      for (int ch = 0; ch < 3; ++ch) out[ch] = sum[ch] * (1.0f / 64.0f);
    }
  }
}

void BlurWrapClamp(std::vector<float>& rgb, int width, int height, int radius) {
  // Radius 0 still runs, with a single tap, and leaves the image unchanged.
  if (width <= 0 || height <= 0 || radius < 0) return;
  const auto at = [width](int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  };
  const float taps = static_cast<float>(2 * radius + 1);
  std::vector<float> temp(rgb.size());
  // Each pass blurs horizontally into temp and then vertically back into rgb. Two box passes
  // approximate a triangle-shaped filter.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int d = -radius; d <= radius; ++d) {
          // The double modulo wraps negative offsets. For example, x = 0 and d = -3 with width 256
          // read column 253.
          const int sx = ((x + d) % width + width) % width;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += rgb[at(sx, y) + static_cast<std::size_t>(ch)];
        }
        for (int ch = 0; ch < 3; ++ch) temp[at(x, y) + static_cast<std::size_t>(ch)] = sum[ch] / taps;
      }
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int d = -radius; d <= radius; ++d) {
          // Rows clamp at the top and bottom edges instead of wrapping, because the first and last
          // latitude rows are not neighbours.
          const int sy = std::clamp(y + d, 0, height - 1);
          for (int ch = 0; ch < 3; ++ch) sum[ch] += temp[at(x, sy) + static_cast<std::size_t>(ch)];
        }
        for (int ch = 0; ch < 3; ++ch) rgb[at(x, y) + static_cast<std::size_t>(ch)] = sum[ch] / taps;
      }
    }
  }
}

std::shared_ptr<owgpu::EnvImage> AnalyseEnvironment(TimeValue t, unsigned threads) {
  Interface* ip = GetCOREInterface();
  if (!ip || !ip->GetUseEnvironmentMap()) return nullptr;
  Texmap* map = ip->GetEnvironmentMap();
  if (!map) return nullptr;

  std::lock_guard lock(EnvCache.mutex);
  PrepareTexmap(map, t);
  const uint64_t fingerprint = EnvFingerprint(map, t);
  // Reuse needs the same map pointer and fingerprint, together with either the same time or a time
  // inside the validity the map reported for the cached time.
  if (EnvCache.image && EnvCache.texmap == map && EnvCache.fingerprint == fingerprint &&
      (EnvCache.time == t || EnvCache.validity.InInterval(t)))
    return EnvCache.image;

  auto image = owgpu::MakeEnvImage();
  image->width0 = kEnvWidth;
  image->height0 = kEnvHeight;
  image->level0.assign(static_cast<std::size_t>(kEnvWidth) * kEnvHeight * 3, 0.0f);
  EnvBakeWork work;
  work.map = map;
  work.t = t;
  work.level0 = image->level0.data();
  // Every worker runs the same row-claiming loop on the shared work, and the worker index is
  // unused.
  wh::RunWorkers(BakeThreads(threads), [&work](unsigned) { BakeEnvironmentRows(work); });

  DownsampleBox8(image->level0, image->width0, image->height0, image->level1, image->width1, image->height1);
  // This copy is taken before blurring, so the analysis sees the sharp texels. A blur would spread
  // a bright sun over its neighbours and lower the brightest value.
  const std::vector<float> unblurred = image->level1;
  // Radius 3 averages 7 texels per pass on the 256 x 128 level, and radius 2 averages 5 texels on
  // the 32 x 16 level.
  BlurWrapClamp(image->level1, image->width1, image->height1, 3);
  DownsampleBox8(image->level1, image->width1, image->height1, image->level2, image->width2, image->height2);
  BlurWrapClamp(image->level2, image->width2, image->height2, 2);

  float mean = 0.0f, best = 0.0f;
  Analyse(unblurred, image->width1, image->height1, *image, mean, best);
  DebugPrint(L"OstluneRender env: mean %.4f best %.2f sun %d dir (%.2f %.2f %.2f) E (%.3f %.3f %.3f)\n",
             static_cast<double>(mean), static_cast<double>(best), image->sunFound,
             static_cast<double>(image->sunDir[0]), static_cast<double>(image->sunDir[1]),
             static_cast<double>(image->sunDir[2]), static_cast<double>(image->sunColour[0]),
             static_cast<double>(image->sunColour[1]), static_cast<double>(image->sunColour[2]));

  double total = 0.0;
  for (float v : image->level2) total += v;
  // A level 2 whose channels sum to zero or to NaN counts as black. The cache is then emptied
  // rather than left holding an older image.
  if (!(total > 0.0)) {
    ResetEntry(EnvCache);
    return nullptr;
  }
  image->generation = ++gGeneration;
  EnvCache.texmap = map;
  EnvCache.fingerprint = fingerprint;
  EnvCache.time = t;
  // The cached validity is the map's validity at this time, so a later call reuses the image for
  // any time inside that interval.
  EnvCache.validity = map->Validity(t);
  EnvCache.image = image;
  return image;
}

void ResetEnvironmentCache() {
  std::lock_guard lock(EnvCache.mutex);
  ResetEntry(EnvCache);
}

uint64_t EnvironmentGeneration() { return gGeneration.load(); }
