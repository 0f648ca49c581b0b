// The playback window's client size as it opens: the host's render output size,
// scaled down (never up) to the default width, or the default size without one.
// Header-only: the main job weighs the window's frame by it before it loads the
// renderer.
#pragma once

#include "platform/win/win_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

inline constexpr int kPlaybackDefaultClientWidth = 960;
inline constexpr int kPlaybackDefaultClientHeight = 540;

// width x height scaled down proportionally (never up) to fit maxWidth x maxHeight.
inline SIZE FitWithin(int width, int height, double maxWidth, double maxHeight) {
  const double scale = std::clamp(std::min(maxWidth / width, maxHeight / height), 0.0, 1.0);
  return SIZE{static_cast<LONG>(std::max(1.0, std::round(width * scale))),
              static_cast<LONG>(std::max(1.0, std::round(height * scale)))};
}

// The client size for a render output size; the default without a usable one.
inline SIZE PlaybackOpeningClient(int width, int height) {
  if (width <= 0 || height <= 0) return SIZE{kPlaybackDefaultClientWidth, kPlaybackDefaultClientHeight};
  return FitWithin(width, height, kPlaybackDefaultClientWidth, std::numeric_limits<double>::infinity());
}
