// Three-float vector of the renderer, the scene graph and the bounding boxes.
#pragma once

namespace Math {

class Vector3D {
 public:
  Vector3D() : x(0.0f), y(0.0f), z(0.0f) {}
  Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  Vector3D& operator+=(const Vector3D& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3D operator+(const Vector3D& o) const { return Vector3D(x + o.x, y + o.y, z + o.z); }
  Vector3D operator-(const Vector3D& o) const { return Vector3D(x - o.x, y - o.y, z - o.z); }
  Vector3D operator*(float s) const { return Vector3D(x * s, y * s, z * s); }
  bool operator==(const Vector3D& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3D& o) const { return !(*this == o); }

  float Dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  float Length() const;
  // Divides by the length in place; nothing when the length is exactly 0.
  void Normalize();

  float x;
  float y;
  float z;
};

// (a, b, c) x (d, e, f).
inline Vector3D CrossProduct(float a, float b, float c, float d, float e, float f) {
  return Vector3D(b * f - c * e, c * d - a * f, a * e - b * d);
}
inline Vector3D CrossProduct(const Vector3D& u, const Vector3D& v) {
  return CrossProduct(u.x, u.y, u.z, v.x, v.y, v.z);
}

}  // namespace Math
