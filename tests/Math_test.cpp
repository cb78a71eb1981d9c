// Math value types: vectors, matrices, quaternion, plane, bounding box and
// frustum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Core_File.h"
#include "math/Math_Color.h"

#include "math/Math_BoundingBox.h"
#include "math/Math_ClassifyResult.h"
#include "math/Math_Circle2D.h"
#include "math/Math_Frustum.h"
#include "math/Math_Line2D.h"
#include "math/Math_Matrix3x3.h"
#include "math/Math_Matrix4x4.h"
#include "math/Math_Plane.h"
#include "math/Math_Quaternion.h"
#include "math/Math_Ray2D.h"
#include "math/Math_Sphere.h"
#include "math/Math_Vector2D.h"

using namespace Math;

namespace {

// Per-component absolute tolerance shared by the Near helpers and the EXPECT_NEAR checks below.
constexpr float kEps = 1e-4f;

::testing::AssertionResult Near(const Vector2D& got, const Vector2D& want, float eps = kEps) {
  // Passes when each component is within eps, with the bound inclusive, so an eps of 0 asks for
  // exact equality; on failure both vectors are printed for the message.
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ") != (" << want.x
                                       << ", " << want.y << ")";
}

::testing::AssertionResult Near(const Vector3D& got, const Vector3D& want, float eps = kEps) {
  // Same inclusive per-component rule as the 2D form, over x, y and z.
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps &&
      std::fabs(got.z - want.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z
                                       << ") != (" << want.x << ", " << want.y << ", " << want.z
                                       << ")";
}

::testing::AssertionResult Near(const Matrix4x4& got, const Matrix4x4& want, float eps = kEps) {
  // Compares all 16 elements in storage order and reports only the first one that differs; an eps
  // of 0 makes this an exact comparison, as several tests use.
  for (int i = 0; i < 16; ++i)
    if (std::fabs(got.e[i] - want.e[i]) > eps)
      return ::testing::AssertionFailure() << "e" << i << ": " << got.e[i] << " != " << want.e[i];
  return ::testing::AssertionSuccess();
}

// A general, invertible 4 x 4 matrix.
Matrix4x4 Sample4x4() {
  // The values fill e[] in storage order, and the layout is column-major, so e[12..14] = (7, -2,
  // 3) is the translation and the upper 3 x 3 is rows [2, -1, 0.5], [1, 3, 0], [0, 1, 4], with
  // determinant 2*12 + 1*4 + 0.5*1 = 28.5.
  Matrix4x4 m;
  const float v[16] = {2, 1, 0, 0, -1, 3, 1, 0, 0.5f, 0, 4, 0, 7, -2, 3, 1};
  for (int i = 0; i < 16; ++i) m.e[i] = v[i];
  return m;
}

// Takes the minimum corner first and the maximum corner second.
BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return BoundingBox(Vector3D(x0, y0, z0), Vector3D(x1, y1, z1));
}

}  // namespace

// ----------------------------------------------------------------- vectors

TEST(Vector2D, NormalizeInPlaceAndCopy) {
  // The expected in-place and copied results differ only for the very short vector; a zero vector
  // stays zero in both forms instead of becoming NaN.
  struct Case {
    Vector2D in, inPlace, copy;
  } cases[] = {
      {{3, 4}, {0.6f, 0.8f}, {0.6f, 0.8f}},
      {{0.0003f, 0}, {0.0003f, 0}, {1, 0}},  // in place: too short, left alone
      {{0, 0}, {0, 0}, {0, 0}},
      {{0, -2}, {0, -1}, {0, -1}},
  };
  for (const auto& c : cases) {
    Vector2D v = c.in;
    v.Normalize();
    EXPECT_TRUE(Near(v, c.inPlace));
    EXPECT_TRUE(Near(NormalizeVector2D(c.in), c.copy));
  }
}

// Worked values: a.Dot(b) = 1*3 + 2*(-4) = -5, |b| = sqrt(9 + 16) = 5, and c = a + b - a returns
// to b.
TEST(Vector2D, Arithmetic) {
  const Vector2D a(1, 2), b(3, -4);
  EXPECT_EQ(Vector2D(4, -2), a + b);
  EXPECT_EQ(Vector2D(-2, 6), a - b);
  EXPECT_EQ(Vector2D(2, 4), a * 2.0f);
  EXPECT_EQ(Vector2D(2, 4), 2.0f * a);
  EXPECT_EQ(Vector2D(1.5f, -2), b / 2.0f);
  EXPECT_EQ(Vector2D(-1, -2), -a);
  EXPECT_FLOAT_EQ(-5.0f, a.Dot(b));
  EXPECT_FLOAT_EQ(-5.0f, DotVector2D(a, b));
  EXPECT_FLOAT_EQ(5.0f, b.Length());
  EXPECT_TRUE(a != Vector2D(1, 2.5f));
  EXPECT_FALSE(a != Vector2D(1, 2));
  Vector2D c = a;
  c += b;
  c -= a;
  EXPECT_EQ(b, c);
  c.SetZero();
  EXPECT_EQ(Vector2D(), c);
}

