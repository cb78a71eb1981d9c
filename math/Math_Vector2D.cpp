/*
 * Out-of-line Vector2D helpers: classifying a point against a circle, the foot of the
 * perpendicular on a line or a ray, a distance test, normalisation, and saving or loading as two
 * floats through Core::File.
 */
#include "math/Math_Vector2D.h"

#include <cmath>

#include "core/Core_File.h"
#include "math/Math_Circle2D.h"
#include "math/Math_Line2D.h"
#include "math/Math_Ray2D.h"

namespace Math {

int Vector2D::ClassifyToCircle(const Circle2D& circle) const {
  const float distance = (*this - circle.centre).Length();
  // The comparisons are exact, so 0 needs the distance to equal the radius: point (3, 4) against a
  // circle of radius 5 at the origin.
  if (circle.radius < distance) return 2;
  if (circle.radius > distance) return 3;
  return 0;
}

float Vector2D::ClosestPointOnLine(const Vector2D& p, const Vector2D& v, Vector2D& foot) const {
  // t projects self - p onto v. For self (2, 3), p (0, 0) and v (2, 0): t = 4 / 4 = 1, the foot is
  // (2, 0) and the distance 3.
  const float t = v.Dot(*this - p) / v.Dot(v);
  foot = p + v * t;
  return (*this - foot).Length();
}

namespace {
float ClosestOnCarrier(const Vector2D& self, const Vector2D& p, const Vector2D& v,
                       Vector2D& foot) {
  const float lengthSq = v.Dot(v);
  // With a zero direction the foot is not touched, and the distance is measured to whatever the
  // caller left in it.
  if (lengthSq != 0.0f) foot = p + v * (v.Dot(self - p) / lengthSq);
  return (self - foot).Length();
}
}  // namespace

float Vector2D::ClosestPointOnLine2D(const Line2D& line, Vector2D& foot) const {
  return ClosestOnCarrier(*this, line.point, line.direction, foot);
}

float Vector2D::ClosestPointOnLine2D(const Ray2D& ray, Vector2D& foot) const {
  return ClosestOnCarrier(*this, ray.origin, ray.direction, foot);
}

bool Vector2D::IsWithinDistance(const Vector2D& other, float a, float b) const {
  // The test is inclusive: touching circles at distance 5 with radii 2 and 3 count as within.
  return (*this - other).Length() <= a + b;
}

Vector2D NormalizeVector2D(const Vector2D& v) {
  const float length = v.Length();
  // A zero vector returns (0, 0) instead of dividing by zero.
  if (length == 0.0f) return Vector2D(0.0f, 0.0f);
  return Vector2D(v.x / length, v.y / length);
}

void Vector2D::Save(Core::File& file) const { WriteVector2D(file, *this); }
void Vector2D::Load(Core::File& file) { ReadVector2D(file, *this); }

void WriteVector2D(Core::File& file, const Vector2D& v) {
  const float f[2] = {v.x, v.y};
  file.WriteFloats(f, 2);
}

void ReadVector2D(Core::File& file, Vector2D& v) {
  float f[2];
  // On a failed read v keeps its old value.
  if (file.ReadFloats(f, 2)) v.Set(f[0], f[1]);
}

}  // namespace Math
