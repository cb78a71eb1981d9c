/*
 * Builds a plane from coefficients or from a point and a normal, keeping both forms in step, and
 * tells which side of it a point lies on.
 */
#include "math/Math_Plane.h"

#include <cmath>

#include "math/Math_ClassifyResult.h"

namespace Math {

void Plane::Set(float a_, float b_, float c_, float d_) {
  a = a_;
  b = b_;
  c = c_;
  d = d_;
  normal = Vector3D(a, b, c);
  // Example: a = 0, b = 0, c = 2 and d = -4 give the point (0,0,2), and 2 · 2 - 4 = 0.
  if (std::fabs(c) > 0.0005f) {
    point = Vector3D(0.0f, 0.0f, -d / c);
  } else if (std::fabs(b) > 0.0005f) {
    point = Vector3D(0.0f, -d / b, 0.0f);
  } else if (std::fabs(a) > 0.0005f) {
    point = Vector3D(-d / a, 0.0f, 0.0f);
  }
}

void Plane::Set(const Vector3D& point_, const Vector3D& normal_) {
  point = point_;
  normal = normal_;
  a = normal.x;
  b = normal.y;
  c = normal.z;
  d = -point.Dot(normal);
}

int Plane::ClassifyPoint(const Vector3D& p) const {
  const Vector3D offset = p - point;
  // A point within 0.05 of the stored point counts as on the plane, whatever its side.
  if (offset.Length() <= 0.05f) return CLASSIFY_CROSS;
  // The normal is not normalised, so only the sign of side is used.
  const float side = normal.Dot(offset);
  if (side > 0.0f) return CLASSIFY_FRONT;
  if (side < 0.0f) return CLASSIFY_BACK;
  return CLASSIFY_CROSS;
}

}  // namespace Math
