// Wrappers follow one pattern: check every argument first (a point must be
// a table, a shape a userdata of its class, a number a number) and return
// no result when one is missing or of the wrong type; otherwise run the
// test and push the code or flag, then every out value, whether or not the
// test wrote it, so that a script always gets the same number of results.
//
// Out segments and rays are copies the script owns: the collector frees
// them.
#include "script/Lua_GeometryMethods.h"

#include <lua.hpp>

#include "core/Core_Memory.h"
#include "script/Lua_Conversions.h"

namespace Script {
namespace {

using Math::Circle2D;
using Math::Line2D;
using Math::LineSegment2D;
using Math::Ray2D;
using Math::Vector2D;

// Null for any value that is not a live handle of exactly T's script class.
template <class T>
const T* ToShape(lua_State* L, int index) {
  return static_cast<const T*>(LuaToUserData(L, index, T::kScriptClassName));
}

// Only the type is checked: a table without numeric X and Y passes here, and LuaToPoint then
// reports the field error.
bool IsPoint(lua_State* L, int index) { return lua_istable(L, index) != 0; }
// Requires a true number; a numeric string such as "3" is rejected, unlike with lua_isnumber.
bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }

// Returns the result count, the code plus each point; with two points, for example, it gives 3.
int PushCodeAndPoints(lua_State* L, int code, const Vector2D* points, int count) {
  lua_pushinteger(L, code);
  for (int i = 0; i < count; ++i) PushPoint(L, points[i]);
  return 1 + count;
}

int PushFlagAndPoint(lua_State* L, bool flag, const Vector2D& point) {
  lua_pushboolean(L, flag);
  PushPoint(L, point);
  return 2;
}

template <class T>
void PushNewShape(lua_State* L, const T& shape) {
  // The shape is copied to the heap, tagged with this file and line, so that a stack temporary can
  // be returned to the script.
  Core::PushCopyToScript(L, new ("Lua_GeometryMethods", __LINE__) T(shape));
}

// Getters and setters of a point-valued field.
template <class T, const Vector2D& (T::*Get)() const>
int GetPointField(T& self, lua_State* L) {
  PushPoint(L, (self.*Get)());
  return 1;
}

template <class T, void (T::*Set)(const Vector2D&)>
int SetPointField(T& self, lua_State* L) {
  // A non-table argument leaves the field unchanged and raises no error.
  if (IsPoint(L, 1)) (self.*Set)(LuaToPoint(L, 1));
  return 0;
}

template <class T, const Vector2D& (T::*Get)() const>
int GetVectorField(T& self, lua_State* L) {
  PushVector(L, (self.*Get)());
  return 1;
}

template <class T, void (T::*Set)(const Vector2D&)>
int SetVectorField(T& self, lua_State* L) {
  // The same table test as for points applies; the value is then read as a vector from its X and Y
  // fields.
  if (IsPoint(L, 1)) (self.*Set)(LuaToVector(L, 1));
  return 0;
}

// Perpendicular, Parallel, Alligned: (other shape) -> flag.
template <class T, bool (T::*Test)(const T&) const>
int FlagAgainst(T& self, lua_State* L) {
  // The other shape must be of the same class as self; any other value gives no result.
  const T* other = ToShape<T>(L, 1);
  if (!other) return 0;
  lua_pushboolean(L, (self.*Test)(*other));
  return 1;
}

template <class T>
int AngleBetween(T& self, lua_State* L) {
  const T* other = ToShape<T>(L, 1);
  if (!other) return 0;
  lua_pushnumber(L, self.AngleBetween(*other));
  return 1;
}

// ClassifyToCircle: (circle) -> code, two points.
template <class T>
int ClassifyToCircle(T& self, lua_State* L) {
  const Circle2D* circle = ToShape<Circle2D>(L, 1);
  if (!circle) return 0;
  // Both points are pushed whatever the code is; points the test does not set keep their default
  // values.
  Vector2D points[2];
  const int code = self.ClassifyToCircle(*circle, points);
  return PushCodeAndPoints(L, code, points, 2);
}

// Tangent: (circle) -> flag, point.
template <class T>
int Tangent(T& self, lua_State* L) {
  const Circle2D* circle = ToShape<Circle2D>(L, 1);
  if (!circle) return 0;
  Vector2D point;
  const bool flag = self.Tangent(*circle, point);
  return PushFlagAndPoint(L, flag, point);
}

// ClassifyToLine / ClassifyToRay with one out point: (shape) -> code, point.
template <class T, class Other, int (T::*Test)(const Other&, Vector2D&) const>
int ClassifyWithPoint(T& self, lua_State* L) {
  const Other* other = ToShape<Other>(L, 1);
  if (!other) return 0;
  Vector2D point;
  const int code = (self.*Test)(*other, point);
  return PushCodeAndPoints(L, code, &point, 1);
}

// Tests with an out point and an out segment: -> code, point, segment.
template <class T, class Other,
          int (T::*Test)(const Other&, Vector2D&, LineSegment2D&) const>
int ClassifyWithSegment(T& self, lua_State* L) {
  const Other* other = ToShape<Other>(L, 1);
  if (!other) return 0;
  Vector2D point;
  LineSegment2D overlap;
  const int code = (self.*Test)(*other, point, overlap);
  // PushCodeAndPoints adds two results, and the overlap segment is the third.
  PushCodeAndPoints(L, code, &point, 1);
  PushNewShape(L, overlap);
  return 3;
}

// ---- LineSegment2D ----

// (segment) or (point A, point B) -> code, point, segment.
int SegmentClassifyToLineSegment(LineSegment2D& self, lua_State* L) {
  LineSegment2D other;
  // A segment handle is tried first, so when one is given, a second argument is ignored.
  if (const LineSegment2D* given = ToShape<LineSegment2D>(L, 1)) {
    other = *given;
  } else if (IsPoint(L, 1) && IsPoint(L, 2)) {
    // Builds a temporary segment from the first point to the second.
    other = LineSegment2D(LuaToPoint(L, 1), LuaToPoint(L, 2));
  } else {
    return 0;
  }
  Vector2D point;
  LineSegment2D overlap;
  const int code = self.ClassifyToLineSegment(other, point, overlap);
  PushCodeAndPoints(L, code, &point, 1);
  PushNewShape(L, overlap);
  return 3;
}

const Method<LineSegment2D> kLineSegmentMethods[] = {
    {"GetPointA", GetPointField<LineSegment2D, &LineSegment2D::GetPointA>},
    {"SetPointA", SetPointField<LineSegment2D, &LineSegment2D::SetPointA>},
    {"GetPointB", GetPointField<LineSegment2D, &LineSegment2D::GetPointB>},
    {"SetPointB", SetPointField<LineSegment2D, &LineSegment2D::SetPointB>},
    {"ClassifyToLineSegment", SegmentClassifyToLineSegment},
    {"Perpendicular", FlagAgainst<LineSegment2D, &LineSegment2D::Perpendicular>},
    {"Parallel", FlagAgainst<LineSegment2D, &LineSegment2D::Parallel>},
    {"Alligned", FlagAgainst<LineSegment2D, &LineSegment2D::Alligned>},
    {"AngleBetween", AngleBetween<LineSegment2D>},
    {"ClassifyToCircle", ClassifyToCircle<LineSegment2D>},
    {"Tangent", Tangent<LineSegment2D>},
    {"ClassifyToRay", ClassifyWithSegment<LineSegment2D, Ray2D, &LineSegment2D::ClassifyToRay>},
    {"ClassifyToLine", ClassifyWithPoint<LineSegment2D, Line2D, &LineSegment2D::ClassifyToLine>},
};

// ---- Circle2D ----

int CircleGetRadius(Circle2D& self, lua_State* L) {
  lua_pushnumber(L, self.GetRadius());
  return 1;
}

int CircleSetRadius(Circle2D& self, lua_State* L) {
  // A non-number leaves the radius unchanged.
  if (IsNumber(L, 1)) self.SetRadius(static_cast<float>(lua_tonumber(L, 1)));
  return 0;
}

// (circle) or (centre point, radius) -> code, two points.
int CircleClassifyToCircle(Circle2D& self, lua_State* L) {
  Circle2D other;
  // Accepts a circle handle, or a centre table with a numeric radius; anything else gives no
  // result.
  if (const Circle2D* given = ToShape<Circle2D>(L, 1)) {
    other = *given;
  } else if (IsPoint(L, 1) && IsNumber(L, 2)) {
    other = Circle2D(LuaToPoint(L, 1), static_cast<float>(lua_tonumber(L, 2)));
  } else {
    return 0;
  }
  Vector2D points[2];
  const int code = self.ClassifyToCircle(other, points);
  return PushCodeAndPoints(L, code, points, 2);
}

int CircleClassifyToLineSegment(Circle2D& self, lua_State* L) {
  const LineSegment2D* segment = ToShape<LineSegment2D>(L, 1);
  if (!segment) return 0;
  Vector2D points[2];
  const int code = self.ClassifyToLineSegment(*segment, points);
  return PushCodeAndPoints(L, code, points, 2);
}

const Method<Circle2D> kCircleMethods[] = {
    {"GetCenter", GetPointField<Circle2D, &Circle2D::GetCenter>},
    {"SetCenter", SetPointField<Circle2D, &Circle2D::SetCenter>},
    {"GetRadius", CircleGetRadius},
    {"SetRadius", CircleSetRadius},
    {"ClassifyToCircle", CircleClassifyToCircle},
    {"ClassifyToLineSegment", CircleClassifyToLineSegment},
};

// ---- Ray2D ----

// (ray) -> code, point, segment, ray.
int RayClassifyToRay(Ray2D& self, lua_State* L) {
  const Ray2D* other = ToShape<Ray2D>(L, 1);
  if (!other) return 0;
  Vector2D point;
  LineSegment2D overlap;
  Ray2D overlapRay;
  const int code = self.ClassifyToRay(*other, point, overlap, overlapRay);
  // Four results follow: the code, the point, the overlap segment and the overlap ray. Both shapes
  // are new copies.
  PushCodeAndPoints(L, code, &point, 1);
  PushNewShape(L, overlap);
  PushNewShape(L, overlapRay);
  return 4;
}

const Method<Ray2D> kRayMethods[] = {
    {"GetOrigin", GetPointField<Ray2D, &Ray2D::GetOrigin>},
    {"SetOrigin", SetPointField<Ray2D, &Ray2D::SetOrigin>},
    {"GetDirection", GetVectorField<Ray2D, &Ray2D::GetDirection>},
    {"SetDirection", SetVectorField<Ray2D, &Ray2D::SetDirection>},
    {"ClassifyToRay", RayClassifyToRay},
    {"Perpendicular", FlagAgainst<Ray2D, &Ray2D::Perpendicular>},
    {"Parallel", FlagAgainst<Ray2D, &Ray2D::Parallel>},
    {"AngleBetween", AngleBetween<Ray2D>},
    {"ClassifyToCircle", ClassifyToCircle<Ray2D>},
    {"Tangent", Tangent<Ray2D>},
    {"ClassifyToLineSegment",
     ClassifyWithSegment<Ray2D, LineSegment2D, &Ray2D::ClassifyToLineSegment>},
    {"ClassifyToLine", ClassifyWithPoint<Ray2D, Line2D, &Ray2D::ClassifyToLine>},
};

// ---- Line2D ----

const Method<Line2D> kLineMethods[] = {
    {"GetPoint", GetPointField<Line2D, &Line2D::GetPoint>},
    {"SetPoint", SetPointField<Line2D, &Line2D::SetPoint>},
    {"GetDirection", GetVectorField<Line2D, &Line2D::GetDirection>},
    {"SetDirection", SetVectorField<Line2D, &Line2D::SetDirection>},
    {"ClassifyToLine", ClassifyWithPoint<Line2D, Line2D, &Line2D::ClassifyToLine>},
    {"Perpendicular", FlagAgainst<Line2D, &Line2D::Perpendicular>},
    {"Parallel", FlagAgainst<Line2D, &Line2D::Parallel>},
    {"AngleBetween", AngleBetween<Line2D>},
    {"ClassifyToCircle", ClassifyToCircle<Line2D>},
    {"Tangent", Tangent<Line2D>},
    {"ClassifyToRay", ClassifyWithPoint<Line2D, Ray2D, &Line2D::ClassifyToRay>},
    {"ClassifyToLineSegment",
     ClassifyWithPoint<Line2D, LineSegment2D, &Line2D::ClassifyToLineSegment>},
};

// Array length at compile time, so each table's count always follows its entries.
template <class T, std::size_t N>
constexpr std::size_t CountOf(const T (&)[N]) {
  return N;
}

}  // namespace

const MethodTable<LineSegment2D>& GetLineSegment2DMethods() {
  // Built on the first call and reused afterwards; every call returns the same table object.
  static const MethodTable<LineSegment2D> table = {
      LineSegment2D::kScriptClassName, kLineSegmentMethods, CountOf(kLineSegmentMethods)};
  return table;
}

const MethodTable<Circle2D>& GetCircle2DMethods() {
  static const MethodTable<Circle2D> table = {Circle2D::kScriptClassName, kCircleMethods,
                                              CountOf(kCircleMethods)};
  return table;
}

const MethodTable<Ray2D>& GetRay2DMethods() {
  static const MethodTable<Ray2D> table = {Ray2D::kScriptClassName, kRayMethods,
                                           CountOf(kRayMethods)};
  return table;
}

const MethodTable<Line2D>& GetLine2DMethods() {
  static const MethodTable<Line2D> table = {Line2D::kScriptClassName, kLineMethods,
                                            CountOf(kLineMethods)};
  return table;
}

}  // namespace Script
