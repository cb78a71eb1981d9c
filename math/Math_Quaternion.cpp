/*
 * Quaternion arithmetic for rotations: in-place normalisation and Hamilton product, building a
 * rotation from an axis and an angle, and writing one out as a 4x4 matrix. QuaternionFromAxisAngle
 * normalises what it builds, and QuaternionToMatrix4x4's formulas give a pure rotation only for a
 * unit quaternion.
 */
#include "math/Math_Quaternion.h"

#include <cmath>

namespace Math {

void Quaternion::Normalize() {
  const float length = std::sqrt(w * w + x * x + y * y + z * z);
  // A zero quaternion is left as it is rather than divided into NaNs.
  if (length == 0.0f) return;
  w /= length;
  x /= length;
  y /= length;
  z /= length;
}

Quaternion& Quaternion::operator*=(const Quaternion& q) {
  // From the factors' values before the product (q may be *this).
  const float w1 = w, x1 = x, y1 = y, z1 = z;
  const float w2 = q.w, x2 = q.x, y2 = q.y, z2 = q.z;
  w = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
  x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
  y = w1 * y2 + y1 * w2 + z1 * x2 - x1 * z2;
  z = w1 * z2 + z1 * w2 + x1 * y2 - y1 * x2;
  return *this;
}

Quaternion QuaternionFromAxisAngle(Vector3D& axis, float degrees) {
  axis.Normalize();
  // For 90 degrees h is about 0.785, cos and sin both about 0.707, so the axis (0, 0, 1) gives
  // (0.707, 0, 0, 0.707).
  const float h = degrees * 0.008726646f;  // half the angle, in radians
  const float s = std::sin(h);
  Quaternion q(std::cos(h), s * axis.x, s * axis.y, s * axis.z);
  q.Normalize();
  return q;
}

void QuaternionToMatrix4x4(const Quaternion& q, Matrix4x4& out) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  float* e = out.e;
  e[0] = 1.0f - 2.0f * (y * y + z * z);
  e[1] = 2.0f * (x * y - z * w);
  e[2] = 2.0f * (x * z + y * w);
  e[3] = 0.0f;
  e[4] = 2.0f * (x * y + z * w);
  e[5] = 1.0f - 2.0f * (x * x + z * z);
  e[6] = 2.0f * (y * z - x * w);
  e[7] = 0.0f;
  e[8] = 2.0f * (x * z - y * w);
  e[9] = 2.0f * (y * z + x * w);
  e[10] = 1.0f - 2.0f * (x * x + y * y);
  // The last row and column stay zero apart from a 1 in e[15], so the matrix carries no
  // translation.
  e[11] = e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}

}  // namespace Math