TEST(Vector2D, ClosestPointOnLine) {
  // The foot (3, 0) lies past the second point (2, 0), so the projection is onto the whole line,
  // not the segment; the distance from (3, 4) is 4, and (0, 2) onto y = x gives foot (1, 1) at
  // sqrt(2).
  Vector2D foot;
  EXPECT_FLOAT_EQ(4.0f, Vector2D(3, 4).ClosestPointOnLine({0, 0}, {2, 0}, foot));
  EXPECT_TRUE(Near(foot, {3, 0}));
  EXPECT_FLOAT_EQ(std::sqrt(2.0f), Vector2D(0, 2).ClosestPointOnLine({0, 0}, {5, 5}, foot));
  EXPECT_TRUE(Near(foot, {1, 1}));

  // The line and ray forms keep the foot when the direction is zero and
  // measure to it.
  foot = Vector2D(1, 2);
  // The second argument is a zero direction here: the foot keeps its (1, 2) and the distance is to
  // it, sqrt(3*3 + 4*4) = 5.
  EXPECT_FLOAT_EQ(5.0f, Vector2D(4, 6).ClosestPointOnLine2D(Line2D({9, 9}, {0, 0}), foot));
  EXPECT_EQ(Vector2D(1, 2), foot);
  EXPECT_FLOAT_EQ(5.0f, Vector2D(4, 6).ClosestPointOnLine2D(Ray2D({9, 9}, {0, 0}), foot));
  EXPECT_EQ(Vector2D(1, 2), foot);
  // A real direction along x: (3, 2) drops to (3, 0) at distance 2.
  EXPECT_FLOAT_EQ(2.0f, Vector2D(3, 2).ClosestPointOnLine2D(Line2D({0, 0}, {1, 0}), foot));
  EXPECT_TRUE(Near(foot, {3, 0}));
}

TEST(Vector2D, DistanceAndRangeBoundsAreInclusive) {
  // The distance from (0, 0) to (3, 4) is exactly 5; the first call accepts it and lowering the
  // last argument to 2.99 rejects it.
  EXPECT_TRUE(Vector2D(0, 0).IsWithinDistance({3, 4}, 2, 3));
  EXPECT_FALSE(Vector2D(0, 0).IsWithinDistance({3, 4}, 2, 2.99f));
  // Both 4 and 6 are exactly 1 from 5 and count as in range; 6.01 does not.
  EXPECT_TRUE(IsInRange(4.0f, 5.0f, 1.0f));
  EXPECT_TRUE(IsInRange(6.0f, 5.0f, 1.0f));
  EXPECT_FALSE(IsInRange(6.01f, 5.0f, 1.0f));
}

TEST(Vector3D, NormalizeAndCross) {
  // Normalising a zero vector leaves it zero rather than dividing by zero.
  Vector3D zero;
  zero.Normalize();
  EXPECT_EQ(Vector3D(), zero);
  Vector3D v(0, 3, 4);
  v.Normalize();
  EXPECT_TRUE(Near(v, {0, 0.6f, 0.8f}));
  EXPECT_EQ(Vector3D(0, 0, 1), CrossProduct(1, 0, 0, 0, 1, 0));
  // (1,2,3) x (4,5,6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  EXPECT_EQ(Vector3D(-3, 6, -3), CrossProduct(Vector3D(1, 2, 3), Vector3D(4, 5, 6)));
}

TEST(Sphere, DefaultRadiusIsOne) { EXPECT_EQ(1.0f, Sphere().radius); }

// --------------------------------------------------------------- Matrix3x3

