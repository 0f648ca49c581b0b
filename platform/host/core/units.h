// The scene's system unit and its scale.
#pragma once

inline constexpr int UNITS_INCHES = 0;
inline constexpr int UNITS_FEET = 1;
inline constexpr int UNITS_MILES = 2;
inline constexpr int UNITS_MILLIMETERS = 3;
inline constexpr int UNITS_CENTIMETERS = 4;
inline constexpr int UNITS_METERS = 5;
inline constexpr int UNITS_KILOMETERS = 6;

// Length of one system unit expressed in the given unit type. An unknown type
// answers in metres.
double GetSystemUnitScale(int type);
