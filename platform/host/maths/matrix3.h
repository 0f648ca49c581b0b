// The host's affine matrix: four rows of three floats. Points are row vectors
// multiplied on the left (p * M); row 3 holds the translation, so A * B applies
// A first, then B.
#pragma once

#include "platform/host/maths/point3.h"

class Matrix3 {
public:
  // Identity by default: an uninitialised transform is never what a caller wants.
  Matrix3() { IdentityMatrix(); }
  explicit Matrix3(int init) { if (init) IdentityMatrix(); else Zero(); }
  Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3) {
    m_[0] = r0; m_[1] = r1; m_[2] = r2; m_[3] = r3;
  }

  void IdentityMatrix();
  void Zero();
  bool IsIdentity() const;

  Point3 GetRow(int i) const { return m_[i]; }
  void SetRow(int i, const Point3& p) { m_[i] = p; }
  Point3 GetTrans() const { return m_[3]; }
  void SetTrans(const Point3& p) { m_[3] = p; }
  void NoTrans() { m_[3] = Point3(0.0f, 0.0f, 0.0f); }
  Point3& operator[](int i) { return m_[i]; }
  const Point3& operator[](int i) const { return m_[i]; }

  // Post-multiplied operations: the transform is applied after this matrix.
  void Translate(const Point3& p) { m_[3] += p; }
  void Scale(const Point3& s, bool trans = true);
  void Invert();

  Matrix3 operator*(const Matrix3& b) const;
  Matrix3& operator*=(const Matrix3& b) { *this = *this * b; return *this; }
  bool operator==(const Matrix3& b) const;
  bool operator!=(const Matrix3& b) const { return !(*this == b); }

  // Determinant of the 3x3 part.
  float Determinant() const;

private:
  Point3 m_[4];
};

// p * M: the point transformed, translation included.
Point3 operator*(const Point3& p, const Matrix3& m);
// The direction transformed, translation ignored.
Point3 VectorTransform(const Matrix3& m, const Point3& v);
Point3 VectorTransform(const Point3& v, const Matrix3& m);
// Inverse of an affine matrix; a singular one gives the identity.
Matrix3 Inverse(const Matrix3& m);
Matrix3 TransMatrix(const Point3& p);
Matrix3 ScaleMatrix(const Point3& s);
