/*
 * Implements Matrix3 and the Box3 operations that rely on it, in row-vector algebra: rows 0 to 2
 * are the linear part and row 3 the translation. Products and point transforms all reduce to
 * VectorTransform and Point3 * Matrix3. Inverse works in double and returns the identity whenever
 * the result is singular or out of float range. Box3 growth treats an empty box as a signal to
 * take the first point as both corners.
 */
#include "platform/host/maths/box3.h"
#include "platform/host/maths/matrix3.h"

#include <array>
#include <cmath>

const Point3 Point3::Origin(0.0f, 0.0f, 0.0f);
const Point3 Point3::XAxis(1.0f, 0.0f, 0.0f);
const Point3 Point3::YAxis(0.0f, 1.0f, 0.0f);
const Point3 Point3::ZAxis(0.0f, 0.0f, 1.0f);

void Matrix3::IdentityMatrix() {
  m_[0] = Point3(1.0f, 0.0f, 0.0f);
  m_[1] = Point3(0.0f, 1.0f, 0.0f);
  m_[2] = Point3(0.0f, 0.0f, 1.0f);
  m_[3] = Point3(0.0f, 0.0f, 0.0f);
}

void Matrix3::Zero() {
  for (Point3& r : m_) r = Point3(0.0f, 0.0f, 0.0f);
}

// Exact comparison with a default-constructed (identity) matrix, with no tolerance.
bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

void Matrix3::Scale(const Point3& s, bool trans) {
  // trans false leaves the translation row unscaled.
  for (int i = 0; i < 3; ++i) m_[i] = m_[i] * s;
  if (trans) m_[3] = m_[3] * s;
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 r(0);
  // Row i of A * B is A's row i carried through B's linear part.
  for (int i = 0; i < 3; ++i) r.m_[i] = VectorTransform(b, m_[i]);
  // A's translation goes through all of B as a point: translate (1, 0, 0) then scale 2 gives (2,
  // 0, 0).
  r.m_[3] = m_[3] * b;
  return r;
}

bool Matrix3::operator==(const Matrix3& b) const {
  for (int i = 0; i < 4; ++i)
    if (m_[i] != b.m_[i]) return false;
  return true;
}

float Matrix3::Determinant() const {
  // Scalar triple product of the three linear rows.
  return DotProd(m_[0], CrossProd(m_[1], m_[2]));
}

void Matrix3::Invert() { *this = Inverse(*this); }

Point3 operator*(const Point3& p, const Matrix3& m) {
  return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
}

Point3 VectorTransform(const Matrix3& m, const Point3& v) {
  return m[0] * v.x + m[1] * v.y + m[2] * v.z;
}

Point3 VectorTransform(const Point3& v, const Matrix3& m) { return VectorTransform(m, v); }

Matrix3 Inverse(const Matrix3& m) {
  // In double: a tiny scale has a determinant (and a reciprocal) beyond float range
  // while its inverse fits. An inverse that does not fit is treated as singular.
  using D3 = std::array<double, 3>;
  auto row = [&m](int i) { return D3{m[i].x, m[i].y, m[i].z}; };
  auto cross = [](const D3& u, const D3& v) {
    return D3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  const D3 r0 = row(0), r1 = row(1), r2 = row(2), t = row(3);
  // Rows of the inverse 3x3 are the columns of the adjugate divided by det.
  const D3 c[3] = {cross(r1, r2), cross(r2, r0), cross(r0, r1)};
  const double det = r0[0] * c[0][0] + r0[1] * c[0][1] + r0[2] * c[0][2];
  // A zero or overflowing determinant falls back to the identity, as the header states.
  if (det == 0.0 || !std::isfinite(det)) return Matrix3();
  const double k = 1.0 / det;
  double inv[4][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = c[j][i] * k;
  // The new translation is minus t through the inverse linear part, so a pure translation (3, 0,
  // 0) inverts to (-3, 0, 0).
  for (int j = 0; j < 3; ++j) inv[3][j] = -(t[0] * inv[0][j] + t[1] * inv[1][j] + t[2] * inv[2][j]);
  Point3 rows[4];
  for (int i = 0; i < 4; ++i) {
    rows[i] = Point3(static_cast<float>(inv[i][0]), static_cast<float>(inv[i][1]), static_cast<float>(inv[i][2]));
    // A value finite in double can still overflow float; any infinite component means the identity
    // instead.
    if (!std::isfinite(rows[i].x) || !std::isfinite(rows[i].y) || !std::isfinite(rows[i].z)) return Matrix3();
  }
  return Matrix3(rows[0], rows[1], rows[2], rows[3]);
}

Matrix3 TransMatrix(const Point3& p) {
  Matrix3 r;
  r.SetTrans(p);
  return r;
}

Matrix3 ScaleMatrix(const Point3& s) {
  Matrix3 r;
  r.Scale(s);
  return r;
}

Box3& Box3::operator+=(const Point3& p) {
  // The first point replaces both corners, so the ±1e30 sentinels never mix with real coordinates.
  if (IsEmpty()) {
    pmin = pmax = p;
    return *this;
  }
  pmin = Point3(std::fmin(pmin.x, p.x), std::fmin(pmin.y, p.y), std::fmin(pmin.z, p.z));
  pmax = Point3(std::fmax(pmax.x, p.x), std::fmax(pmax.y, p.y), std::fmax(pmax.z, p.z));
  return *this;
}

Box3& Box3::operator+=(const Box3& b) {
  // An empty box adds nothing; otherwise its two extreme corners suffice.
  if (b.IsEmpty()) return *this;
  *this += b.pmin;
  *this += b.pmax;
  return *this;
}

bool Box3::Contains(const Point3& p) const {
  // An empty box contains nothing; the faces count as inside.
  return !IsEmpty() && p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y &&
         p.z >= pmin.z && p.z <= pmax.z;
}

Point3 Box3::operator[](int i) const {
  return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z);
}

Box3 Box3::operator*(const Matrix3& m) const {
  Box3 r;
  if (IsEmpty()) return r;
  // All eight corners, since a rotation may carry any one of them to an extreme; the result stays
  // axis-aligned and can be larger than the rotated box.
  for (int i = 0; i < 8; ++i) r += (*this)[i] * m;
  return r;
}
