/*
 * Tests the host's core maths and timing types: Point3 products, row-vector Matrix3 transforms
 * with translation in row 3, inverses (including singular and tiny-scale cases), Box3 growth and
 * corners, Class_ID parts, Interval intersection, and the settable ticks per frame and unit scale.
 * Matrices act on row vectors, so p * (a * b) equals (p * a) * b and the left operand applies
 * first. The time and unit tests change process-wide settings through the test control, so they
 * reset them before and after to leave the defaults for other tests.
 */
#include "platform/host/maths/box3.h"
#include "platform/host/core/class_id.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/maths/matrix3.h"
#include "platform/host/core/time_value.h"
#include "platform/host/core/units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares component by component within eps, since transformed points carry float rounding.
void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A rotation about z by 30 degrees, a non-uniform scale and a translation.
Matrix3 SampleTransform() {
  // 0.5235988 radians is 30 degrees; rows 0 and 1 hold the rotated x and y axes.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  Matrix3 m(Point3(c, s, 0.0f), Point3(-s, c, 0.0f), Point3(0.0f, 0.0f, 1.0f), Point3(0.0f, 0.0f, 0.0f));
  // Scale and Translate change m in place, after the rotation.
  m.Scale(Point3(2.0f, 1.0f, 0.5f));
  m.Translate(Point3(10.0f, -4.0f, 3.0f));
  return m;
}

}  // namespace

TEST(Point3, ProductsAndNormalize) {
  EXPECT_FLOAT_EQ(DotProd(Point3(1, 2, 3), Point3(4, 5, 6)), 32.0f);
  ExpectNear(CrossProd(Point3::XAxis, Point3::YAxis), Point3::ZAxis);
  EXPECT_FLOAT_EQ(Length(Point3(3, 4, 0)), 5.0f);
  ExpectNear(Normalize(Point3(0, 0, 7)), Point3::ZAxis);
  // Normalizing a zero vector yields zero rather than dividing by zero.
  ExpectNear(Normalize(Point3(0, 0, 0)), Point3(0, 0, 0));
}

TEST(Matrix3, RowVectorsWithTranslationInRowThree) {
  Matrix3 m;
  m.SetRow(0, Point3(0, 1, 0));
  m.SetRow(1, Point3(-1, 0, 0));
  m.SetTrans(Point3(5, 6, 7));
  // (1,0,0) picks row 0 and adds the translation: (0,1,0) + (5,6,7) = (5,7,7).
  ExpectNear(Point3(1, 0, 0) * m, Point3(5, 7, 7));
  // VectorTransform leaves out row 3, so only row 0 remains.
  ExpectNear(VectorTransform(m, Point3(1, 0, 0)), Point3(0, 1, 0));
  ExpectNear(m.GetRow(3), Point3(5, 6, 7));
}

TEST(Matrix3, ProductAppliesLeftOperandFirst) {
  const Matrix3 a = TransMatrix(Point3(1, 0, 0));
  const Matrix3 b = ScaleMatrix(Point3(2, 2, 2));
  const Point3 p(1, 1, 1);
  ExpectNear(p * (a * b), (p * a) * b);
  // Translating first gives (2,1,1), then scaling by 2 gives (4,2,2); the other order gives
  // (2,2,2) + (1,0,0) = (3,2,2).
  ExpectNear(p * (a * b), Point3(4, 2, 2));
  ExpectNear(p * (b * a), Point3(3, 2, 2));
}

TEST(Matrix3, InverseUndoesTransform) {
  const Matrix3 m = SampleTransform();
  const Matrix3 inv = Inverse(m);
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, -2, 3), Point3(100, 50, -20)})
    ExpectNear((p * m) * inv, p, 1e-3f);
  EXPECT_TRUE((m * inv) == (m * inv));
  const Matrix3 id = m * inv;
  for (int i = 0; i < 4; ++i) ExpectNear(id.GetRow(i), Matrix3().GetRow(i), 1e-5f);
  // The camera frame is read from the inverse of a world-to-camera matrix.
  Matrix3 camToWorld;
  camToWorld.SetTrans(Point3(3, 4, 5));
  ExpectNear(Inverse(Inverse(camToWorld)).GetTrans(), Point3(3, 4, 5));
}

TEST(Matrix3, SingularInverseIsIdentity) {
  Matrix3 flat;
  flat.SetRow(2, Point3(0, 0, 0));
  // A zero row leaves no inverse, and Inverse falls back to the identity.
  EXPECT_TRUE(Inverse(flat).IsIdentity());
  // A scale whose inverse is beyond float range counts as singular.
  EXPECT_TRUE(Inverse(ScaleMatrix(Point3(1e-39f, 1e-39f, 1e-39f))).IsIdentity());
}

