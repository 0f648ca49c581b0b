// Packed little-endian fields on the chunk streams. Records are copied as
// they lie in memory, which is their stored layout on a little-endian host.
#pragma once

#include "platform/host/files/chunk_io.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

static_assert(std::endian::native == std::endian::little, "the chunk is stored little-endian as it lies in memory");

namespace scene_chunk {

inline bool WriteAll(ISave* save, const void* bytes, std::size_t n) {
  if (n > std::numeric_limits<ULONG>::max()) return false;
  ULONG written = 0;
  return save->Write(bytes, static_cast<ULONG>(n), &written) == IO_OK && written == n;
}

inline bool WriteI32(ISave* save, std::int32_t v) { return WriteAll(save, &v, sizeof v); }

// Reads exactly n bytes; false when the stream came up short.
inline bool ReadAll(ILoad* load, void* bytes, std::size_t n) {
  if (n > std::numeric_limits<ULONG>::max()) return false;
  ULONG got = 0;
  return load->Read(bytes, static_cast<ULONG>(n), &got) == IO_OK && got == n;
}

inline bool ReadI32(ILoad* load, std::int32_t& v) { return ReadAll(load, &v, sizeof v); }

// Passes over n bytes in small pieces, so that a length claimed by damaged
// bytes costs no memory; false when the stream ends first.
inline bool SkipBytes(ILoad* load, std::uint64_t n) {
  std::uint8_t piece[4096];
  while (n > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof piece));
    if (!ReadAll(load, piece, step)) return false;
    n -= step;
  }
  return true;
}

}  // namespace scene_chunk
