// Row-major 3 x 3 matrix: the 2D affine transform of physics and collision.
// Translation sits in m02 and m12; the last row stays 0, 0, 1 in every
// matrix the engine builds. Angles in degrees.
#pragma once

#include <cmath>

#include "math/Math_Vector2D.h"

namespace Core {
class File;
}

namespace Math {

class Matrix3x3 {
 public:
  Matrix3x3() { SetIdentity(); }
  Matrix3x3(float a00, float a01, float a02, float a10, float a11, float a12, float a20,
            float a21, float a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}

  // The builders are inline so that a product of built matrices is seen
  // whole: the compiler then leaves out only the operations that IEEE
  // arithmetic makes exact (a product by one, sums of constants), never
  // one whose result could differ.
  void SetIdentity() {
    m00 = 1.0f; m01 = 0.0f; m02 = 0.0f;
    m10 = 0.0f; m11 = 1.0f; m12 = 0.0f;
    m20 = 0.0f; m21 = 0.0f; m22 = 1.0f;
  }
  void SetScale(float sx, float sy);
  void SetTranslation(float tx, float ty) {
    SetIdentity();
    m02 = tx;
    m12 = ty;
  }
  void SetRotation(float degrees) {
    const float r = degrees * 0.017453292f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    m00 = c;    m01 = -s;   m02 = 0.0f;
    m10 = s;    m11 = c;    m12 = 0.0f;
    m20 = 0.0f; m21 = 0.0f; m22 = 1.0f;
  }

  // this x other.
  Matrix3x3 operator*(const Matrix3x3& o) const {
    return Matrix3x3(m00 * o.m00 + m01 * o.m10 + m02 * o.m20, m00 * o.m01 + m01 * o.m11 + m02 * o.m21,
                     m00 * o.m02 + m01 * o.m12 + m02 * o.m22, m10 * o.m00 + m11 * o.m10 + m12 * o.m20,
                     m10 * o.m01 + m11 * o.m11 + m12 * o.m21, m10 * o.m02 + m11 * o.m12 + m12 * o.m22,
                     m20 * o.m00 + m21 * o.m10 + m22 * o.m20, m20 * o.m01 + m21 * o.m11 + m22 * o.m21,
                     m20 * o.m02 + m21 * o.m12 + m22 * o.m22);
  }
  Matrix3x3 operator*(float s) const;

  // The nine floats in element order.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  float m00, m01, m02;
  float m10, m11, m12;
  float m20, m21, m22;
};

inline Matrix3x3 operator*(float s, const Matrix3x3& m) { return m * s; }

inline Matrix3x3 TranslationMatrix3x3(float tx, float ty) {
  Matrix3x3 m;
  m.SetTranslation(tx, ty);
  return m;
}
inline Matrix3x3 TranslationMatrix3x3(const Vector2D& t) { return TranslationMatrix3x3(t.x, t.y); }
inline Matrix3x3 RotationMatrix3x3(float degrees) {
  Matrix3x3 m;
  m.SetRotation(degrees);
  return m;
}

// target = inverse of source, unless |determinant| <= 0.0005: then target is
// left untouched and false is returned.
bool InvertMatrix3x3(const Matrix3x3& source, Matrix3x3& target);

// (m00 x + m01 y + m02, m10 x + m11 y + m12).
inline Vector2D TransformPoint2D(const Matrix3x3& m, const Vector2D& p) {
  return Vector2D(m.m00 * p.x + m.m01 * p.y + m.m02, m.m10 * p.x + m.m11 * p.y + m.m12);
}
// (m00 x + m01 y + m20, m10 x + m11 y + m21): m20 and m21 are 0 in every
// engine matrix, so this turns a direction without moving it.
Vector2D TransformVector2D(const Matrix3x3& m, const Vector2D& v);

}  // namespace Math