TEST(Matrix3x3, BuildersAndTransforms) {
  // Angles are in degrees and positive turns are counter-clockwise: (1, 0) goes to (0, 1).
  EXPECT_TRUE(Near(TransformPoint2D(RotationMatrix3x3(90), {1, 0}), {0, 1}));
  Matrix3x3 m;
  m.SetRotation(90);
  EXPECT_TRUE(Near(TransformPoint2D(m, {1, 0}), {0, 1}));
  // Each setter replaces the whole matrix: after SetRotation(90), SetScale gives (2, 3) and not a
  // turned point, and SetTranslation then maps (1, 1) to (6, 7) with no scale left.
  m.SetScale(2, 3);
  EXPECT_TRUE(Near(TransformPoint2D(m, {1, 1}), {2, 3}));
  m.SetTranslation(5, 6);
  EXPECT_TRUE(Near(TransformPoint2D(m, {1, 1}), {6, 7}));
  EXPECT_TRUE(Near(TransformPoint2D(TranslationMatrix3x3(Vector2D(5, 6)), {0, 0}), {5, 6}));

  // Row-major product: the right factor applies first.
  const Matrix3x3 tr = TranslationMatrix3x3(5, 0) * RotationMatrix3x3(90);
  // (1, 0) turns to (0, 1) and then moves by (5, 0) to (5, 1); TransformVector2D drops the
  // translation and keeps only the turn.
  EXPECT_TRUE(Near(TransformPoint2D(tr, {1, 0}), {5, 1}));
  // Directions turn but do not move.
  EXPECT_TRUE(Near(TransformVector2D(tr, {1, 0}), {0, 1}));

  // Scalar products scale all nine elements, m22 included, and leave the off-diagonal zeros at
  // zero.
  const Matrix3x3 doubled = 2.0f * Matrix3x3();
  EXPECT_EQ(2.0f, doubled.m00);
  EXPECT_EQ(0.0f, doubled.m01);
  EXPECT_EQ(2.0f, (Matrix3x3() * 2.0f).m22);
}

TEST(Matrix3x3, Invert) {
  // Scale first, then the 30 degree turn, then the translation; the inverse must undo all three
  // for p to come back.
  const Matrix3x3 m = TranslationMatrix3x3(3, -2) * RotationMatrix3x3(30) *
                      Matrix3x3(2, 0, 0, 0, 0.5f, 0, 0, 0, 1);
  Matrix3x3 inv;
  ASSERT_TRUE(InvertMatrix3x3(m, inv));
  const Vector2D p(7, -1);
  EXPECT_TRUE(Near(TransformPoint2D(inv, TransformPoint2D(m, p)), p));

  // In place.
  Matrix3x3 same = m;
  // Source and target may be the same matrix.
  ASSERT_TRUE(InvertMatrix3x3(same, same));
  EXPECT_TRUE(Near(TransformPoint2D(same, TransformPoint2D(m, p)), p));

  // Determinant 0.0004: within the guard, the target is left untouched.
  Matrix3x3 target(9, 9, 9, 9, 9, 9, 9, 9, 9);
  // The determinant is 0.02 * 0.02 * 1; the false return is the only sign of failure, so callers
  // must test it.
  EXPECT_FALSE(InvertMatrix3x3(Matrix3x3(0.02f, 0, 0, 0, 0.02f, 0, 0, 0, 1), target));
  EXPECT_EQ(9.0f, target.m00);
  EXPECT_EQ(9.0f, target.m22);
}

// --------------------------------------------------------------- Matrix4x4

TEST(Matrix4x4, LayoutIsColumnMajor) {
  // Column-major storage: the translation sits in e[12], e[13], e[14], and At(0, 3), row 0 column
  // 3, reads e[12].
  const Matrix4x4 t = TranslationMatrix4x4(1, 2, 3);
  EXPECT_EQ(1.0f, t.e[12]);
  EXPECT_EQ(2.0f, t.e[13]);
  EXPECT_EQ(3.0f, t.e[14]);
  EXPECT_EQ(t.e[12], t.At(0, 3));
  EXPECT_TRUE(Near(TransformPoint3D(t, {1, 1, 1}), {2, 3, 4}));

  const Matrix4x4 rz = RotationZMatrix4x4(90);
  EXPECT_TRUE(Near(TransformPoint3D(rz, {1, 0, 0}), {0, 1, 0}));
  Matrix4x4 filled = t;
  // The filling overload overwrites everything, including t's translation, so it matches rz
  // exactly.
  RotationZMatrix4x4(filled, 90);
  EXPECT_TRUE(Near(filled, rz, 0));

  // view x world: the world (right) factor applies first.
  EXPECT_TRUE(Near(TransformPoint3D(t * rz, {1, 0, 0}), {1, 3, 3}));
  EXPECT_TRUE(Near(TransformPoint3D(ScalingMatrix4x4(2, 3, 4), {1, 1, 1}), {2, 3, 4}));

  // With w = 1 and a bottom row of 0 0 0 1, the full 4D product equals TransformPoint3D and keeps
  // w at 1.
  const Vector4D v = Sample4x4() * Vector4D(1, 2, 3, 1);
  const Vector3D p = TransformPoint3D(Sample4x4(), {1, 2, 3});
  EXPECT_FLOAT_EQ(p.x, v.x);
  EXPECT_FLOAT_EQ(p.y, v.y);
  EXPECT_FLOAT_EQ(p.z, v.z);
  EXPECT_FLOAT_EQ(1.0f, v.w);
}

