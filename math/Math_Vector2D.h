// Two-float vector: positions, directions, velocities and sizes alike.
// Scripts call the same record "Point2D" when it carries a position.
#pragma once

#include <cmath>

namespace Core {
class File;
}

namespace Math {

class Circle2D;
class Line2D;
class Ray2D;

class Vector2D {
 public:
  Vector2D() : x(0.0f), y(0.0f) {}
  Vector2D(float x_, float y_) : x(x_), y(y_) {}

  // Overwrites an existing value.
  void Set(float x_, float y_) { x = x_; y = y_; }
  void SetZero() { x = 0.0f; y = 0.0f; }

  Vector2D& operator+=(const Vector2D& o) { x += o.x; y += o.y; return *this; }
  Vector2D& operator-=(const Vector2D& o) { x -= o.x; y -= o.y; return *this; }
  Vector2D operator+(const Vector2D& o) const { return Vector2D(x + o.x, y + o.y); }
  Vector2D operator-(const Vector2D& o) const { return Vector2D(x - o.x, y - o.y); }
  Vector2D operator*(float s) const { return Vector2D(x * s, y * s); }
  Vector2D operator-() const { return Vector2D(-x, -y); }
  // Exact comparisons.
  bool operator==(const Vector2D& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vector2D& o) const { return x != o.x || y != o.y; }

  float Dot(const Vector2D& o) const { return x * o.x + y * o.y; }
  // Inline: the collision sweeps call these in their innermost loops.
  float Length() const { return std::sqrt(x * x + y * y); }
  // Divides by the length in place; a vector shorter than 0.0005 is left
  // as it is.
  void Normalize() {
    const float length = Length();
    if (length >= -0.0005f && length <= 0.0005f) return;
    x /= length;
    y /= length;
  }

  // 2 outside (radius < distance), 3 inside (radius > distance), 0 on it.
  int ClassifyToCircle(const Circle2D& circle) const;

  // Foot of this point on the line p + t v, written to `foot`; returns the
  // distance to it. v must not be zero (the caller's duty).
  float ClosestPointOnLine(const Vector2D& p, const Vector2D& v, Vector2D& foot) const;
  // The same for a line or a ray's carrier; with a zero direction `foot` is
  // left as it was and the distance to it is returned.
  float ClosestPointOnLine2D(const Line2D& line, Vector2D& foot) const;
  float ClosestPointOnLine2D(const Ray2D& ray, Vector2D& foot) const;

  // True when the two points lie at most a + b apart.
  bool IsWithinDistance(const Vector2D& other, float a, float b) const;

  // x then y, 4 bytes each.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  float x;
  float y;
};

using Point2D = Vector2D;

inline Vector2D operator*(float s, const Vector2D& v) { return Vector2D(v.x * s, v.y * s); }
// No guard against s == 0: callers divide by known non-zero values.
inline Vector2D operator/(const Vector2D& v, float s) { return Vector2D(v.x / s, v.y / s); }

inline float DotVector2D(const Vector2D& a, const Vector2D& b) { return a.x * b.x + a.y * b.y; }
// The 2D cross product a.x b.y - a.y b.x.
inline float CrossVector2D(const Vector2D& a, const Vector2D& b) { return a.x * b.y - a.y * b.x; }

// A normalised copy; (0, 0) when the length is exactly 0.
Vector2D NormalizeVector2D(const Vector2D& v);

// centre - tolerance <= value <= centre + tolerance.
inline bool IsInRange(float value, float centre, float tolerance) {
  return centre - tolerance <= value && value <= centre + tolerance;
}

void WriteVector2D(Core::File& file, const Vector2D& v);
void ReadVector2D(Core::File& file, Vector2D& v);

}  // namespace Math
