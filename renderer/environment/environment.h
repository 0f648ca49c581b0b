// The environment-map bake and analysis: the host's environment map as a
// 2048 x 1024 latitude-longitude image with two blurred smaller levels, its
// mean and brightest luminance, an extracted sun, and spherical-harmonic
// lighting with and without that sun. One analysis is cached, reused while the
// same map gives the same colours and the time stays inside its validity.
#pragma once

#include "engines/records/env_image.h"
#include "platform/host/materials/texmap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr int kEnvWidth = 2048;
inline constexpr int kEnvHeight = 1024;
inline constexpr unsigned kMaxEnvBakeThreads = 16;

// The analysis of the host's environment map at t, or null without the core
// interface, with the map switched off or absent, or for a map that is black
// everywhere. threads 0 bakes on max(1, min(hardware threads, 16)) workers; any
// other count bakes on that many (1 to 16), with the same result.
std::shared_ptr<owgpu::EnvImage> AnalyseEnvironment(TimeValue t, unsigned threads = 0);

// 64-bit FNV-1a, word by word, of the map's colour in 96 directions spread over
// the sphere.
uint64_t EnvFingerprint(Texmap* map, TimeValue t);

// The one cached analysis, a static object of the deliverable. The mutex is
// plain, not recursive: it is held through a whole bake, so the maps baked
// must not analyse the environment themselves.
struct EnvironmentCache {
  std::mutex mutex;
  Texmap* texmap = nullptr;
  uint64_t fingerprint = 0;
  TimeValue time = 0;
  Interval validity;  // empty
  std::shared_ptr<owgpu::EnvImage> image;
};
extern EnvironmentCache EnvCache;

// What the bake's workers share: the prepared map, the time, level 0 of the
// image (2048 x 1024 RGB) and the next row to claim.
struct EnvBakeWork {
  Texmap* map = nullptr;
  TimeValue t = 0;
  float* level0 = nullptr;
  std::atomic<int> nextRow{0};
};

// One worker of the bake: claims rows until all 1024 are done. Non-finite and
// non-positive channels are stored as 0.
void BakeEnvironmentRows(EnvBakeWork& work);

// Averages each 8 x 8 block of RGB texels: floor(width / 8) x floor(height / 8).
void DownsampleBox8(const std::vector<float>& src, int width, int height, std::vector<float>& dst, int& outWidth,
                    int& outHeight);

// Box-blurs RGB texels twice over 2 radius + 1 texels, wrapping around in x
// (longitude) and clamping rows in y.
void BlurWrapClamp(std::vector<float>& rgb, int width, int height, int radius);

// Forgets the cached analysis (scene reset, new scene, file open).
void ResetEnvironmentCache();

// The process-wide count of published analyses.
uint64_t EnvironmentGeneration();
