// Ray origin + t direction, t >= 0. The direction is never normalised.
#pragma once

#include "core/Core_ScriptHandle.h"
#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Math {

class Circle2D;
class Line2D;
class LineSegment2D;

class Ray2D {
 public:
  static constexpr const char* kScriptClassName = "Ray2D";

  Ray2D() = default;
  Ray2D(const Vector2D& origin_, const Vector2D& direction_)
      : origin(origin_), direction(direction_) {}

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Ray2D() { Core::ForgetScriptObject(this); }

  const Vector2D& GetOrigin() const { return origin; }
  void SetOrigin(const Vector2D& p) { origin = p; }
  const Vector2D& GetDirection() const { return direction; }
  void SetDirection(const Vector2D& d) { direction = d; }

  // 0 crossing (point), 1 none, 20 parallel, 21 on one line facing apart,
  // 22 facing each other (overlap segment between the origins), 23 pointing
  // the same way (overlapRay: the ray whose origin lies on the other).
  int ClassifyToRay(const Ray2D& other, Vector2D& point, LineSegment2D& overlap,
                    Ray2D& overlapRay) const;
  // 1 none ahead, 14 one point (origin inside, or touching), 15 two points
  // (points[0] the nearer).
  int ClassifyToCircle(const Circle2D& circle, Vector2D* points) const;
  bool Tangent(const Circle2D& circle, Vector2D& point) const;
  // The segment's ClassifyToRay with this ray.
  int ClassifyToLineSegment(const LineSegment2D& segment, Vector2D& point,
                            LineSegment2D& overlap) const;
  // The line's ClassifyToRay with this ray.
  int ClassifyToLine(const Line2D& line, Vector2D& point) const;

  bool Perpendicular(const Ray2D& other) const;
  bool Parallel(const Ray2D& other) const;
  // In degrees.
  float AngleBetween(const Ray2D& other) const;

  Vector2D origin;
  Vector2D direction;
};

}  // namespace Math