TEST(Matrix4x4, ProjectionBuilders) {
  // Maps 0..800 and 0..600 onto -1..1; depth is not scaled, so z = 5 becomes -5.
  const Matrix4x4 ortho = OrthographicMatrix4x4(0, 800, 0, 600);
  EXPECT_TRUE(Near(TransformPoint3D(ortho, {800, 600, 0}), {1, 1, 0}));
  EXPECT_TRUE(Near(TransformPoint3D(ortho, {0, 0, 0}), {-1, -1, 0}));
  EXPECT_TRUE(Near(TransformPoint3D(ortho, {400, 300, 5}), {0, 0, -5}));  // z only negated

  // The near and far planes map to depth -1 and 1 after the divide by w.
  const Matrix4x4 p = PerspectiveMatrix4x4(90, 2, 1, 100);
  // For a 90 degree angle the cotangent of 45 degrees is 1: e[5] = 1 and e[0] = 1 / aspect 2 =
  // 0.5; e[11] = -1 and e[15] = 0 put -z into w for the divide.
  EXPECT_NEAR(0.5f, p.e[0], kEps);
  EXPECT_NEAR(1.0f, p.e[5], kEps);
  EXPECT_EQ(-1.0f, p.e[11]);
  EXPECT_EQ(0.0f, p.e[15]);
  // The camera looks down -z: z = -1 (near) gives depth -1 and z = -100 (far) gives depth 1.
  const Vector4D nearPoint = p * Vector4D(0, 0, -1, 1);
  const Vector4D farPoint = p * Vector4D(0, 0, -100, 1);
  EXPECT_NEAR(-1.0f, nearPoint.z / nearPoint.w, kEps);
  EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, kEps);
}

TEST(Matrix4x4, TransposeDeterminantInverse) {
  // Transposing swaps At(1, 2) with At(2, 1) and keeps the determinant; a diagonal scale has
  // determinant 2*3*4 = 24.
  Matrix4x4 m = Sample4x4();
  m.Transpose();
  EXPECT_EQ(Sample4x4().At(1, 2), m.At(2, 1));
  EXPECT_NEAR(24.0f, ScalingMatrix4x4(2, 3, 4).Determinant(), kEps);
  EXPECT_NEAR(Sample4x4().Determinant(), m.Determinant(), kEps);

  EXPECT_TRUE(Near(Sample4x4() * InverseMatrix4x4(Sample4x4()), Matrix4x4()));
  Matrix4x4 inPlace = Sample4x4();
  ASSERT_TRUE(inPlace.Invert());
  EXPECT_TRUE(Near(inPlace * Sample4x4(), Matrix4x4()));
  // Doubling and then halving are exact in floating point, so an eps of 0 holds.
  EXPECT_TRUE(Near(Sample4x4() * 2.0f * 0.5f, Sample4x4(), 0));
}

TEST(Matrix4x4, TheTwoInversionsGuardDifferently) {
  // Singular: the free form returns a copy, the member form leaves it.
  Matrix4x4 singular = ScalingMatrix4x4(1, 0, 1);
  // The free form has no status: a singular input comes back as an unchanged copy, so callers can
  // tell only by comparing.
  EXPECT_TRUE(Near(InverseMatrix4x4(singular), singular, 0));
  EXPECT_FALSE(singular.Invert());
  EXPECT_TRUE(Near(singular, ScalingMatrix4x4(1, 0, 1), 0));

  // Determinant 0.0004: only the free form counts it as singular.
  const Matrix4x4 small = ScalingMatrix4x4(0.02f, 0.02f, 1);
  // At determinant 0.02 * 0.02 * 1 the free form still returns a copy, while the member form
  // inverts and gives e[0] = 1 / 0.02 = 50.
  EXPECT_TRUE(Near(InverseMatrix4x4(small), small, 0));
  Matrix4x4 inverted = small;
  ASSERT_TRUE(inverted.Invert());
  EXPECT_NEAR(50.0f, inverted.e[0], 1e-3f);
}

// -------------------------------------------------------------- Quaternion

TEST(Quaternion, Products) {
  // A default quaternion is the identity, so multiplying it by q yields q.
  const Quaternion q(0.5f, -0.5f, 0.5f, 0.5f);
  Quaternion id;
  id *= q;
  EXPECT_FLOAT_EQ(q.w, id.w);
  EXPECT_FLOAT_EQ(q.x, id.x);
  EXPECT_FLOAT_EQ(q.y, id.y);
  EXPECT_FLOAT_EQ(q.z, id.z);

  Vector3D axis(0, 0, 1);
  // Squaring a 90 degree turn about z must equal a 180 degree turn, even though both factors are
  // the same object.
  Quaternion r = QuaternionFromAxisAngle(axis, 90);
  r *= r;  // uses both factors' old components
  Vector3D axis2(0, 0, 1);
  const Quaternion half = QuaternionFromAxisAngle(axis2, 180);
  EXPECT_NEAR(half.w, r.w, kEps);
  EXPECT_NEAR(half.x, r.x, kEps);
  EXPECT_NEAR(half.y, r.y, kEps);
  EXPECT_NEAR(half.z, r.z, kEps);

  // A product of non-commuting rotations: (about x) then (about y).
  Vector3D ax(1, 0, 0), ay(0, 1, 0);
  // Each factor is (cos 45, sin 45 on its axis); the Hamilton product gives w = x = y = 0.5, and z
  // = x1*y2 = 0.5, with the x rotation as the left factor.
  Quaternion a = QuaternionFromAxisAngle(ax, 90);
  a *= QuaternionFromAxisAngle(ay, 90);
  EXPECT_NEAR(0.5f, a.w, kEps);
  EXPECT_NEAR(0.5f, a.x, kEps);
  EXPECT_NEAR(0.5f, a.y, kEps);
  EXPECT_NEAR(0.5f, a.z, kEps);
}

