// 4 x 4 matrix of the renderer and the scene graph, column-major as OpenGL
// takes it: e[c * 4 + r] is row r, column c; translation in e12, e13, e14.
// Angles in degrees.
#pragma once

#include <cmath>
#include <cstring>

#include "math/Math_Vector3D.h"
#include "math/Math_Vector4D.h"

namespace Core {
class File;
}

namespace Math {

class Matrix4x4 {
 public:
  Matrix4x4() { SetIdentity(); }

  // Inline, one block copy: every matrix built starts here, and the scene
  // builds several per node per frame.
  void SetIdentity() {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(e, kIdentity, sizeof e);
  }
  float& At(int row, int column) { return e[column * 4 + row]; }
  float At(int row, int column) const { return e[column * 4 + row]; }

  // this x other. Inline, as are the builders below, so that a product of
  // built matrices is seen whole: the compiler then leaves out only the
  // operations that IEEE arithmetic makes exact (a product by one, sums of
  // constants), never one whose result could differ.
  Matrix4x4 operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        out.At(r, c) = At(r, 0) * o.At(0, c) + At(r, 1) * o.At(1, c) + At(r, 2) * o.At(2, c) +
                       At(r, 3) * o.At(3, c);
      }
    }
    return out;
  }
  Matrix4x4 operator*(float s) const;
  bool operator==(const Matrix4x4& o) const;
  bool operator!=(const Matrix4x4& o) const { return !(*this == o); }

  void Transpose();
  // Cofactor expansion along the first row (e0, e4, e8, e12).
  float Determinant() const;
  // In place; a matrix whose determinant is exactly 0 is left unchanged.
  // Returns whether it inverted.
  bool Invert();

  float e[16];
};

Matrix4x4 IdentityMatrix4x4();
inline Matrix4x4 TranslationMatrix4x4(float x, float y, float z) {
  Matrix4x4 m;
  m.e[12] = x;
  m.e[13] = y;
  m.e[14] = z;
  return m;
}
inline Matrix4x4 ScalingMatrix4x4(float sx, float sy, float sz) {
  Matrix4x4 m;
  m.e[0] = sx;
  m.e[5] = sy;
  m.e[10] = sz;
  return m;
}
inline void RotationZMatrix4x4(Matrix4x4& out, float degrees) {
  const float r = degrees * 0.017453292f;
  for (float& v : out.e) v = 0.0f;
  out.e[0] = std::cos(r);
  out.e[1] = std::sin(r);
  out.e[4] = -std::sin(r);
  out.e[5] = std::cos(r);
  out.e[10] = 1.0f;
  out.e[15] = 1.0f;
}
inline Matrix4x4 RotationZMatrix4x4(float degrees) {
  Matrix4x4 m;
  RotationZMatrix4x4(m, degrees);
  return m;
}
Matrix4x4 PerspectiveMatrix4x4(float fovYDegrees, float aspect, float zNear, float zFar);
// No near and far: z is only negated.
Matrix4x4 OrthographicMatrix4x4(float left, float right, float bottom, float top);

// The inverse; a copy of the source when |determinant| <= 0.0005. Note that
// this guard differs from Matrix4x4::Invert's.
Matrix4x4 InverseMatrix4x4(const Matrix4x4& source);

// Applies the matrix to a point; the w row is ignored.
// Inline: the scene's bounds, culling and sprite batches run it for every
// corner of every node each frame.
inline Vector3D TransformPoint3D(const Matrix4x4& m, const Vector3D& p) {
  const float* e = m.e;
  return Vector3D(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                  e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
}
Vector4D operator*(const Matrix4x4& m, const Vector4D& v);

// The 16 floats as one 64-byte block.
void WriteMatrix4x4(Core::File& file, const Matrix4x4& m);
void ReadMatrix4x4(Core::File& file, Matrix4x4& m);

}  // namespace Math
