// Small single-precision vector maths for the host-side engines.
#pragma once

#include <cmath>

namespace wh {

inline constexpr float kPi = 3.14159265358979323846f;

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // Any index other than 0 or 1 yields z, so an out-of-range index never reads outside the
    // struct.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

// The left operand is taken by value, so the compound operator changes only that copy.
constexpr Vec3 operator+(Vec3 a, const Vec3& b) { return a += b; }
constexpr Vec3 operator-(Vec3 a, const Vec3& b) { return a -= b; }
constexpr Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return a *= s; }
constexpr Vec3 operator*(float s, Vec3 a) { return a *= s; }
constexpr Vec3 operator/(Vec3 a, float s) { return a /= s; }
// Components are compared exactly, so a NaN in either vector makes them unequal.
constexpr bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: Cross((1,0,0), (0,1,0)) gives (0,0,1).
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Mul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// When a component of a is NaN, the comparison is false and b's component is taken. A NaN in b
// passes through. Max behaves the same way.
constexpr Vec3 Min(const Vec3& a, const Vec3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 Max(const Vec3& a, const Vec3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// t is not clamped. For example, a = (0,0,0), b = (4,8,0) and t = 0.25 give (1,2,0), and t = 2
// extrapolates to (8,16,0).
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Unit vector of a; a vector of length `eps` or less gives `fallback`.
inline Vec3 Normalize(const Vec3& a, const Vec3& fallback = {0.0f, 0.0f, 1.0f}, float eps = 1e-12f) {
    const float len = Length(a);
    // For example, (3,4,0) has length 5 and becomes (0.6,0.8,0).
    return len > eps ? a / len : fallback;
}

// A NaN v fails both comparisons and is returned unchanged.
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

// NaN-safe clamp: a NaN becomes `lo` (standard clamps let NaN through).
constexpr float ClampNanLow(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// The result is false when any component is NaN or infinite.
inline bool IsFinite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

}  // namespace wh
