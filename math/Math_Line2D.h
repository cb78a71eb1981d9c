// Infinite line point + t direction. The direction is never normalised.
#pragma once

#include "core/Core_ScriptHandle.h"
#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Math {

class Circle2D;
class LineSegment2D;
class Ray2D;

class Line2D {
 public:
  static constexpr const char* kScriptClassName = "Line2D";

  Line2D() = default;
  Line2D(const Vector2D& point_, const Vector2D& direction_)
      : point(point_), direction(direction_) {}

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Line2D() { Core::ForgetScriptObject(this); }

  const Vector2D& GetPoint() const { return point; }
  void SetPoint(const Vector2D& p) { point = p; }
  const Vector2D& GetDirection() const { return direction; }
  void SetDirection(const Vector2D& d) { direction = d; }

  // 0 crossing (out), 19 the same line, 20 parallel.
  int ClassifyToLine(const Line2D& other, Vector2D& out) const;
  // 0 crossing (out), 1 none, 19 the ray lies on the line, 20 parallel.
  int ClassifyToRay(const Ray2D& ray, Vector2D& out) const;
  // 1 none, 13 tangent (points[0]), 15 two points (points[0], points[1]).
  int ClassifyToCircle(const Circle2D& circle, Vector2D* points) const;
  bool Tangent(const Circle2D& circle, Vector2D& out) const;
  // The segment's ClassifyToLine with this line.
  int ClassifyToLineSegment(const LineSegment2D& segment, Vector2D& out) const;

  bool Perpendicular(const Line2D& other) const;
  bool Parallel(const Line2D& other) const;
  // In degrees.
  float AngleBetween(const Line2D& other) const;

  Vector2D point;
  Vector2D direction;
};

}  // namespace Math
