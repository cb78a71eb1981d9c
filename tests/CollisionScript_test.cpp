// Script methods of the collision classes, driven on a real interpreter.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "CollisionScenes.h"
#include "core/Core_Object.h"
#include "script/Lua_CollisionMethods.h"
#include "script/Lua_Conversions.h"

namespace {

using namespace Collision2D;
using CollisionScenes::MakeRectangleActor;
using Math::Vector2D;

// Reads the names in table order, from index 0 to count - 1, so comparing the result with a list
// checks both which names a table holds and their order.
template <class T>
std::vector<std::string> NamesOf(const Script::MethodTable<T>& table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) names.push_back(table.methods[i].name);
  return names;
}

TEST(CollisionScriptTableTest, TablesListTheScriptNamesInOrder) {
  using Names = std::vector<std::string>;
  // Each table must list exactly these script names in this order; the className strings are
  // checked at the end.
  EXPECT_EQ(NamesOf(Script::GetCollisionFrameMethods()), (Names{"AddCollisionData", "SetBoundingRectangle"}));
  EXPECT_EQ(NamesOf(Script::GetCollisionAnimationMethods()), Names{"AddCollisionFrame"});
  EXPECT_EQ(NamesOf(Script::GetCollisionActorMethods()), Names{"AddCollisionAnimation"});
  EXPECT_EQ(NamesOf(Script::GetDynamicObjectMethods()),
            (Names{"SetZCollision",
                   "SetPosition",
                   "SetOldPosition",
                   "SetOrientation",
                   "SetOldOrientation",
                   "SetUpdateOnIdle",
                   "AddCollisionData",
                   "SetBoundingRectangle",
                   "SetCollisionType",
                   "SetCanCollid",
                   "SetCollisionActor",
                   "SetCurrentCollisionFrame",
                   "SetCollisionThickness",
                   "SetBoundingRectangleCheckingTileMap",
                   "GetCurrentHotSpot",
                   "GetBoundingRectangle",
                   "GetBoundingRectangleCheckingTileMap",
                   "GetCanCollid",
                   "GetCircles",
                   "GetCurrentCircles",
                   "GetCurrentHotSpots",
                   "GetCurrentLineSegments",
                   "GetHotSpots",
                   "GetLineSegments",
                   "GetCurrentBoundingRectangle"}));
  EXPECT_STREQ(Script::GetDynamicObjectMethods().className, "DynamicObject");
  EXPECT_STREQ(Script::GetCollisionFrameMethods().className, "CollisionFrame");
}

// Each test gets a fresh interpreter whose registry already holds a metatable for each of the five
// class names that the methods push or check.
class CollisionScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CollisionEngine().Clear();
    // Set before every test, so no test depends on a value another test left behind.
    MaximumInterpolationValue = 20;
    L = luaL_newstate();
    // luaL_newmetatable leaves each new table on the stack, and the pop removes it, so every test
    // starts with an empty stack that holds only the arguments it pushes.
    for (const char* name : {"CollisionFrame", "CollisionAnimation", "CollisionActor", "DynamicObject", "KelRect"}) {
      luaL_newmetatable(L, name);
      lua_pop(L, 1);
    }
  }
  void TearDown() override {
    lua_close(L);
    CollisionEngine().Clear();
  }

  // Calls the named method with the stack as its arguments; the stack then
  // holds only the results.
  template <class T>
  int Call(const Script::MethodTable<T>& table, T& self, const char* name) {
    const Script::Method<T>* method = table.Find(name);
    EXPECT_NE(method, nullptr) << name;
    const int before = lua_gettop(L);
    const int results = method ? method->call(self, L) : 0;
    // The method leaves its arguments in place and pushes its results above them. With two
    // arguments and one result, the stack goes from 2 to 3, and the loop below removes index 1
    // twice, leaving only the result.
    EXPECT_EQ(lua_gettop(L), before + results) << name;
    while (lua_gettop(L) > results) lua_remove(L, 1);
    return results;
  }
  int CallObject(DynamicObject& o, const char* name) { return Call(Script::GetDynamicObjectMethods(), o, name); }
  int CallFrame(CollisionFrame& f, const char* name) { return Call(Script::GetCollisionFrameMethods(), f, name); }

  // Created in SetUp and closed in TearDown, so anything the methods pushed is freed with it.
  lua_State* L = nullptr;
};

