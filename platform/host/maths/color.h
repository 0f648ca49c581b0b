// Colours of the host: three floats, and three with alpha, nominally 0 .. 1.
#pragma once

class Color {
public:
  float r = 0.0f, g = 0.0f, b = 0.0f;

  Color() = default;
  constexpr Color(float R, float G, float B) : r(R), g(G), b(B) {}
};

class AColor {
public:
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  AColor() = default;
  constexpr AColor(float R, float G, float B, float A = 1.0f) : r(R), g(G), b(B), a(A) {}
  constexpr explicit AColor(const Color& c, float A = 1.0f) : r(c.r), g(c.g), b(c.b), a(A) {}
};
