#include "script/Lua_CollisionMethods.h"

#include <lua.hpp>

#include "script/Lua_Conversions.h"

namespace Script {
namespace {

using Collision2D::CollisionActor;
using Collision2D::CollisionAnimation;
using Collision2D::CollisionFrame;
using Collision2D::DynamicObject;
using Collision2D::KelRect;

template <class T>
T* ToObject(lua_State* L, int index, const char* className) {
  return static_cast<T*>(LuaToUserData(L, index, className));
}

int32_t ToInt(lua_State* L, int index) { return static_cast<int32_t>(lua_tointeger(L, index)); }
float ToFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// Scripts pass flags as booleans; a number counts as set when non-zero so
// that 0 does not read as true.
bool ToFlag(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index) != 0;
  return lua_toboolean(L, index) != 0;
}

int PushRectangleCopy(lua_State* L, const KelRect& rectangle) {
  KelRect* copy = new KelRect(rectangle);
  copy->PushToScript(L);
  return 1;
}

// (rectangle [, mirror]); mirror defaults to on.
void SetFrameRectangle(CollisionFrame* frame, lua_State* L) {
  const int n = lua_gettop(L);
  if (!frame || n < 1 || n > 2) return;
  const KelRect* rectangle = ToObject<KelRect>(L, 1, "KelRect");
  if (!rectangle) return;
  frame->SetBoundingRectangle(*rectangle, n == 2 ? ToFlag(L, 2) : true);
}

// ---- CollisionFrame ----

int FrameAddCollisionData(CollisionFrame& self, lua_State* L) {
  const int n = lua_gettop(L);
  if (n == 2) {
    self.AddHotSpot(LuaToPoint(L, 1), ToFlag(L, 2));
  } else if (n == 4 && lua_istable(L, 2)) {
    self.AddLineSegment(LuaToPoint(L, 1), LuaToPoint(L, 2), ToInt(L, 3), ToFlag(L, 4));
  } else if (n == 4) {
    self.AddCircle(LuaToPoint(L, 1), ToFloat(L, 2), ToInt(L, 3), ToFlag(L, 4));
  }
  return 0;
}

int FrameSetBoundingRectangle(CollisionFrame& self, lua_State* L) {
  SetFrameRectangle(&self, L);
  return 0;
}

const Method<CollisionFrame> kFrameMethods[] = {
    {"AddCollisionData", FrameAddCollisionData},
    {"SetBoundingRectangle", FrameSetBoundingRectangle},
};

// ---- CollisionAnimation, CollisionActor ----

int AnimationAddCollisionFrame(CollisionAnimation& self, lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  if (CollisionFrame* frame = ToObject<CollisionFrame>(L, 1, "CollisionFrame")) self.AddCollisionFrame(frame);
  return 0;
}

const Method<CollisionAnimation> kAnimationMethods[] = {
    {"AddCollisionFrame", AnimationAddCollisionFrame},
};

int ActorAddCollisionAnimation(CollisionActor& self, lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  if (CollisionAnimation* animation = ToObject<CollisionAnimation>(L, 1, "CollisionAnimation"))
    self.AddCollisionAnimation(animation);
  return 0;
}

const Method<CollisionActor> kActorMethods[] = {
    {"AddCollisionAnimation", ActorAddCollisionAnimation},
};

// ---- DynamicObject ----
// Each needs at least the arguments it reads; extra ones are ignored.

bool Has(lua_State* L, int needed) { return lua_gettop(L) >= needed; }

int ObjSetZCollision(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetZCollision(static_cast<uint8_t>(lua_tointeger(L, 1)));
  return 0;
}
// The point is the last argument.
int ObjSetPosition(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetPosition(LuaToPoint(L, lua_gettop(L)));
  return 0;
}
int ObjSetOldPosition(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetOldPosition(LuaToPoint(L, lua_gettop(L)));
  return 0;
}
int ObjSetOrientation(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetOrientation(ToFloat(L, 1));
  return 0;
}
int ObjSetOldOrientation(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetOldOrientation(ToFloat(L, 1));
  return 0;
}
int ObjSetUpdateOnIdle(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetUpdateOnIdle(ToFlag(L, 1));
  return 0;
}
int ObjAddCollisionData(DynamicObject& self, lua_State* L) {
  if (!Has(L, 3)) return 0;
  CollisionActor* actor = ToObject<CollisionActor>(L, 1, "CollisionActor");
  if (actor) self.AddCollisionData(actor, ToInt(L, 2), ToInt(L, 3));
  return 0;
}
// Changes the shared actor frame, as the builders' frame method does.
int ObjSetBoundingRectangle(DynamicObject& self, lua_State* L) {
  SetFrameRectangle(self.GetCurrentFrame(), L);
  return 0;
}
int ObjSetCollisionType(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetCollisionType(ToFlag(L, 1) ? 1 : 0);
  return 0;
}
int ObjSetCanCollid(DynamicObject& self, lua_State* L) {
  if (Has(L, 2)) self.SetCanCollid(static_cast<uint32_t>(lua_tointeger(L, 1)), ToFlag(L, 2));
  return 0;
}
int ObjSetCollisionActor(DynamicObject& self, lua_State* L) {
  if (!Has(L, 3)) return 0;
  CollisionActor* actor = ToObject<CollisionActor>(L, 1, "CollisionActor");
  if (actor) self.SetCollisionActor(actor, ToInt(L, 2), ToInt(L, 3));
  return 0;
}
int ObjSetCurrentCollisionFrame(DynamicObject& self, lua_State* L) {
  if (Has(L, 4)) self.SetCurrentCollisionFrame(ToInt(L, 1), ToInt(L, 2), ToFlag(L, 3) ? 1 : 0, ToFlag(L, 4) ? 1 : 0);
  return 0;
}
int ObjSetCollisionThickness(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetCollisionThickness(ToFloat(L, 1));
  return 0;
}
int ObjSetBoundingRectangleCheckingTileMap(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetBoundingRectangleCheckingTileMap(ToFlag(L, 1));
  return 0;
}
int ObjGetCurrentHotSpot(DynamicObject& self, lua_State* L) {
  if (!Has(L, 1)) return 0;
  PushPoint(L, self.GetCurrentHotSpot(static_cast<uint8_t>(lua_tointeger(L, 1))));
  return 1;
}
int ObjGetBoundingRectangle(DynamicObject& self, lua_State* L) {
  return PushRectangleCopy(L, self.GetFrameRectangle());
}
int ObjGetBoundingRectangleCheckingTileMap(DynamicObject& self, lua_State* L) {
  lua_pushboolean(L, self.GetBoundingRectangleCheckingTileMap() ? 1 : 0);
  return 1;
}
int ObjGetCanCollid(DynamicObject& self, lua_State* L) {
  if (!Has(L, 1)) return 0;
  lua_pushboolean(L, self.GetCanCollid(static_cast<uint32_t>(lua_tointeger(L, 1))) ? 1 : 0);
  return 1;
}

// Shape lists travel as arrays (from 1): a segment as {A, B[, UserId]},
// a circle as {Center, Radius[, UserId]}, a hot spot as a point.
void PushSegment(lua_State* L, const Math::LineSegment2D& s) {
  lua_createtable(L, 0, 3);
  PushPoint(L, s.GetPointA());
  lua_setfield(L, -2, "A");
  PushPoint(L, s.GetPointB());
  lua_setfield(L, -2, "B");
}
void PushCircle(lua_State* L, const Math::Circle2D& c) {
  lua_createtable(L, 0, 3);
  PushPoint(L, c.GetCenter());
  lua_setfield(L, -2, "Center");
  lua_pushnumber(L, c.GetRadius());
  lua_setfield(L, -2, "Radius");
}
void SetUserId(lua_State* L, int32_t id) {
  lua_pushinteger(L, id);
  lua_setfield(L, -2, "UserId");
}

template <class List, class PushOne>
int PushList(lua_State* L, const List& list, PushOne pushOne) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  int i = 1;
  for (const auto& item : list) {
    pushOne(item);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// The frame's own shapes in the flip variant the object currently uses.
int32_t Variant(const DynamicObject& self) {
  return Collision2D::SelectFlipVariant(self.horizontalMirror != 0, self.verticalMirror != 0);
}

int ObjGetCircles(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetCircles(), [&](const Collision2D::DynamicCollisionCircle* c) {
    PushCircle(L, c->circles[v]);
    SetUserId(L, c->GetUserId());
  });
}
int ObjGetLineSegments(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetLineSegments(), [&](const Collision2D::DynamicCollisionLineSegment* s) {
    PushSegment(L, s->segments[v]);
    SetUserId(L, s->GetUserId());
  });
}
int ObjGetHotSpots(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetHotSpots(),
                  [&](const Collision2D::DynamicCollisionHotSpot* h) { PushPoint(L, h->points[v]); });
}
int ObjGetCurrentCircles(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentCircles(), [&](const Math::Circle2D& c) { PushCircle(L, c); });
}
int ObjGetCurrentHotSpots(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentHotSpots(), [&](const Math::Vector2D& p) { PushPoint(L, p); });
}
int ObjGetCurrentLineSegments(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentLineSegments(), [&](const Math::LineSegment2D& s) { PushSegment(L, s); });
}
int ObjGetCurrentBoundingRectangle(DynamicObject& self, lua_State* L) {
  return PushRectangleCopy(L, self.GetCurrentBoundingRectangle());
}

