// Three-float vector of the host, with the free functions plug-ins call.
#pragma once

#include <cmath>

class Point3 {
public:
  // Zero by default, so Point3() is the origin.
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Point3() = default;
  constexpr Point3(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
  // Narrows to float; with the int overload, literals such as Point3(1, 0, 0) or Point3(1.0, 0.0,
  // 0.0) each find an exact match.
  Point3(double X, double Y, double Z)
      : x(static_cast<float>(X)), y(static_cast<float>(Y)), z(static_cast<float>(Z)) {}
  Point3(int X, int Y, int Z)
      : x(static_cast<float>(X)), y(static_cast<float>(Y)), z(static_cast<float>(Z)) {}
  // Reads p[0], p[1] and p[2]; p must hold at least three floats.
  explicit Point3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

  // Any index other than 0 or 1 yields z, so 5 reads z.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  Point3 operator-() const { return {-x, -y, -z}; }
  Point3 operator+(const Point3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Point3 operator-(const Point3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Point3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // Dividing by zero follows float rules and gives infinities or NaNs.
  Point3 operator/(float s) const { return {x / s, y / s, z / s}; }
  // Component-wise product, as the host defines it for two points.
  Point3 operator*(const Point3& b) const { return {x * b.x, y * b.y, z * b.z}; }
  Point3& operator+=(const Point3& b) { x += b.x; y += b.y; z += b.z; return *this; }
  Point3& operator-=(const Point3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
  Point3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Point3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  // Exact comparison with no tolerance.
  bool operator==(const Point3& b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const Point3& b) const { return !(*this == b); }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }
  // A zero vector stays zero rather than turning into NaNs.
  Point3 Normalize() const {
    const float l = Length();
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    return l > 0.0f ? Point3(x / l, y / l, z / l) : Point3(0.0f, 0.0f, 0.0f);
  }
  Point3& Set(float X, float Y, float Z) { x = X; y = Y; z = Z; return *this; }

  static const Point3 Origin;
  static const Point3 XAxis;
  static const Point3 YAxis;
  static const Point3 ZAxis;
};

// Lets the scalar come first: 2 * p equals p * 2.
inline Point3 operator*(float s, const Point3& p) { return p * s; }
inline float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3 CrossProd(const Point3& a, const Point3& b) {
  // Right-handed: CrossProd(XAxis, YAxis) is ZAxis.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Point3& p) { return p.Length(); }
inline float LengthSquared(const Point3& p) { return p.LengthSquared(); }
inline Point3 Normalize(const Point3& p) { return p.Normalize(); }
// The same as Normalize, zero-vector case included.
inline Point3 FNormalize(const Point3& p) { return p.Normalize(); }
