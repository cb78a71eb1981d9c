/*
 * Length and in-place normalisation of Vector3D; a zero vector is left unchanged rather than
 * divided by zero.
 */
#include "math/Math_Vector3D.h"

#include <cmath>

namespace Math {

float Vector3D::Length() const { return std::sqrt(x * x + y * y + z * z); }

void Vector3D::Normalize() {
  const float length = Length();
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
}

}  // namespace Math