const Method<DynamicObject> kDynamicObjectMethods[] = {
    {"SetZCollision", ObjSetZCollision},
    {"SetPosition", ObjSetPosition},
    {"SetOldPosition", ObjSetOldPosition},
    {"SetOrientation", ObjSetOrientation},
    {"SetOldOrientation", ObjSetOldOrientation},
    {"SetUpdateOnIdle", ObjSetUpdateOnIdle},
    {"AddCollisionData", ObjAddCollisionData},
    {"SetBoundingRectangle", ObjSetBoundingRectangle},
    {"SetCollisionType", ObjSetCollisionType},
    {"SetCanCollid", ObjSetCanCollid},
    {"SetCollisionActor", ObjSetCollisionActor},
    {"SetCurrentCollisionFrame", ObjSetCurrentCollisionFrame},
    {"SetCollisionThickness", ObjSetCollisionThickness},
    {"SetBoundingRectangleCheckingTileMap", ObjSetBoundingRectangleCheckingTileMap},
    {"GetCurrentHotSpot", ObjGetCurrentHotSpot},
    {"GetBoundingRectangle", ObjGetBoundingRectangle},
    {"GetBoundingRectangleCheckingTileMap", ObjGetBoundingRectangleCheckingTileMap},
    {"GetCanCollid", ObjGetCanCollid},
    {"GetCircles", ObjGetCircles},
    {"GetCurrentCircles", ObjGetCurrentCircles},
    {"GetCurrentHotSpots", ObjGetCurrentHotSpots},
    {"GetCurrentLineSegments", ObjGetCurrentLineSegments},
    {"GetHotSpots", ObjGetHotSpots},
    {"GetLineSegments", ObjGetLineSegments},
    {"GetCurrentBoundingRectangle", ObjGetCurrentBoundingRectangle},
};

template <class T, std::size_t N>
MethodTable<T> MakeTable(const char* className, const Method<T> (&methods)[N]) {
  return MethodTable<T>{className, methods, N};
}

}  // namespace

const MethodTable<CollisionFrame>& GetCollisionFrameMethods() {
  static const MethodTable<CollisionFrame> table = MakeTable("CollisionFrame", kFrameMethods);
  return table;
}
const MethodTable<CollisionAnimation>& GetCollisionAnimationMethods() {
  static const MethodTable<CollisionAnimation> table = MakeTable("CollisionAnimation", kAnimationMethods);
  return table;
}
const MethodTable<CollisionActor>& GetCollisionActorMethods() {
  static const MethodTable<CollisionActor> table = MakeTable("CollisionActor", kActorMethods);
  return table;
}
const MethodTable<DynamicObject>& GetDynamicObjectMethods() {
  static const MethodTable<DynamicObject> table = MakeTable("DynamicObject", kDynamicObjectMethods);
  return table;
}

}  // namespace Script
