// Line segment A -> B of the 2D geometry.
#pragma once

#include "core/Core_ScriptHandle.h"
#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace Math {

class Circle2D;
class Line2D;
class Ray2D;

class LineSegment2D {
 public:
  static constexpr const char* kScriptClassName = "LineSegment2D";

  LineSegment2D() = default;
  LineSegment2D(const Vector2D& a, const Vector2D& b) : A(a), B(b) {}
  LineSegment2D(const LineSegment2D& o) = default;
  LineSegment2D& operator=(const LineSegment2D& o) = default;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~LineSegment2D() { Core::ForgetScriptObject(this); }

  const Vector2D& GetPointA() const { return A; }
  void SetPointA(const Vector2D& p) { A = p; }
  const Vector2D& GetPointB() const { return B; }
  void SetPointB(const Vector2D& p) { B = p; }
  Vector2D GetDirection() const { return B - A; }

  // 0 crossing (point), 1 none, 19 collinear overlap (overlap), 20 parallel,
  // 21 collinear apart. Collinearity here tolerates |(C - A) x d1| <= 1.
  int ClassifyToLineSegment(const LineSegment2D& other, Vector2D& point,
                            LineSegment2D& overlap) const;
  // 0 crossing (point; also a collinear ray that starts at an end point and
  // points away), 1 none, 19 collinear overlap (overlap), 20 parallel,
  // 21 collinear apart.
  int ClassifyToRay(const Ray2D& ray, Vector2D& point, LineSegment2D& overlap) const;
  // 0 crossing (point), 1 none, 19 on the line, 20 parallel.
  int ClassifyToLine(const Line2D& line, Vector2D& point) const;
  // 1 none, 13 tangent (points[0]), 14 one crossing (points[0]), 15 two
  // crossings (points[0] nearer A, points[1]).
  int ClassifyToCircle(const Circle2D& circle, Vector2D* points) const;
  // True when the segment touches the circle (within 0.0005); writes point.
  bool Tangent(const Circle2D& circle, Vector2D& point) const;

  // Unnormalised tests within 0.0005.
  bool Perpendicular(const LineSegment2D& other) const;
  bool Parallel(const LineSegment2D& other) const;
  // Parallel and with the other's A exactly on this segment's line.
  bool Alligned(const LineSegment2D& other) const;
  // In radians (the ray's and the line's are in degrees).
  float AngleBetween(const LineSegment2D& other) const;

  // A then B, 4 bytes per float.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  Vector2D A;
  Vector2D B;
};

// The test of LineSegment2D::ClassifyToRay on the segment a -> b and the ray
// origin + t direction, for callers that hold plain points; `overlap` may be
// null when the caller does not want it.
int ClassifySegmentToRay(const Vector2D& a, const Vector2D& b, const Vector2D& origin, const Vector2D& direction,
                         Vector2D& point, LineSegment2D* overlap);

// The codes of ClassifyToLineSegment without out values; collinear only when
// (C - A) x d1 is exactly 0. Used by the collision library.
int ClassifyLineSegments(const LineSegment2D& a, const LineSegment2D& b);

}  // namespace Math