TEST_F(CollisionScriptTest, FrameAddCollisionDataPicksTheShapeByArgumentCount) {
  CollisionFrame frame;
  // A point and a mirror flag make a hot spot; with the flag true, the horizontal image negates x,
  // so (1, 2) becomes (-1, 2).
  PushPoint(L, Vector2D(1, 2));
  lua_pushboolean(L, 1);
  EXPECT_EQ(CallFrame(frame, "AddCollisionData"), 0);
  ASSERT_EQ(frame.hotSpots.size(), 1u);
  EXPECT_EQ(frame.hotSpots[0]->points[FLIP_HORIZONTAL], Vector2D(-1, 2));

  // Two points, an id and a flag make a segment; the horizontal image of point A is (-3, 4), the
  // mirror of the second point, so the mirrored endpoints swap.
  PushPoint(L, Vector2D(1, 2));
  PushPoint(L, Vector2D(3, 4));
  lua_pushinteger(L, 7);
  lua_pushboolean(L, 1);
  CallFrame(frame, "AddCollisionData");
  ASSERT_EQ(frame.lineSegments.size(), 1u);
  EXPECT_EQ(frame.lineSegments[0]->GetUserId(), 7);
  EXPECT_EQ(frame.lineSegments[0]->segments[FLIP_HORIZONTAL].GetPointA(), Vector2D(-3, 4));

  // Four arguments again, but with a number in second place this makes a circle; the flag is
  // false, so only the unmirrored FLIP_NONE circle is read.
  PushPoint(L, Vector2D(5, 6));
  lua_pushnumber(L, 2.5);
  lua_pushinteger(L, 9);
  lua_pushboolean(L, 0);
  CallFrame(frame, "AddCollisionData");
  ASSERT_EQ(frame.circles.size(), 1u);
  EXPECT_FLOAT_EQ(frame.circles[0]->circles[FLIP_NONE].GetRadius(), 2.5f);
  EXPECT_EQ(frame.circles[0]->GetUserId(), 9);

  // Three arguments: nothing.
  PushPoint(L, Vector2D(1, 1));
  PushPoint(L, Vector2D(2, 2));
  lua_pushinteger(L, 1);
  EXPECT_EQ(CallFrame(frame, "AddCollisionData"), 0);
  // Still one shape of each kind from the calls above.
  EXPECT_EQ(frame.hotSpots.size() + frame.lineSegments.size() + frame.circles.size(), 3u);
}

TEST_F(CollisionScriptTest, FrameSetBoundingRectangleMirrorsUnlessTold) {
  // Arguments are top, left, right, bottom. FLIP_BOTH negates and swaps each pair: top 5 =
  // -bottom, left -20 = -right, right 0 = -left, bottom -10 = -top.
  KelRect rect(10, 0, 20, -5);
  CollisionFrame frame;
  rect.PushToScript(L);
  CallFrame(frame, "SetBoundingRectangle");
  EXPECT_EQ(frame.rectangles[FLIP_BOTH], KelRect(5, -20, 0, -10));

  rect.PushToScript(L);
  lua_pushboolean(L, 0);
  CallFrame(frame, "SetBoundingRectangle");
  // With the flag false, every mirror slot holds the rectangle unchanged.
  EXPECT_EQ(frame.rectangles[FLIP_BOTH], rect);

  // Not a rectangle, another class, or too many arguments: unchanged.
  const KelRect before = frame.rectangles[FLIP_NONE];
  KelRect other(1, 1, 2, 0);
  // Three calls that are each rejected: a bare number, a rectangle pushed under the CollisionFrame
  // tag, and three arguments.
  lua_pushnumber(L, 3);
  CallFrame(frame, "SetBoundingRectangle");
  Core::PushObjectToScript(L, &other, "CollisionFrame");
  CallFrame(frame, "SetBoundingRectangle");
  other.PushToScript(L);
  lua_pushboolean(L, 1);
  lua_pushboolean(L, 1);
  CallFrame(frame, "SetBoundingRectangle");
  EXPECT_EQ(frame.rectangles[FLIP_NONE], before);
}

