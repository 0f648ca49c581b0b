// What an engine hands back for one frame: the premultiplied linear image and, when
// the job asks for render elements, 17 element values per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Element slots per pixel.
inline constexpr int kElementValues = 17;
inline constexpr int kElemSunRgb = 0;       // direct sun
inline constexpr int kElemSkyRgb = 3;       // skylight
inline constexpr int kElemGroundRgb = 6;    // ground bounce
inline constexpr int kElemHazeRgb = 9;
inline constexpr int kElemDepth = 12;       // depth x alpha (m)
inline constexpr int kElemVelocity = 13;    // x and y, times alpha
inline constexpr int kElemThickness = 15;   // optical depth
inline constexpr int kElemSunShadow = 16;   // times alpha

struct RenderResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 0;          // samples per pixel actually rendered
    std::vector<float> image;     // width x height x 4, RGBA premultiplied, linear, top row first
    std::vector<float> elements;  // width x height x 17, or empty
    uint8_t gpu = 0;              // set by the render entry
    double milliseconds = 0.0;    // filled by the render entry, not the engines
    double bakeMilliseconds = 0.0;
    std::string deviceName;
};

// Pixels of a result's size; 0 for a non-positive size.
inline size_t ResultPixelCount(const RenderResult& r) {
    if (r.width <= 0 || r.height <= 0) return 0;
    return static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
}

// Whether the image holds every pixel its size promises; readers check this first.
inline bool ResultImageComplete(const RenderResult& r) {
    const size_t n = ResultPixelCount(r);
    return n > 0 && r.image.size() >= n * 4;
}

// Whether the element vector holds exactly the 17 values of every pixel.
inline bool ResultHasElements(const RenderResult& r) {
    const size_t n = ResultPixelCount(r);
    return n > 0 && r.elements.size() == n * kElementValues;
}
