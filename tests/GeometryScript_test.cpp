/*
 * Checks the script method tables for the four 2D shapes: which names each table exposes and in
 * what order, and that calling a wrapper through its table gives the same codes, points and out
 * shapes as the C++ method it wraps. The fixture owns one Lua state per test and registers a
 * metatable under each shape's class name. Call finds a method by name and runs it with whatever
 * is on the stack as its arguments. It checks that the wrapper pushed exactly its result count on
 * top, then removes the arguments so the results start at index 1. Tests push arguments, Call,
 * read the results by index and usually Clear before the next call.
 */
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "math/Math_ClassifyResult.h"
#include "script/Lua_Conversions.h"
#include "script/Lua_GeometryMethods.h"

using Math::Circle2D;
using Math::Line2D;
using Math::LineSegment2D;
using Math::Ray2D;
using Math::Vector2D;

namespace {

// Collects the method names in table order, so comparing them with a vector checks both which
// names are present and their order.
template <class T>
std::vector<std::string> Names(const Script::MethodTable<T>& table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) names.push_back(table.methods[i].name);
  return names;
}

// Each table reports its class name and a fixed list of methods; an added, missing or reordered
// entry changes the vector and fails the comparison.
TEST(GeometryScriptTables, NamesInOrder) {
  using V = std::vector<std::string>;
  EXPECT_STREQ(Script::GetLineSegment2DMethods().className, "LineSegment2D");
  EXPECT_EQ(Names(Script::GetLineSegment2DMethods()),
            (V{"GetPointA", "SetPointA", "GetPointB", "SetPointB", "ClassifyToLineSegment",
               "Perpendicular", "Parallel", "Alligned", "AngleBetween", "ClassifyToCircle",
               "Tangent", "ClassifyToRay", "ClassifyToLine"}));
  EXPECT_STREQ(Script::GetCircle2DMethods().className, "Circle2D");
  EXPECT_EQ(Names(Script::GetCircle2DMethods()),
            (V{"GetCenter", "SetCenter", "GetRadius", "SetRadius", "ClassifyToCircle",
               "ClassifyToLineSegment"}));
  EXPECT_STREQ(Script::GetRay2DMethods().className, "Ray2D");
  EXPECT_EQ(Names(Script::GetRay2DMethods()),
            (V{"GetOrigin", "SetOrigin", "GetDirection", "SetDirection", "ClassifyToRay",
               "Perpendicular", "Parallel", "AngleBetween", "ClassifyToCircle", "Tangent",
               "ClassifyToLineSegment", "ClassifyToLine"}));
  EXPECT_STREQ(Script::GetLine2DMethods().className, "Line2D");
  EXPECT_EQ(Names(Script::GetLine2DMethods()),
            (V{"GetPoint", "SetPoint", "GetDirection", "SetDirection", "ClassifyToLine",
               "Perpendicular", "Parallel", "AngleBetween", "ClassifyToCircle", "Tangent",
               "ClassifyToRay", "ClassifyToLineSegment"}));
}

class GeometryScript : public ::testing::Test {
 protected:
  // Gives each class name the tables use a registered metatable in this state before any shape is
  // pushed; lua_pop drops the copy that luaL_newmetatable leaves on the stack.
  void SetUp() override {
    L = luaL_newstate();
    for (const char* name : {"LineSegment2D", "Circle2D", "Ray2D", "Line2D"}) {
      luaL_newmetatable(L, name);
      lua_pop(L, 1);
    }
  }
  // Closing the state also collects the out shapes that wrappers created during the test.
  void TearDown() override { lua_close(L); }

  // Calls the named method of `table` on `self` with the current stack as
  // its arguments; returns the result count and leaves only the results.
  template <class T>
  int Call(const Script::MethodTable<T>& table, T& self, const char* name) {
    // A missing name is reported and returns -1, a count no test expects, so the caller's check
    // fails instead of dereferencing null.
    const Script::Method<T>* method = table.Find(name);
    EXPECT_NE(method, nullptr) << name;
    if (!method) return -1;
    // before counts the arguments, since every call starts with only arguments on the stack.
    const int before = lua_gettop(L);
    const int results = method->call(self, L);
    // Requires wrappers to leave their arguments in place and push their results above them; a
    // wrapper that popped its arguments would fail here.
    EXPECT_EQ(lua_gettop(L), before + results) << name;
    // The results sit above the arguments, so removing index 1 `before` times moves them down to
    // 1..results. Example: two point arguments and three results make five values; after two
    // removals the code is at 1.
    for (int i = 0; i < before; ++i) lua_remove(L, 1);  // drop the arguments
    return results;
  }

