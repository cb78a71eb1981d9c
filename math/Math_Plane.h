// Plane: a stored point, a normal and the coefficients a x + b y + c z + d.
#pragma once

#include "math/Math_Vector3D.h"

namespace Math {

class Plane {
 public:
  Plane() : a(0.0f), b(0.0f), c(0.0f), d(0.0f) {}
  Plane(float a_, float b_, float c_, float d_) : a(0.0f), b(0.0f), c(0.0f), d(0.0f) {
    Set(a_, b_, c_, d_);
  }
  Plane(const Vector3D& point_, const Vector3D& normal_) { Set(point_, normal_); }

  // From coefficients: the normal is (a, b, c); the stored point is taken on
  // the z axis, else the y axis, else the x axis (the first whose
  // coefficient exceeds 0.0005); with none, the point stays as it was.
  void Set(float a_, float b_, float c_, float d_);
  // From a point and a normal: d = -(point . normal).
  void Set(const Vector3D& point_, const Vector3D& normal_);

  // 0 when p lies within 0.05 of the stored point, else by the sign of
  // normal . (p - point): 8 in front, 9 behind, 0 on the plane.
  int ClassifyPoint(const Vector3D& p) const;

  Vector3D point;
  Vector3D normal;
  float a, b, c, d;
};

}  // namespace Math