TEST(Quaternion, AxisAngleAndMatrix) {
  Vector3D axis(0, 0, 2);
  const Quaternion q = QuaternionFromAxisAngle(axis, 90);
  EXPECT_EQ(Vector3D(0, 0, 1), axis);  // the caller's axis is normalised
  EXPECT_NEAR(1.0f, q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, kEps);

  Matrix4x4 m;
  QuaternionToMatrix4x4(q, m);
  // For a 90 degree turn about z, e[0] = 1 - 2(y*y + z*z) = 0 and e[10] = 1 - 2(x*x + y*y) = 1.
  EXPECT_NEAR(0.0f, m.e[0], kEps);
  EXPECT_NEAR(-1.0f, m.e[1], kEps);  // 2(xy - zw)
  EXPECT_NEAR(1.0f, m.e[4], kEps);   // 2(xy + zw)
  EXPECT_NEAR(1.0f, m.e[10], kEps);
  EXPECT_EQ(1.0f, m.e[15]);

  // A zero quaternion stays zero rather than becoming NaN.
  Quaternion zero(0, 0, 0, 0);
  zero.Normalize();
  EXPECT_EQ(0.0f, zero.w);
}

// ------------------------------------------------------------------- Plane

TEST(Plane, FromCoefficientsPicksThePoint) {
  struct Case {
    Plane plane;
    Vector3D point;
  } cases[] = {
      {Plane(0, 0, 1, -5), {0, 0, 5}},
      {Plane(0, 2, 0.0001f, 4), {0, -2, 0}},
      {Plane(1, 0, 0, -3), {3, 0, 0}},
  };
  // The point lies on an axis whose coefficient is usable: -d/c = 5 on z, -d/b = -2 on y when z's
  // 0.0001 is too small, and -d/a = 3 on x.
  for (const auto& c : cases) EXPECT_TRUE(Near(c.plane.point, c.point));

  // From a point and a normal, d = -(normal . point) = -(0*1 + 1*2 + 0*3) = -2.
  Plane p(Vector3D(1, 2, 3), Vector3D(0, 1, 0));
  EXPECT_EQ(-2.0f, p.d);
  p.Set(0, 0, 0, 7);  // no usable coefficient: the point stays
  EXPECT_EQ(Vector3D(1, 2, 3), p.point);
  EXPECT_EQ(Vector3D(0, 0, 0), p.normal);
}

TEST(Plane, ClassifyPoint) {
  const Plane p(Vector3D(0, 0, 0), Vector3D(0, 1, 0));
  // Code 8 is the normal's side, 9 the far side and 0 on the plane; (7, 0, 1) has distance 0 from
  // the plane.
  EXPECT_EQ(8, p.ClassifyPoint({3, 2, 0}));
  EXPECT_EQ(9, p.ClassifyPoint({3, -2, 0}));
  EXPECT_EQ(0, p.ClassifyPoint({7, 0, 1}));
  // Within 0.05 of the stored point counts as on the plane, even off it.
  EXPECT_EQ(0, p.ClassifyPoint({0, 0.04f, 0}));
  EXPECT_EQ(8, p.ClassifyPoint({0, 0.06f, 0}));
}

// ------------------------------------------------------------- BoundingBox

TEST(BoundingBox, CornersAndOutwardFaces) {
  const BoundingBox b = Box(-1, -2, -3, 1, 2, 3);
  // Corners list the top face (y max) first, then the bottom, each going +x+z, -x+z, -x-z, +x-z;
  // corners[0] is the maximum and corners[6] the minimum.
  const Vector3D want[8] = {{1, 2, 3},  {-1, 2, 3},  {-1, 2, -3}, {1, 2, -3},
                            {1, -2, 3}, {-1, -2, 3}, {-1, -2, -3}, {1, -2, -3}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], b.corners[i]) << i;
  EXPECT_EQ(Vector3D(0, 0, 0), b.centre);

  // Top, bottom, front, back, right, left: a point beyond each face is in
  // front of it, the centre behind it.
  const Vector3D beyond[6] = {{0, 5, 0}, {0, -5, 0}, {0, 0, 5}, {0, 0, -5}, {5, 0, 0}, {-5, 0, 0}};
  const Vector3D axis[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(8, b.faces[f].ClassifyPoint(beyond[f]));
    EXPECT_EQ(9, b.faces[f].ClassifyPoint(b.centre));
    Vector3D n = b.faces[f].normal;
    // Face normals point outward but are not unit length, so compare them only after normalising.
    EXPECT_NE(1.0f, n.Length());  // not normalised
    n.Normalize();
    EXPECT_TRUE(Near(n, axis[f]));
  }
}