TEST_F(CollisionScriptTest, AnimationAndActorAppendOnlyTheirOwnClasses) {
  CollisionFrame frame;
  CollisionAnimation animation;
  CollisionActor actor;
  // The animation keeps the pushed frame's address, not a copy. The second push, an animation
  // where a frame belongs, is not appended.
  frame.PushToScript(L);
  Call(Script::GetCollisionAnimationMethods(), animation, "AddCollisionFrame");
  animation.PushToScript(L);  // wrong class for a frame
  Call(Script::GetCollisionAnimationMethods(), animation, "AddCollisionFrame");
  ASSERT_EQ(animation.frames.size(), 1u);
  EXPECT_EQ(animation.frames[0], &frame);

  animation.PushToScript(L);
  Call(Script::GetCollisionActorMethods(), actor, "AddCollisionAnimation");
  // An empty stack also appends nothing.
  Call(Script::GetCollisionActorMethods(), actor, "AddCollisionAnimation");  // no argument
  ASSERT_EQ(actor.animations.size(), 1u);
  EXPECT_EQ(actor.animations[0], &animation);
}

TEST_F(CollisionScriptTest, ObjectSettersMatchTheirCalls) {
  DynamicObject o;
  lua_pushnumber(L, 255);
  // The stored value is 254 for 255, while 259 keeps only its low 8 bits, 3.
  CallObject(o, "SetZCollision");
  EXPECT_EQ(o.GetZCollision(), 254);
  lua_pushnumber(L, 256 + 3);  // kept to 8 bits
  CallObject(o, "SetZCollision");
  EXPECT_EQ(o.GetZCollision(), 3);

  o.SetCenter(Vector2D(10, 10));
  lua_pushnumber(L, 1);  // ignored: the point is the last argument
  PushPoint(L, Vector2D(100, 50));
  CallObject(o, "SetPosition");
  // The object's centre (10, 10) is subtracted from the point: (100, 50) - (10, 10) = (90, 40).
  EXPECT_EQ(o.GetPosition(), Vector2D(90, 40));

  lua_pushnumber(L, 45);
  CallObject(o, "SetOrientation");
  EXPECT_FLOAT_EQ(o.GetOrientation(), 45.0f);
  // A boolean is accepted as the type and reads back as 1.
  lua_pushboolean(L, 1);
  CallObject(o, "SetCollisionType");
  EXPECT_EQ(o.GetCollisionType(), 1);
  lua_pushnumber(L, 7);
  lua_pushboolean(L, 1);
  CallObject(o, "SetCanCollid");
  EXPECT_TRUE(o.GetCanCollid(7));
  lua_pushnumber(L, 7);
  // GetCanCollid takes the depth and returns one boolean.
  ASSERT_EQ(CallObject(o, "GetCanCollid"), 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);

  lua_pushboolean(L, 0);
  CallObject(o, "SetBoundingRectangleCheckingTileMap");
  ASSERT_EQ(CallObject(o, "GetBoundingRectangleCheckingTileMap"), 1);
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(CollisionScriptTest, TooFewArgumentsChangeNothingAndReturnNothing) {
  DynamicObject o;
  // Called with an empty stack, each of these must push nothing.
  const char* needsArguments[] = {"SetZCollision",  "SetPosition",      "SetOldPosition",   "SetOrientation",
                                  "SetOldOrientation", "SetUpdateOnIdle", "AddCollisionData", "SetCollisionType",
                                  "SetCanCollid",   "SetCollisionActor", "SetCurrentCollisionFrame",
                                  "SetCollisionThickness", "GetCurrentHotSpot", "GetCanCollid"};
  for (const char* name : needsArguments) {
    EXPECT_EQ(CallObject(o, name), 0) << name;
  }
  lua_pushnumber(L, 1);  // one short of (z, flag)
  EXPECT_EQ(CallObject(o, "SetCanCollid"), 0);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_pushboolean(L, 1);  // one short of four
  EXPECT_EQ(CallObject(o, "SetCurrentCollisionFrame"), 0);
  // None of the short calls above left a mark on the object.
  EXPECT_EQ(o.GetZCollision(), 0);
  EXPECT_FALSE(o.GetCanCollid(1));
  EXPECT_EQ(o.horizontalMirror, 0);
  EXPECT_EQ(o.GetCollisionActor(), nullptr);
}

TEST_F(CollisionScriptTest, ObjectBindsActorAndReturnsOwnedRectangles) {
  // One animation of two frames; the hot spot is added only to frame 1, with its mirrors.
  CollisionActor* actor = MakeRectangleActor(KelRect(10, 0, 20, -5), 1, 2);
  actor->GetFrame(0, 1)->AddHotSpot(Vector2D(3, 4), true);
  DynamicObject o;
  actor->PushToScript(L);
  // Animation 0, frame 1: the binding also selects that frame as current.
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 1);
  EXPECT_EQ(CallObject(o, "SetCollisionActor"), 0);
  EXPECT_EQ(o.GetCollisionActor(), actor);
  EXPECT_EQ(o.GetCurrentFrame(), actor->GetFrame(0, 1));

  lua_pushinteger(L, 0);
  lua_pushinteger(L, 1);
  // Horizontal mirror on, vertical off. UpdateShapes below poses the shapes before the getters
  // read them.
  lua_pushboolean(L, 1);
  lua_pushboolean(L, 0);
  CallObject(o, "SetCurrentCollisionFrame");
  o.UpdateShapes();

  ASSERT_EQ(CallObject(o, "GetBoundingRectangle"), 1);
  const KelRect* returned = static_cast<KelRect*>(LuaToUserData(L, -1, "KelRect"));
  ASSERT_NE(returned, nullptr);
  // Horizontal flip of (10, 0, 20, -5): left becomes -right = -20 and right becomes -left = 0,
  // while top and bottom stay the same.
  EXPECT_EQ(*returned, KelRect(10, -20, 0, -5));  // horizontal flip
  EXPECT_NE(returned, &o.frameRectangle);  // a copy the collector frees
  lua_pop(L, 1);

  ASSERT_EQ(CallObject(o, "GetHotSpots"), 1);
  // GetHotSpots returns a table; index 1 holds the first hot spot, (3, 4) mirrored to (-3, 4). The
  // pop of 2 removes both the point and the table.
  lua_rawgeti(L, -1, 1);
  EXPECT_EQ(LuaToPoint(L, -1), Vector2D(-3, 4));
  lua_pop(L, 2);

  lua_pushinteger(L, 0);
  ASSERT_EQ(CallObject(o, "GetCurrentHotSpot"), 1);
  EXPECT_EQ(LuaToPoint(L, -1), o.GetCurrentHotSpot(0));
  lua_pop(L, 1);

  // The script form edits the shared frame, mirrored by default.
  KelRect rect(2, 0, 4, 0);
  rect.PushToScript(L);
  CallObject(o, "SetBoundingRectangle");
  EXPECT_EQ(actor->GetFrame(0, 1)->rectangles[FLIP_HORIZONTAL], KelRect(2, -4, 0, 0));

  // The object still points into the actor's frame, so its shapes are released before
  // DeleteCollisionActor frees the actor.
  o.ReleaseShapes();
  DeleteCollisionActor(actor);
}

}  // namespace
