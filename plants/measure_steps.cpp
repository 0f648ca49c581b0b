#include "plants/measure_steps.h"

#include <cmath>
#include <cstring>

double SoupArea(std::span<const float> triangles) {
  double area = 0.0;
  for (std::size_t i = 0; i + 9 <= triangles.size(); i += 9) {
    const float* p = &triangles[i];
    const double ex = p[3] - p[0], ey = p[4] - p[1], ez = p[5] - p[2];
    const double fx = p[6] - p[0], fy = p[7] - p[1], fz = p[8] - p[2];
    const double cx = ey * fz - ez * fy, cy = ez * fx - ex * fz, cz = ex * fy - ey * fx;
    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  return area;
}

uint64_t DropWaterSamples(std::vector<wh::Sample>& samples, std::span<const uint32_t> ids) {
  const std::size_t before = samples.size();
  std::erase_if(samples, [&](const wh::Sample& s) {
    return s.triangle >= 0 && static_cast<std::size_t>(s.triangle) < ids.size() &&
           ids[static_cast<std::size_t>(s.triangle)] == kWaterMaterialId;
  });
  return before - samples.size();
}

void ThinSamples(std::vector<wh::Sample>& samples, int maxPoints) {
  if (maxPoints <= 0 || samples.size() <= static_cast<std::size_t>(maxPoints)) return;
  const double step = static_cast<double>(samples.size()) / maxPoints;
  std::vector<wh::Sample> kept;
  kept.reserve(static_cast<std::size_t>(maxPoints));
  for (std::size_t k = 0; kept.size() < static_cast<std::size_t>(maxPoints); ++k) {
    const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(k) * step));
    if (index >= samples.size()) break;
    wh::Sample s = samples[index];
    s.weight *= static_cast<float>(step);
    kept.push_back(s);
  }
  samples.swap(kept);
}

uint8_t SurfaceClassOf(uint32_t id) {
  switch (id) {
    case 4: case 28: case 29: case 30: case 55: case 56: case 57: case 58: case 59: case 60: return 0;
    case 13: case 14: return 1;
    case 5: return 2;
    case 1: case 8: case 12: return 3;
    case 2: case 9: case 69: return 4;
    case 39: case 40: return 5;
    case 18: return 6;
    default: return 7;
  }
}

void WordHash::AddFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Add(bits);
}