TEST(BoundingBox, FromListWithMargin) {
  const BoundingBox boxes[2] = {Box(0, 0, 0, 1, 1, 1), Box(2, -1, 0.5f, 3, 0.5f, 4)};
  // The union spans (0, -1, 0) to (3, 1, 4), centre (1.5, 0, 2); a margin of 1 grows it to (-1,
  // -2, -1) to (4, 2, 5).
  const BoundingBox merged(boxes, 2, 1.0f);
  EXPECT_EQ(Vector3D(1.5f, 0, 2), merged.centre);  // the margin does not move it
  EXPECT_EQ(Vector3D(4, 2, 5), merged.corners[0]);
  EXPECT_EQ(Vector3D(-1, -2, -1), merged.corners[6]);

  // A negative margin counts as 0: the box keeps its extent.
  const BoundingBox one = Box(-1, -1, -1, 2, 3, 4);
  const BoundingBox same(&one, 1, -5.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(one.corners[i], same.corners[i]);

  // No boxes: the default box, not a read past the list.
  const BoundingBox none(std::vector<BoundingBox>(), 2.0f);
  EXPECT_EQ(Vector3D(), none.corners[0]);
}

TEST(BoundingBox, MergeWithAndWithoutScratchList) {
  const BoundingBox a = Box(0, 0, 0, 1, 1, 1);
  const BoundingBox b = Box(-2, 0.5f, 0, 0.5f, 3, 0.5f);
  // The union spans (-2, 0, 0) to (1, 3, 1).
  const BoundingBox local = MergeBoundingBoxes(a, b, 0);
  EXPECT_EQ(Vector3D(1, 3, 1), local.corners[0]);
  EXPECT_EQ(Vector3D(-2, 0, 0), local.corners[6]);

  // The scratch list is shared state: this test needs it absent on entry and releases it at the
  // end, so a test that leaves it created would break this one.
  ASSERT_FALSE(HasScratchList());
  CreateScratchList();
  EXPECT_TRUE(HasScratchList());
  const BoundingBox scratch = MergeBoundingBoxes(a, b, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(local.corners[i], scratch.corners[i]);
  // Merging a box into an equal one leaves its corners.
  const BoundingBox self = MergeBoundingBoxes(a, a, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.corners[i], self.corners[i]);
  ReleaseScratchList();
  EXPECT_FALSE(HasScratchList());
}

// ----------------------------------------------------------------- Frustum

TEST(Frustum, FromProjection) {
  Frustum f;
  f.SetFromProjection(PerspectiveMatrix4x4(90, 2, 1, 100));
  // At near = 1, the half height is tan 45 = 1 and the half width is aspect 2 times that, so
  // corners[0] = (2, 1, -1); at the far plane everything scales by 100.
  EXPECT_TRUE(Near(f.corners[0], {2, 1, -1}, 1e-3f));
  EXPECT_TRUE(Near(f.corners[6], {-200, -100, -100}, 0.05f));
  // Normals point inwards and are unit length.
  EXPECT_TRUE(Near(f.planes[Frustum::PLANE_NEAR].normal, {0, 0, -1}));
  EXPECT_TRUE(Near(f.planes[Frustum::PLANE_FAR].normal, {0, 0, 1}));
  for (const Plane& p : f.planes) EXPECT_NEAR(1.0f, p.normal.Length(), kEps);
  // A point on the view axis between near and far is in front of all six.
  for (const Plane& p : f.planes) EXPECT_EQ(8, p.ClassifyPoint({0.5f, 0.5f, -50}));
}

TEST(Frustum, ClassifyBox) {
  // ClassifyBox codes: 3 wholly inside, 2 wholly outside any one plane, 0 partly inside.
  Frustum f;
  f.SetFromProjection(PerspectiveMatrix4x4(90, 1, 1, 100));
  struct Case {
    const char* name;
    BoundingBox box;
    int code;
  } cases[] = {
      {"inside", Box(-1, -1, -51, 1, 1, -49), 3},
      {"behind the near plane", Box(-0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f), 2},
      {"beyond the far plane", Box(-1, -1, -300, 1, 1, -200), 2},
      {"straddling the right plane", Box(45, -1, -51, 55, 1, -49), 0},
      {"wholly right", Box(60, -1, -51, 70, 1, -49), 2},
      {"containing the frustum", Box(-500, -500, -500, 500, 500, 500), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A box that holds the whole frustum still has corners on both sides of each plane, so it gets
    // 0, not 3.
    EXPECT_EQ(c.code, f.ClassifyBox(c.box));
  }
}

TEST(Frustum, TransformMovesPlanesAndCorners) {
  Frustum f;
  const Matrix4x4 projection = PerspectiveMatrix4x4(90, 1, 1, 100);
  f.SetFromProjection(projection);
  // A camera moved back to z = 500 and turned a quarter about z.
  f.Transform(TranslationMatrix4x4(0, 0, 500) * RotationZMatrix4x4(90));
  EXPECT_TRUE(Near(f.projection, projection, 0));
  EXPECT_TRUE(Near(f.corners[0], {-1, 1, 499}, 1e-3f));
  for (const Plane& p : f.planes) EXPECT_NEAR(1.0f, p.normal.Length(), kEps);

  EXPECT_EQ(3, f.ClassifyBox(Box(-1, -1, 449, 1, 1, 451)));
  EXPECT_EQ(2, f.ClassifyBox(Box(-1, -1, -51, 1, 1, -49)));   // behind the far plane now
  EXPECT_EQ(2, f.ClassifyBox(Box(-1, -1, 500.2f, 1, 1, 502)));  // behind the camera
  EXPECT_EQ(0, f.ClassifyBox(Box(45, -1, 449, 55, 1, 451)));   // straddles a side plane
}

// The box test runs the eight corners together; its answer is the one of
// testing each corner with Plane::ClassifyPoint, also where a corner lies
// within a rounding step of the 0.05 reach around a plane's point.
TEST(Frustum, ClassifyBoxAgreesWithThePointTestCornerByCorner) {
  Frustum f;
  f.SetFromProjection(PerspectiveMatrix4x4(45, 4.0f / 3.0f, 1, 1000));
  f.Transform(Math::TranslationMatrix4x4(3, -2, 40));
  // A per-corner reference: eight corners behind any one plane means outside (2), some behind
  // means partly (0), none means inside (3).
  auto reference = [&f](const BoundingBox& box) {
    bool partly = false;
    for (const Plane& plane : f.planes) {
      int behind = 0;
      for (const Vector3D& corner : box.corners)
        if (plane.ClassifyPoint(corner) == Math::CLASSIFY_BACK) ++behind;
      if (behind == 8) return 2;
      if (behind > 0) partly = true;
    }
    return partly ? 0 : 3;
  };
  // A fixed-seed linear congruential generator keeps the 20000 boxes the same on every run; state
  // >> 8 gives 24 bits, scaled into [a, b).
  uint32_t state = 12345u;
  auto next = [&state](float a, float b) {
    state = state * 1664525u + 1013904223u;
    return a + (b - a) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  // Boxes of every size around the volume and across its planes.
  for (int i = 0; i < 20000; ++i) {
    // Odd boxes are at most 2 units and even ones up to 200, so both small and large boxes cross
    // planes.
    const float size = next(0.0f, i % 2 ? 2.0f : 200.0f);
    const Vector3D low(next(-400, 400), next(-400, 400), next(-1100, 100));
    const BoundingBox box(low, low + Vector3D(next(0, size), next(0, size), next(0, size)));
    // ASSERT stops at the first disagreement, so the message names one box.
    ASSERT_EQ(reference(box), f.ClassifyBox(box)) << "box " << i;
  }
  // One-point boxes whose squared distance from the plane's point steps
  // through every float around 0.05 squared: a plane through the origin,
  // the point just behind it, its other two coordinates swept finely.
  Frustum flat;
  // All six planes are the same plane through the origin with normal +z, so one plane's answer is
  // the whole answer.
  for (Plane& plane : flat.planes) plane.Set(Vector3D(0, 0, 0), Vector3D(0, 0, 1));
  auto referenceFlat = [&flat](const Vector3D& p) {
    return flat.planes[0].ClassifyPoint(p) == Math::CLASSIFY_BACK ? 2 : 3;
  };
  int outside = 0, inside = 0;
  // Starts eight floats below 0.05 and steps through 16 floats; with y up to 2e-5 and z = -1e-6,
  // the squared distance from the origin crosses 0.05 squared.
  float x = 0.05f;
  for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0f);
  for (int i = 0; i < 16; ++i, x = std::nextafter(x, 1.0f)) {
    for (int j = 0; j < 200; ++j) {
      const Vector3D p(x, static_cast<float>(j) * 1e-7f, -1e-6f);
      const BoundingBox box(p, p);
      const int expected = referenceFlat(p);
      (expected == 2 ? outside : inside)++;
      ASSERT_EQ(expected, flat.ClassifyBox(box)) << x << ", " << p.y;
    }
  }
  // Both results must occur, or the sweep never straddled the boundary.
  EXPECT_GT(outside, 0);
  EXPECT_GT(inside, 0);
}

// ----------------------------------------------------------------- streams

TEST(MathStreams, GoldenBytesAndRoundTrip) {
  // Records are written back to back: Vector2D 8 bytes, Color 16, Matrix3x3 9 floats = 36,
  // Matrix4x4 64, and Vector2D 8, for 132 in all.
  Core::MemoryFile out;
  WriteVector2D(out, Vector2D(1.0f, -2.0f));
  WriteColor(out, Color(0.5f, 0.25f, 1.0f, 0.0f));
  Matrix3x3 m3 = TranslationMatrix3x3(3, 4);
  m3.Save(out);
  const Matrix4x4 m4 = Sample4x4();
  WriteMatrix4x4(out, m4);
  Vector2D(7, 8).Save(out);
  ASSERT_TRUE(out.Good());
  ASSERT_EQ(8 + 16 + 36 + 64 + 8, out.GetSize());

  const uint8_t head[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,   // x, y
                          0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,   // R, G
                          0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,   // B, A
                          0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,   // m00, m01
                          0x00, 0x00, 0x40, 0x40};                          // m02 = 3
  // Only the first 36 bytes are compared, up to m02 of the 3 x 3 matrix, so any change of float
  // order or field order shows.
  EXPECT_EQ(0, std::memcmp(head, out.GetData(), sizeof(head)));
  // The 4 x 4 matrix is its 16 floats in element order: e12 = 7 at +48.
  const uint8_t seven[] = {0x00, 0x00, 0xE0, 0x40};
  // The 4 x 4 record starts at 8 + 16 + 36 = 60, and e[12] is 12 floats = 48 bytes into it.
  EXPECT_EQ(0, std::memcmp(seven, out.GetData() + 60 + 48, 4));

  // Reads back in write order; the Load members and the free Read functions are interchangeable
  // with their Save and Write pairs.
  Core::MemoryFile in(out.GetData(), out.GetSize());
  Vector2D v;
  Color c;
  Matrix3x3 r3;
  Matrix4x4 r4;
  Vector2D last;
  ReadVector2D(in, v);
  ReadColor(in, c);
  r3.Load(in);
  ReadMatrix4x4(in, r4);
  last.Load(in);
  ASSERT_TRUE(in.Good());
  EXPECT_EQ(Vector2D(1, -2), v);
  EXPECT_EQ(Color(0.5f, 0.25f, 1, 0), c);
  EXPECT_EQ(3.0f, r3.m02);
  EXPECT_EQ(4.0f, r3.m12);
  EXPECT_TRUE(Near(r4, m4, 0));
  EXPECT_EQ(Vector2D(7, 8), last);
}

// Each reader must leave its target untouched on a short record and mark the file failed.
TEST(MathStreams, TruncatedRecordsLeaveTheValue) {
  // Each record written whole, then read back one byte short.
  struct Case {
    const char* name;
    std::function<void(Core::File&)> write;
    std::function<bool(Core::File&)> readUnchanged;  // reads, then tests
  } cases[] = {
      {"Vector2D", [](Core::File& f) { WriteVector2D(f, {1, 2}); },
       [](Core::File& f) {
         Vector2D v(9, 9);
         v.Load(f);
         return v == Vector2D(9, 9);
       }},
      {"Color", [](Core::File& f) { WriteColor(f, Color(1, 1, 1, 1)); },
       [](Core::File& f) {
         Color c(0.5f, 0.5f, 0.5f, 0.5f);
         ReadColor(f, c);
         return c == Color(0.5f, 0.5f, 0.5f, 0.5f);
       }},
      {"Matrix3x3", [](Core::File& f) { RotationMatrix3x3(30).Save(f); },
       [](Core::File& f) {
         // A default Matrix3x3 is the identity, so m00 = 1, m01 = 0 and m22 = 1 show that nothing
         // was loaded.
         Matrix3x3 m;
         m.Load(f);
         return m.m00 == 1.0f && m.m01 == 0.0f && m.m22 == 1.0f;
       }},
      {"Matrix4x4", [](Core::File& f) { WriteMatrix4x4(f, Sample4x4()); },
       [](Core::File& f) {
         Matrix4x4 m;
         ReadMatrix4x4(f, m);
         return m == Matrix4x4();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Core::MemoryFile out;
    c.write(out);
    // Dropping only the last byte leaves every field but one readable, which checks that no
    // partial write reaches the value.
    Core::MemoryFile in(out.GetData(), out.GetSize() - 1);
    EXPECT_TRUE(c.readUnchanged(in));
    EXPECT_TRUE(in.IsFailed());
  }
}