  // Points come back as tables; the type is checked before converting, so a wrong kind of result
  // is reported.
  Vector2D PointAt(int index) {
    EXPECT_TRUE(lua_istable(L, index));
    return LuaToPoint(L, index);
  }

  // The value of an out shape the wrapper created (the script owns it:
  // the collector frees it).
  template <class T>
  T TakeShape(int index) {
    // LuaToUserData is given the class name from T::kScriptClassName. On null the failure is
    // reported and a default T is returned so the test can go on.
    T* shape = static_cast<T*>(LuaToUserData(L, index, T::kScriptClassName));
    EXPECT_NE(shape, nullptr);
    return shape ? *shape : T();
  }

  // Needed between calls that leave results, because Call would count those results as the next
  // call's arguments.
  void Clear() { lua_settop(L, 0); }

  // One interpreter per test, created in SetUp and closed in TearDown.
  lua_State* L = nullptr;
};

// EXPECT_FLOAT_EQ allows only a few units in the last place, because a wrapper should reproduce
// the C++ result computed from the same inputs.
void ExpectPoint(const Vector2D& actual, const Vector2D& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
}

// Self runs horizontally from (-1, 0) to (1, 0) and other runs vertically from (0, -1) to (0, 1),
// so they cross at the origin.
TEST_F(GeometryScript, SegmentAccessorsAndCrossing) {
  LineSegment2D self;
  PushPoint(L, Vector2D(-1, 0));
  // Setters push nothing, so the count is 0 and the stack is empty afterwards.
  EXPECT_EQ(Call(Script::GetLineSegment2DMethods(), self, "SetPointA"), 0);
  PushPoint(L, Vector2D(1, 0));
  Call(Script::GetLineSegment2DMethods(), self, "SetPointB");
  ExpectPoint(self.A, Vector2D(-1, 0));
  ExpectPoint(self.B, Vector2D(1, 0));
  ASSERT_EQ(Call(Script::GetLineSegment2DMethods(), self, "GetPointB"), 1);
  ExpectPoint(PointAt(1), Vector2D(1, 0));
  Clear();

  // The other segment as a shape and as two points gives the C++ result.
  LineSegment2D other(Vector2D(0, -1), Vector2D(0, 1));
  Vector2D cppPoint;
  LineSegment2D cppOverlap;
  // The C++ call on the same inputs gives the reference code and point that the wrapper must
  // reproduce.
  const int cppCode = self.ClassifyToLineSegment(other, cppPoint, cppOverlap);
  ASSERT_EQ(cppCode, Math::CLASSIFY_CROSS);

  other.PushToScript(L);
  // Three results: the code, the point as a table and an out segment shape.
  ASSERT_EQ(Call(Script::GetLineSegment2DMethods(), self, "ClassifyToLineSegment"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  ExpectPoint(PointAt(2), cppPoint);
  // For a crossing this only checks that index 3 holds a LineSegment2D; its value is not compared.
  TakeShape<LineSegment2D>(3);
  Clear();

  // The same segment given as two point tables instead of a shape must give the same count and
  // results.
  PushPoint(L, other.A);
  PushPoint(L, other.B);
  ASSERT_EQ(Call(Script::GetLineSegment2DMethods(), self, "ClassifyToLineSegment"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  ExpectPoint(PointAt(2), cppPoint);
  TakeShape<LineSegment2D>(3);
  Clear();

  other.PushToScript(L);
  // Perpendicular returns one boolean; a horizontal and a vertical segment give true.
  ASSERT_EQ(Call(Script::GetLineSegment2DMethods(), self, "Perpendicular"), 1);
  EXPECT_TRUE(lua_toboolean(L, 1));
  Clear();
}

// The ray from (5, 0) along +x runs on the segment's own line, so the C++ result is the collinear
// code and its overlap is a sub-segment.
TEST_F(GeometryScript, CollinearOverlapComesBackAsSegment) {
  LineSegment2D self(Vector2D(0, 0), Vector2D(10, 0));
  Ray2D ray(Vector2D(5, 0), Vector2D(1, 0));
  Vector2D cppPoint;
  LineSegment2D cppOverlap;
  const int cppCode = self.ClassifyToRay(ray, cppPoint, cppOverlap);
  ASSERT_EQ(cppCode, Math::CLASSIFY_COLLINEAR);

  ray.PushToScript(L);
  ASSERT_EQ(Call(Script::GetLineSegment2DMethods(), self, "ClassifyToRay"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  // The out shape's ends must match the C++ overlap end for end, in the same order.
  const LineSegment2D overlap = TakeShape<LineSegment2D>(3);
  ExpectPoint(overlap.A, cppOverlap.A);
  ExpectPoint(overlap.B, cppOverlap.B);
}

// Two radius-2 circles with centres 3 apart: 0 < 3 < 4, so they cross at two points.
TEST_F(GeometryScript, CircleFromShapeOrCentreAndRadius) {
  Circle2D self(Vector2D(0, 0), 2.0f);
  const Circle2D other(Vector2D(3, 0), 2.0f);
  Vector2D cppPoints[2];
  const int cppCode = self.ClassifyToCircle(other, cppPoints);
  ASSERT_EQ(cppCode, Math::CLASSIFY_TWO_POINTS);

  Circle2D otherCopy(other);
  otherCopy.PushToScript(L);
  ASSERT_EQ(Call(Script::GetCircle2DMethods(), self, "ClassifyToCircle"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  // Both points come back as tables, in the same order as the C++ array.
  ExpectPoint(PointAt(2), cppPoints[0]);
  ExpectPoint(PointAt(3), cppPoints[1]);
  Clear();

  // A centre table plus a radius number is the other argument form and must give the same results
  // as the circle shape.
  PushPoint(L, other.centre);
  lua_pushnumber(L, other.radius);
  ASSERT_EQ(Call(Script::GetCircle2DMethods(), self, "ClassifyToCircle"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  ExpectPoint(PointAt(2), cppPoints[0]);
  ExpectPoint(PointAt(3), cppPoints[1]);
  Clear();

  lua_pushnumber(L, 5.0);
  Call(Script::GetCircle2DMethods(), self, "SetRadius");
  ASSERT_EQ(Call(Script::GetCircle2DMethods(), self, "GetRadius"), 1);
  // 5.0 is exact in float, so the round trip through the float radius compares equal.
  EXPECT_EQ(lua_tonumber(L, 1), 5.0);
}

// A ray at y = 1 heading +x touches the unit circle at (0, 1), which lies ahead of its origin (-5,
// 1).
TEST_F(GeometryScript, RayAndLineAgainstCircle) {
  Ray2D ray(Vector2D(-5, 1), Vector2D(1, 0));
  Circle2D circle(Vector2D(0, 0), 1.0f);
  Vector2D cppPoint;
  const bool cppFlag = ray.Tangent(circle, cppPoint);
  ASSERT_TRUE(cppFlag);
  circle.PushToScript(L);
  // Tangent gives two results: the flag and the touching point.
  ASSERT_EQ(Call(Script::GetRay2DMethods(), ray, "Tangent"), 2);
  EXPECT_TRUE(lua_toboolean(L, 1));
  ExpectPoint(PointAt(2), cppPoint);
  Clear();

  // A line along the x axis through the centre of the unit circle; the wrapper's code and both
  // points must match the C++ call.
  Line2D line(Vector2D(0, 0), Vector2D(1, 0));
  Vector2D cppPoints[2];
  const int cppCode = line.ClassifyToCircle(circle, cppPoints);
  circle.PushToScript(L);
  ASSERT_EQ(Call(Script::GetLine2DMethods(), line, "ClassifyToCircle"), 3);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  ExpectPoint(PointAt(2), cppPoints[0]);
  ExpectPoint(PointAt(3), cppPoints[1]);
}

// Two rays on the x axis face each other from 0 and 4. The overlap between their origins comes
// back as a segment, and the out ray comes back as a fourth result.
TEST_F(GeometryScript, RayAgainstRayGivesSegmentAndRay) {
  Ray2D self(Vector2D(0, 0), Vector2D(1, 0));
  Ray2D other(Vector2D(4, 0), Vector2D(-1, 0));
  Vector2D cppPoint;
  LineSegment2D cppSegment;
  Ray2D cppRay;
  const int cppCode = self.ClassifyToRay(other, cppPoint, cppSegment, cppRay);
  ASSERT_EQ(cppCode, Math::CLASSIFY_RAYS_SEGMENT);
  other.PushToScript(L);
  ASSERT_EQ(Call(Script::GetRay2DMethods(), self, "ClassifyToRay"), 4);
  EXPECT_EQ(lua_tointeger(L, 1), cppCode);
  // The code is at 1 and the point at 2; the segment and ray shapes are at 3 and 4, and each must
  // be of its own class.
  const LineSegment2D segment = TakeShape<LineSegment2D>(3);
  const Ray2D overlapRay = TakeShape<Ray2D>(4);
  ExpectPoint(segment.A, cppSegment.A);
  ExpectPoint(segment.B, cppSegment.B);
  ExpectPoint(overlapRay.origin, cppRay.origin);
  ExpectPoint(overlapRay.direction, cppRay.direction);
}

// Missing arguments, plain values where a shape is wanted, and a shape of
// the wrong class all give no result.
TEST_F(GeometryScript, BadArgumentsGiveNoResult) {
  // A default Circle2D has radius 1, checked below. The segment's A at (0, 0) is the value a
  // rejected SetPointA must keep.
  LineSegment2D segment(Vector2D(0, 0), Vector2D(1, 0));
  Circle2D circle;
  Ray2D ray;
  Line2D line;
  const auto& seg = Script::GetLineSegment2DMethods();

  // With no arguments at all, ClassifyToLineSegment pushes nothing.
  EXPECT_EQ(Call(seg, segment, "ClassifyToLineSegment"), 0);
  for (const char* name : {"ClassifyToCircle", "Tangent", "ClassifyToRay", "ClassifyToLine",
                           "Perpendicular", "AngleBetween"}) {
    // Each method is called with nothing, then a number, then a Line2D. Call drops the arguments
    // each time, so the pushes do not pile up.
    EXPECT_EQ(Call(seg, segment, name), 0) << name;
    lua_pushnumber(L, 3);
    EXPECT_EQ(Call(seg, segment, name), 0) << name;
    line.PushToScript(L);  // Line2D is wrong for all but ClassifyToLine
    // ClassifyToLine accepts a Line2D, so its third call is skipped; the Line2D left on the stack
    // is removed by Clear.
    if (std::string(name) != "ClassifyToLine") {
      EXPECT_EQ(Call(seg, segment, name), 0) << name;
    }
    Clear();
  }
  PushPoint(L, Vector2D(1, 1));  // only one of the two points
  EXPECT_EQ(Call(seg, segment, "ClassifyToLineSegment"), 0);
  Clear();

  // A string is not a point, so SetPointA leaves A at (0, 0).
  lua_pushstring(L, "x");
  Call(seg, segment, "SetPointA");
  ExpectPoint(segment.A, Vector2D(0, 0));
  Clear();

  PushPoint(L, Vector2D(1, 1));  // centre without radius
  EXPECT_EQ(Call(Script::GetCircle2DMethods(), circle, "ClassifyToCircle"), 0);
  Clear();
  // A non-number radius leaves the default radius of 1.
  lua_pushstring(L, "big");
  Call(Script::GetCircle2DMethods(), circle, "SetRadius");
  EXPECT_EQ(circle.radius, 1.0f);
  Clear();

  // A segment shape where a ray is wanted gives no result.
  segment.PushToScript(L);
  EXPECT_EQ(Call(Script::GetRay2DMethods(), ray, "ClassifyToRay"), 0);
  Clear();
  // Empty stack for the line's ClassifyToRay.
  EXPECT_EQ(Call(Script::GetLine2DMethods(), line, "ClassifyToRay"), 0);
  // A userdata whose metatable is unknown to the interpreter.
  *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = &line;
  EXPECT_EQ(Call(Script::GetLine2DMethods(), line, "ClassifyToLine"), 0);
}

}  // namespace
