// The 144 setting bytes of a brush, field by field in record order.
#include "growth/generator/brush.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace wh {
namespace {

// Calls f on every setting field, `kind` to `glow`, in record order.
template <class B, class F>
void ForEachSetting(B& b, F&& f) {
    f(b.kind), f(b.density), f(b.spread), f(b.upright), f(b.height), f(b.heightVar), f(b.width);
    f(b.segments), f(b.droop), f(b.wiggle), f(b.sides), f(b.branches), f(b.branchStart), f(b.branchAngle);
    f(b.branchLength), f(b.levels), f(b.leavesPerSeg), f(b.leafStart), f(b.leafLength), f(b.leafWidth);
    f(b.leafAngle), f(b.leafDroop), f(b.petals), f(b.flowerSize), f(b.grassBlades);
    f(b.barkR), f(b.barkG), f(b.barkB), f(b.leafR), f(b.leafG), f(b.leafB), f(b.petalR), f(b.petalG), f(b.petalB);
    f(b.colourVar), f(b.glow);
}

template <class T>
uint32_t Bits(T v) {
    static_assert(sizeof(T) == 4);
    return std::bit_cast<uint32_t>(v);
}

}  // namespace

void BrushSettingsToBytes(const Brush& brush, uint8_t (&bytes)[kBrushSettingBytes]) {
    size_t at = 0;
    ForEachSetting(brush, [&](auto v) {
        const uint32_t u = Bits(v);
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(u >> (8 * i));
    });
}

void BrushSettingsFromBytes(const uint8_t* bytes, size_t count, Brush& brush) {
    uint8_t block[kBrushSettingBytes];
    BrushSettingsToBytes(brush, block);
    if (bytes) std::memcpy(block, bytes, std::min(count, kBrushSettingBytes));
    size_t at = 0;
    ForEachSetting(brush, [&](auto& field) {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(block[at++]) << (8 * i);
        field = std::bit_cast<std::remove_reference_t<decltype(field)>>(u);
    });
}

}  // namespace wh