TEST(Matrix3, TinyScalesInvertWhereTheirDeterminantLeavesFloatRange) {
  // Uniform scale 1e-13: the determinant 1e-39 has no float reciprocal, the inverse does.
  for (float s : {1e-13f, 1e-20f}) {
    Matrix3 m = ScaleMatrix(Point3(s, s, s));
    m.SetTrans(Point3(2.0f * s, 0.0f, -s));
    const Matrix3 inv = Inverse(m);
    // Compared as a ratio to 1/s, because the entries are near 1e13 or 1e20 and absolute error
    // would be large.
    EXPECT_NEAR(inv.GetRow(0).x / (1.0f / s), 1.0f, 1e-5f) << s;
    EXPECT_NEAR(inv.GetRow(2).z / (1.0f / s), 1.0f, 1e-5f) << s;
    const Point3 p(3.0f, -4.0f, 5.0f);
    const Point3 back = (p * m) * inv;
    EXPECT_NEAR(back.x, p.x, 1e-3f) << s;
    EXPECT_NEAR(back.y, p.y, 1e-3f) << s;
    EXPECT_NEAR(back.z, p.z, 1e-3f) << s;
  }
}

TEST(Box3, GrowsFromEmptyAndTransforms) {
  Box3 b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.Contains(Point3(0, 0, 0)));
  b += Point3(1, 2, 3);
  EXPECT_FALSE(b.IsEmpty());
  b += Point3(-1, 5, 0);
  ExpectNear(b.Min(), Point3(-1, 2, 0));
  ExpectNear(b.Max(), Point3(1, 5, 3));
  ExpectNear(b[0], b.pmin);
  ExpectNear(b[7], b.pmax);
  // Corner 5 takes max x, min y and max z.
  ExpectNear(b[5], Point3(1, 2, 3));
  // Translating by 10 along x moves min x from -1 to 9.
  const Box3 moved = b * TransMatrix(Point3(10, 0, 0));
  ExpectNear(moved.Min(), Point3(9, 2, 0));
  Box3 empty;
  // Adding an empty box changes nothing.
  b += empty;
  ExpectNear(b.Max(), Point3(1, 5, 3));
}

TEST(ClassIds, PartsAndSuperclasses) {
  constexpr Class_ID id(0x5E2C1B01, 0x1A7D93C5);
  EXPECT_EQ(id.PartA(), 0x5E2C1B01u);
  EXPECT_EQ(id.PartB(), 0x1A7D93C5u);
  EXPECT_NE(id, Class_ID(0x5E2C1B01, 0));
  EXPECT_EQ(GEOMOBJECT_CLASS_ID, 0x10u);
  EXPECT_EQ(OSM_CLASS_ID, 0x810u);
  EXPECT_EQ(RENDER_ELEMENT_CLASS_ID, 0x1150u);
}

TEST(Interval, IntersectionInstantAndForever) {
  EXPECT_TRUE(FOREVER.InInterval(0));
  EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
  EXPECT_FALSE(NEVER.InInterval(0));
  Interval v = FOREVER;
  v &= Interval(0, 100);
  v &= Interval(50, 200);
  EXPECT_EQ(v, Interval(50, 100));
  v &= Interval(150, 300);
  // (50,100) and (150,300) do not overlap.
  EXPECT_TRUE(v.Empty());
  Interval i;
  i.SetInstant(160);
  EXPECT_TRUE(i.InInterval(160));
  EXPECT_FALSE(i.InInterval(161));
}

TEST(Time, TicksPerFrameIsSettable) {
  simhost::testcontrol::ResetCore();
  EXPECT_EQ(TIME_TICKSPERSEC, 4800);
  EXPECT_EQ(GetTicksPerFrame(), 160);
  EXPECT_EQ(GetFrameRate(), 30);
  simhost::testcontrol::SetTicksPerFrame(200);
  // 4800 ticks per second over 200 ticks per frame gives 24 frames per second.
  EXPECT_EQ(GetFrameRate(), 24);
  simhost::testcontrol::SetTicksPerFrame(0);  // refused
  EXPECT_EQ(GetTicksPerFrame(), 200);
  simhost::testcontrol::ResetCore();
}

TEST(Units, SystemUnitScaleIsSettable) {
  simhost::testcontrol::ResetCore();
  EXPECT_DOUBLE_EQ(GetSystemUnitScale(UNITS_METERS), 1.0);
  simhost::testcontrol::SetSystemUnitScaleMeters(0.01);
  EXPECT_DOUBLE_EQ(GetSystemUnitScale(UNITS_METERS), 0.01);
  EXPECT_NEAR(GetSystemUnitScale(UNITS_CENTIMETERS), 1.0, 1e-12);
  // One system unit of 0.01 m expressed in inches is 0.01 / 0.0254.
  EXPECT_NEAR(GetSystemUnitScale(UNITS_INCHES), 0.01 / 0.0254, 1e-12);
  simhost::testcontrol::SetSystemUnitScaleMeters(0.0);
  // Zero and NaN are stored as given, unlike the refused zero ticks per frame.
  EXPECT_EQ(GetSystemUnitScale(UNITS_METERS), 0.0);
  simhost::testcontrol::SetSystemUnitScaleMeters(std::nan(""));
  EXPECT_TRUE(std::isnan(GetSystemUnitScale(UNITS_METERS)));
  simhost::testcontrol::ResetCore();
}
