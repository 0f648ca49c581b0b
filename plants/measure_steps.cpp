/*
 * Maps city material ids to display classes, with every unlisted id in class 7, and hashes a float
 * by its raw bits, so 0.0f and -0.0f hash differently.
 */
#include "plants/measure_steps.h"

#include <cstring>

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
