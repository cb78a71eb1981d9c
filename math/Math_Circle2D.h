// Circle of the 2D geometry: centre and radius.
#pragma once

#include "core/Core_ScriptHandle.h"
#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace Math {

class LineSegment2D;

class Circle2D {
 public:
  static constexpr const char* kScriptClassName = "Circle2D";

  Circle2D() : radius(1.0f) {}
  Circle2D(const Vector2D& centre_, float radius_) : centre(centre_), radius(radius_) {}
  Circle2D(const Circle2D& o) : centre(o.centre), radius(o.radius) {}
  Circle2D& operator=(const Circle2D& o) {
    if (this != &o) {
      centre = o.centre;
      radius = o.radius;
    }
    return *this;
  }

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  virtual ~Circle2D() { Core::ForgetScriptObject(this); }

  const Vector2D& GetCenter() const { return centre; }
  void SetCenter(const Vector2D& c) { centre = c; }
  float GetRadius() const { return radius; }
  void SetRadius(float r) { radius = r; }

  // Against another circle: 2 apart, 3 this inside the other, 26 the other
  // inside this, 19 the same circle, 27 / 28 touching from inside / outside
  // (points[0]), 15 two crossing points (points[0], points[1]).
  int ClassifyToCircle(const Circle2D& other, Vector2D* points) const;
  // The segment's ClassifyToCircle with this circle.
  int ClassifyToLineSegment(const LineSegment2D& segment, Vector2D* points) const;

  // Centre then radius, 4 bytes per float.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  Vector2D centre;
  float radius;
};

}  // namespace Math
