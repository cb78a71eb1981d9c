/*
 * Holds the parts of Matrix3x3 that are not inline: the scale builder, the scalar product, saving
 * and loading, inversion by adjugate over determinant, and turning a direction. Save and Load use
 * the same element order, m00 to m22.
 */
#include "math/Math_Matrix3x3.h"

#include <cmath>

#include "core/Core_File.h"

namespace Math {

void Matrix3x3::SetScale(float sx, float sy) {
  // SetIdentity clears translation and the off-diagonal terms first, so only the two diagonal
  // scales remain.
  SetIdentity();
  m00 = sx;
  m11 = sy;
}

Matrix3x3 Matrix3x3::operator*(float s) const {
  return Matrix3x3(m00 * s, m01 * s, m02 * s, m10 * s, m11 * s, m12 * s, m20 * s, m21 * s,
                   m22 * s);
}

void Matrix3x3::Save(Core::File& file) const {
  const float f[9] = {m00, m01, m02, m10, m11, m12, m20, m21, m22};
  file.WriteFloats(f, 9);
}

void Matrix3x3::Load(Core::File& file) {
  float f[9];
  // On a failed read, the matrix stays as it was.
  if (!file.ReadFloats(f, 9)) return;
  *this = Matrix3x3(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
}

bool InvertMatrix3x3(const Matrix3x3& s, Matrix3x3& target) {
  // Cofactors of the first row give the determinant.
  const float c00 = s.m11 * s.m22 - s.m12 * s.m21;
  const float c01 = s.m12 * s.m20 - s.m10 * s.m22;
  const float c02 = s.m10 * s.m21 - s.m11 * s.m20;
  // The determinant is expanded along the first row using the cofactors just computed.
  const float det = s.m00 * c00 + s.m01 * c01 + s.m02 * c02;
  // A near-singular matrix is refused, and target keeps its previous contents.
  if (det >= -0.0005f && det <= 0.0005f) return false;

  const float inv = 1.0f / det;
  // Adjugate: the transpose of the cofactor matrix.
  target = Matrix3x3(c00 * inv,
                     (s.m02 * s.m21 - s.m01 * s.m22) * inv,
                     (s.m01 * s.m12 - s.m02 * s.m11) * inv,
                     c01 * inv,
                     (s.m00 * s.m22 - s.m02 * s.m20) * inv,
                     (s.m02 * s.m10 - s.m00 * s.m12) * inv,
                     c02 * inv,
                     (s.m01 * s.m20 - s.m00 * s.m21) * inv,
                     (s.m00 * s.m11 - s.m01 * s.m10) * inv);
  return true;
}

Vector2D TransformVector2D(const Matrix3x3& m, const Vector2D& v) {
  // The translation column m02 and m12 is not used, unlike TransformPoint2D.
  return Vector2D(m.m00 * v.x + m.m01 * v.y + m.m20, m.m10 * v.x + m.m11 * v.y + m.m21);
}

}  // namespace Math
