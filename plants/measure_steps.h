// The plant object's own host-free steps of a measuring pass: the surface
// classes of the samples and the word hash that tells when the targets changed.
#pragma once

#include <cstdint>

// The display class (0..7) of a sample from its triangle's city material id.
uint8_t SurfaceClassOf(uint32_t materialId);

// 64-bit FNV-1a over 32-bit words: each word is XORed in whole, then multiplied.
struct WordHash {
  uint64_t h = 0xCBF29CE484222325ull;
  void Add(uint32_t word) { h = (h ^ word) * 0x100000001B3ull; }
  void AddFloat(float f);
};
