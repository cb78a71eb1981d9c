/*
 * Holds the parts of Matrix4x4 that are not inline: the determinant and inverse through cofactors
 * built from 3 x 3 minors, transpose, scalar product, exact equality, the perspective and
 * orthographic builders, matrix-times-vector, and raw file input and output. Invert and
 * InverseMatrix4x4 both use AdjugateOver but differ in their singular guard: Invert leaves the
 * matrix unchanged, while InverseMatrix4x4 returns a copy.
 */
#include "math/Math_Matrix4x4.h"

#include <cmath>

#include "core/Core_File.h"

namespace Math {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Determinant of the 3 x 3 minor that leaves out row `skipRow` and column
// `skipColumn`.
float Minor(const Matrix4x4& m, int skipRow, int skipColumn) {
  float a[9];
  int n = 0;
  // The outer loop runs over columns, so the nine kept entries are stored column-major.
  for (int c = 0; c < 4; ++c) {
    if (c == skipColumn) continue;
    for (int r = 0; r < 4; ++r) {
      if (r == skipRow) continue;
      a[n++] = m.At(r, c);
    }
  }
  // a is column-major: a[c * 3 + r].
  return a[0] * (a[4] * a[8] - a[7] * a[5]) - a[3] * (a[1] * a[8] - a[7] * a[2]) +
         a[6] * (a[1] * a[5] - a[4] * a[2]);
}

float Cofactor(const Matrix4x4& m, int row, int column) {
  const float minor = Minor(m, row, column);
  // The checkerboard sign: the cofactor is negated when row + column is odd.
  return ((row + column) % 2 == 0) ? minor : -minor;
}

// adjugate / det, with det already known non-zero.
Matrix4x4 AdjugateOver(const Matrix4x4& m, float det) {
  Matrix4x4 out;
  const float inv = 1.0f / det;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.At(r, c) = Cofactor(m, c, r) * inv;
  return out;
}

Matrix4x4 Zero() {
  Matrix4x4 m;
  // The default constructor starts from identity, so every entry is cleared here.
  for (float& v : m.e) v = 0.0f;
  return m;
}

}  // namespace

Matrix4x4 Matrix4x4::operator*(float s) const {
  Matrix4x4 out;
  for (int i = 0; i < 16; ++i) out.e[i] = e[i] * s;
  return out;
}

bool Matrix4x4::operator==(const Matrix4x4& o) const {
  for (int i = 0; i < 16; ++i)
    if (e[i] != o.e[i]) return false;
  return true;
}

void Matrix4x4::Transpose() {
  for (int r = 0; r < 4; ++r) {
    for (int c = r + 1; c < 4; ++c) {
      const float t = At(r, c);
      At(r, c) = At(c, r);
      At(c, r) = t;
    }
  }
}

float Matrix4x4::Determinant() const {
  // In column-major storage, e0, e4, e8 and e12 are row 0, columns 0 to 3.
  return e[0] * Cofactor(*this, 0, 0) + e[4] * Cofactor(*this, 0, 1) +
         e[8] * Cofactor(*this, 0, 2) + e[12] * Cofactor(*this, 0, 3);
}

bool Matrix4x4::Invert() {
  const float det = Determinant();
  // Only an exact zero is refused; tiny determinants still invert.
  if (det == 0.0f) return false;
  *this = AdjugateOver(*this, det);
  return true;
}

Matrix4x4 IdentityMatrix4x4() { return Matrix4x4(); }

Matrix4x4 PerspectiveMatrix4x4(float fovYDegrees, float aspect, float n, float f) {
  // g is the cotangent of half the vertical field of view. Example: 90 degrees gives tan(45°) = 1,
  // so g = 1.
  const float g = 1.0f / std::tan(fovYDegrees * kDegreesToRadians / 2.0f);
  Matrix4x4 m = Zero();
  m.e[0] = g / aspect;
  m.e[5] = g;
  m.e[10] = (n + f) / (n - f);
  m.e[14] = 2.0f * n * f / (n - f);
  // e11 is row 3, column 2, so the output w becomes -z for the perspective divide.
  m.e[11] = -1.0f;
  return m;
}

Matrix4x4 OrthographicMatrix4x4(float l, float r, float b, float t) {
  Matrix4x4 m = Zero();
  m.e[0] = 2.0f / (r - l);
  // x is mapped from l..r onto -1..1. Example: l = 0 and r = 800 give e0 = 0.0025 and e12 = -1, so
  // x = 800 maps to 1.
  m.e[12] = (r + l) / (l - r);
  m.e[5] = 2.0f / (t - b);
  m.e[13] = (t + b) / (b - t);
  m.e[10] = -1.0f;
  m.e[15] = 1.0f;
  return m;
}

Matrix4x4 InverseMatrix4x4(const Matrix4x4& source) {
  const float det = source.Determinant();
  // A near-singular source comes back unchanged, so the caller gets no signal of failure.
  if (det >= -0.0005f && det <= 0.0005f) return source;
  return AdjugateOver(source, det);
}

Vector4D operator*(const Matrix4x4& m, const Vector4D& v) {
  float out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = m.At(r, 0) * v.x + m.At(r, 1) * v.y + m.At(r, 2) * v.z + m.At(r, 3) * v.w;
  return Vector4D(out[0], out[1], out[2], out[3]);
}

// e is written as stored, column-major; ReadMatrix4x4 fills it in the same order.
void WriteMatrix4x4(Core::File& file, const Matrix4x4& m) { file.WriteFloats(m.e, 16); }

void ReadMatrix4x4(Core::File& file, Matrix4x4& m) { file.ReadFloats(m.e, 16); }

}  // namespace Math
