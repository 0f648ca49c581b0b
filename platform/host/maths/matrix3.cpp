#include "platform/host/maths/box3.h"
#include "platform/host/maths/matrix3.h"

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

bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

void Matrix3::Scale(const Point3& s, bool trans) {
  for (int i = 0; i < 3; ++i) m_[i] = m_[i] * s;
  if (trans) m_[3] = m_[3] * s;
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 r(0);
  for (int i = 0; i < 3; ++i) r.m_[i] = VectorTransform(b, m_[i]);
  r.m_[3] = m_[3] * b;
  return r;
}

bool Matrix3::operator==(const Matrix3& b) const {
  for (int i = 0; i < 4; ++i)
    if (m_[i] != b.m_[i]) return false;
  return true;
}

float Matrix3::Determinant() const {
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
  const float det = m.Determinant();
  if (det == 0.0f || !std::isfinite(det)) return Matrix3();
  // Rows of the inverse 3x3 are the columns of the adjugate divided by det.
  const Point3 c0 = CrossProd(m[1], m[2]);
  const Point3 c1 = CrossProd(m[2], m[0]);
  const Point3 c2 = CrossProd(m[0], m[1]);
  const float k = 1.0f / det;
  Matrix3 r(Point3(c0.x * k, c1.x * k, c2.x * k), Point3(c0.y * k, c1.y * k, c2.y * k),
            Point3(c0.z * k, c1.z * k, c2.z * k), Point3(0.0f, 0.0f, 0.0f));
  r.SetTrans(-VectorTransform(r, m.GetTrans()));
  return r;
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
  if (IsEmpty()) {
    pmin = pmax = p;
    return *this;
  }
  pmin = Point3(std::fmin(pmin.x, p.x), std::fmin(pmin.y, p.y), std::fmin(pmin.z, p.z));
  pmax = Point3(std::fmax(pmax.x, p.x), std::fmax(pmax.y, p.y), std::fmax(pmax.z, p.z));
  return *this;
}

Box3& Box3::operator+=(const Box3& b) {
  if (b.IsEmpty()) return *this;
  *this += b.pmin;
  *this += b.pmax;
  return *this;
}

bool Box3::Contains(const Point3& p) const {
  return !IsEmpty() && p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y &&
         p.z >= pmin.z && p.z <= pmax.z;
}

Point3 Box3::operator[](int i) const {
  return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z);
}

Box3 Box3::operator*(const Matrix3& m) const {
  Box3 r;
  if (IsEmpty()) return r;
  for (int i = 0; i < 8; ++i) r += (*this)[i] * m;
  return r;
}
