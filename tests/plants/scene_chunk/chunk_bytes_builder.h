// Scene-file streams built byte by byte for the chunk tests, independent of
// the writer under test.
#pragma once

#include "growth/generator/brush.h"
#include "plants/paint/painted_item.h"
#include "plants/scene_chunk/legacy_block.h"
#include "plants/paint/paint_settings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chunk_test {

// A growing byte buffer for building streams. Each writer appends in little-endian order and
// returns *this, so records chain, as in Bytes().I32(2).Append(other).
struct Bytes {
  std::vector<std::uint8_t> b;

  Bytes& Raw(const void* p, std::size_t n) {
    const auto* q = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), q, q + n);
    return *this;
  }
  Bytes& I32(std::int32_t v) {
    // Shifting the unsigned value writes the low byte first on any host and keeps negatives exact:
    // -1 gives FF FF FF FF, and 0x5E03 gives 03 5E 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& U32(std::uint32_t v) { return I32(static_cast<std::int32_t>(v)); }
  // Copies the float's bit pattern unchanged, so NaN and infinities can be written.
  Bytes& F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Bytes& U8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& Append(const Bytes& other) { return Raw(other.b.data(), other.b.size()); }
  std::size_t size() const { return b.size(); }
};

// A chunk header (id, length of header and contents) and the contents.
inline std::vector<std::uint8_t> Chunk(std::uint16_t id, const Bytes& payload) {
  // The id goes in as two bytes, low first. The length counts the six header bytes as well, so an
  // empty payload under 0x5E03 gives 03 5E 06 00 00 00.
  Bytes out;
  out.U8(static_cast<std::uint8_t>(id & 0xFF)).U8(static_cast<std::uint8_t>(id >> 8));
  out.U32(static_cast<std::uint32_t>(payload.size() + 6)).Append(payload);
  return out.b;
}

// Eleven 4-byte fields, 44 bytes, in the order the chunk stores them.
inline Bytes PaintSettingsBytes(const PaintSettings& s) {
  Bytes out;
  out.I32(s.brushIndex).F32(s.size).F32(s.density).F32(s.sizeVariation).F32(s.spread).F32(s.eraseRadius);
  out.F32(s.eraseStrength).I32(s.eraseOnlySelected).I32(s.paintOn).F32(s.groundHeight).I32(s.showCircle);
  return out;
}

// Twelve 4-byte fields, 48 bytes, so the version, the settings and this block end at byte 96 of
// the contents.
inline Bytes LegacyBytes(const LegacyBlock& l) {
  Bytes out;
  out.I32(l.int0).F32(l.float4);
  for (float f : l.floats8) out.F32(f);
  out.F32(l.float40).I32(l.int44);
  return out;
}

// A brush record with explicit lengths: nameLength may differ from the bytes
// given, settings are written as given.
inline Bytes BrushRecord(const std::string& name, const std::vector<std::uint8_t>& settings) {
  // Name length, name bytes, settings length, settings bytes. Each length written here is the size
  // of the bytes that follow it.
  Bytes out;
  out.I32(static_cast<std::int32_t>(name.size())).Raw(name.data(), name.size());
  out.I32(static_cast<std::int32_t>(settings.size())).Raw(settings.data(), settings.size());
  return out;
}

inline std::vector<std::uint8_t> SettingBytes(const wh::Brush& brush) {
  // Fills a buffer of the library's stored brush size and returns it as a vector.
  std::uint8_t bytes[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(brush, bytes);
  return {bytes, bytes + sizeof bytes};
}

inline Bytes BrushRecord(const wh::Brush& brush) { return BrushRecord(brush.name, SettingBytes(brush)); }

// An item record; the flag byte only for version 2.
inline Bytes ItemRecord(const PaintedItem& item, int version, std::int32_t pointCount) {
  // The fixed part is snapshot, stroke byte, scale, density, units per metre, seed, the flag byte
  // in version 2 only, position, normal and point count. That is 50 bytes in version 2 and 49 in
  // version 1, followed by 24 bytes per point. The count is written as passed, but the points
  // written are always the ones the item holds, so a record can claim more than it carries.
  Bytes out;
  out.I32(item.snapshot).U8(item.isStroke).F32(item.scale).F32(item.density).F32(item.unitsPerMetre).U32(item.seed);
  if (version >= 2) out.U8(item.flag);
  for (float v : item.position) out.F32(v);
  for (float v : item.normal) out.F32(v);
  out.I32(pointCount);
  for (const wh::StrokePoint& p : item.points) {
    for (float v : p.position) out.F32(v);
    for (float v : p.normal) out.F32(v);
  }
  return out;
}
inline Bytes ItemRecord(const PaintedItem& item, int version = 2) {
  return ItemRecord(item, version, static_cast<std::int32_t>(item.points.size()));
}

// A whole payload: version, settings, the reserved block (version 2), the lists.
inline Bytes Payload(int version, const PaintSettings& settings, const LegacyBlock& legacy,
                     const std::vector<wh::Brush>& brushes, const std::vector<wh::Brush>& snapshots,
                     const std::vector<PaintedItem>& items) {
  // Items are written in the form of the given version; version 1 gets no reserved block and no
  // flag bytes.
  Bytes out;
  out.I32(version).Append(PaintSettingsBytes(settings));
  if (version >= 2) out.Append(LegacyBytes(legacy));
  out.I32(static_cast<std::int32_t>(brushes.size()));
  for (const wh::Brush& b : brushes) out.Append(BrushRecord(b));
  out.I32(static_cast<std::int32_t>(snapshots.size()));
  for (const wh::Brush& b : snapshots) out.Append(BrushRecord(b));
  out.I32(static_cast<std::int32_t>(items.size()));
  for (const PaintedItem& item : items) out.Append(ItemRecord(item, version));
  return out;
}

}  // namespace chunk_test
