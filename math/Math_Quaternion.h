// Rotation quaternion of the framework's free camera; w first.
#pragma once

#include "math/Math_Matrix4x4.h"
#include "math/Math_Vector3D.h"

namespace Math {

class Quaternion {
 public:
  Quaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
  Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  // Divides all four by the length; nothing when the length is exactly 0.
  void Normalize();
  // this = this x q (Hamilton product).
  Quaternion& operator*=(const Quaternion& q);

  float w;
  float x;
  float y;
  float z;
};

// Normalises `axis` in place (the caller's vector changes), then builds the
// rotation by `degrees` about it and normalises the result.
Quaternion QuaternionFromAxisAngle(Vector3D& axis, float degrees);
void QuaternionToMatrix4x4(const Quaternion& q, Matrix4x4& out);

}  // namespace Math
