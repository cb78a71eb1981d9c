/*
 * Exposes the collision library's frames, animations, actors, dynamic objects, engine, layers,
 * shapes, tile maps, tiles and cells to Lua as method tables, plus property tables for their
 * fields. Each binding reads its arguments from index 1, since the dispatch gives it a stack
 * holding the arguments alone, and returns how many values it pushed. On an unusable argument,
 * most bindings push nothing and return 0. Results reach the script either as the engine's own
 * objects through PushToScript or as heap copies the script owns through Core::PushCopyToScript.
 * The getters at the end build each table once in static storage, so the entries handed to
 * RegisterMethod stay valid for the interpreter's life.
 */
#include "script/Lua_CollisionMethods.h"

#include <lua.hpp>

#include "core/Core_Memory.h"
#include "platform/PAL_Files.h"
#include "script/Lua_Conversions.h"

namespace Script {
namespace {

using Collision2D::CollisionActor;
using Collision2D::CollisionAnimation;
using Collision2D::CollisionFrame;
using Collision2D::DynamicObject;
using Collision2D::KelRect;

// Callers treat a null result as a missing or wrong-class argument and then do nothing.
template <class T>
T* ToObject(lua_State* L, int index, const char* className) {
  return static_cast<T*>(LuaToUserData(L, index, className));
}

// A non-number reads as 0, so a bad argument becomes id or index 0 rather than an error.
int32_t ToInt(lua_State* L, int index) { return static_cast<int32_t>(lua_tointeger(L, index)); }
// A non-number reads as 0.0, as with ToInt.
float ToFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// Scripts pass flags as booleans; a number counts as set when non-zero so
// that 0 does not read as true.
bool ToFlag(lua_State* L, int index) {
  // In Lua only nil and false are false, so lua_toboolean(0) is 1. This branch makes 0 read as
  // false and 0.5 read as true.
  if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index) != 0;
  // A missing index reads as nil, so an absent flag is false.
  return lua_toboolean(L, index) != 0;
}

// The new-expression passes this file's tag and the line to the placement operator new. The copy
// goes to the script, which then owns it. Returning 1 lets getters return this call directly.
int PushRectangleCopy(lua_State* L, const KelRect& rectangle) {
  Core::PushCopyToScript(L, new ("Lua_CollisionMethods", __LINE__) KelRect(rectangle));
  return 1;
}

// (rectangle [, mirror]); mirror defaults to on.
void SetFrameRectangle(CollisionFrame* frame, lua_State* L) {
  // The rectangle comes first. A second argument is the mirror flag. Any other count, or a null
  // frame (say, an object with no current frame), leaves everything unchanged.
  const int n = lua_gettop(L);
  if (!frame || n < 1 || n > 2) return;
  const KelRect* rectangle = ToObject<KelRect>(L, 1, "KelRect");
  if (!rectangle) return;
  // SetBoundingRectangle(r) mirrors; SetBoundingRectangle(r, 0) does not, because ToFlag reads 0
  // as false.
  frame->SetBoundingRectangle(*rectangle, n == 2 ? ToFlag(L, 2) : true);
}

// ---- CollisionFrame ----

int FrameAddCollisionData(CollisionFrame& self, lua_State* L) {
  // The shape is chosen by the argument count and by the type of the second argument. (point,
  // flag) adds a hot spot. (pointA, pointB, userId, flag) adds a segment. (center, radius, userId,
  // flag) adds a circle. Other counts are ignored.
  const int n = lua_gettop(L);
  // Points are tables read by LuaToPoint, which raises the argument error when a number field is
  // missing.
  if (n == 2) {
    self.AddHotSpot(LuaToPoint(L, 1), ToFlag(L, 2));
  } else if (n == 4 && lua_istable(L, 2)) {
    self.AddLineSegment(LuaToPoint(L, 1), LuaToPoint(L, 2), ToInt(L, 3), ToFlag(L, 4));
  } else if (n == 4) {
    self.AddCircle(LuaToPoint(L, 1), ToFloat(L, 2), ToInt(L, 3), ToFlag(L, 4));
  }
  return 0;
}

// Same argument rules as SetFrameRectangle: (rectangle [, mirror]).
int FrameSetBoundingRectangle(CollisionFrame& self, lua_State* L) {
  SetFrameRectangle(&self, L);
  return 0;
}

// Registered under "CollisionFrame" by GetCollisionFrameMethods.
const Method<CollisionFrame> kFrameMethods[] = {
    {"AddCollisionData", FrameAddCollisionData},
    {"SetBoundingRectangle", FrameSetBoundingRectangle},
};

// ---- CollisionAnimation, CollisionActor ----

int AnimationAddCollisionFrame(CollisionAnimation& self, lua_State* L) {
  // Exactly one argument is needed. A non-"CollisionFrame" argument is ignored.
  if (lua_gettop(L) != 1) return 0;
  if (CollisionFrame* frame = ToObject<CollisionFrame>(L, 1, "CollisionFrame")) self.AddCollisionFrame(frame);
  return 0;
}

const Method<CollisionAnimation> kAnimationMethods[] = {
    {"AddCollisionFrame", AnimationAddCollisionFrame},
};

// Exactly one "CollisionAnimation" argument is needed, as in AnimationAddCollisionFrame.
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

// The integer keeps its low byte, so 258 becomes 2 and -1 becomes 255.
int ObjSetZCollision(DynamicObject& self, lua_State* L) {
  if (Has(L, 1)) self.SetZCollision(static_cast<uint8_t>(lua_tointeger(L, 1)));
  return 0;
}
// The point is the last argument.
int ObjSetPosition(DynamicObject& self, lua_State* L) {
  // With (a, b, p), only p is read. Earlier arguments are ignored.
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
// Takes (actor, int, int). An actor of another class, or fewer than three arguments, changes
// nothing.
int ObjAddCollisionData(DynamicObject& self, lua_State* L) {
  if (!Has(L, 3)) return 0;
  CollisionActor* actor = ToObject<CollisionActor>(L, 1, "CollisionActor");
  if (actor) self.AddCollisionData(actor, ToInt(L, 2), ToInt(L, 3));
  return 0;
}
// Changes the shared actor frame, as the builders' frame method does.
int ObjSetBoundingRectangle(DynamicObject& self, lua_State* L) {
  // SetFrameRectangle returns early when GetCurrentFrame gives null.
  SetFrameRectangle(self.GetCurrentFrame(), L);
  return 0;
}
int ObjSetCollisionType(DynamicObject& self, lua_State* L) {
  // The flag becomes 1 or 0 before it reaches the object.
  if (Has(L, 1)) self.SetCollisionType(ToFlag(L, 1) ? 1 : 0);
  return 0;
}
int ObjSetCanCollid(DynamicObject& self, lua_State* L) {
  // The first argument goes through uint32, so -1 arrives as 4294967295. The second argument is
  // the flag.
  if (Has(L, 2)) self.SetCanCollid(static_cast<uint32_t>(lua_tointeger(L, 1)), ToFlag(L, 2));
  return 0;
}
// Same arguments and rules as ObjAddCollisionData: (actor, int, int).
int ObjSetCollisionActor(DynamicObject& self, lua_State* L) {
  if (!Has(L, 3)) return 0;
  CollisionActor* actor = ToObject<CollisionActor>(L, 1, "CollisionActor");
  if (actor) self.SetCollisionActor(actor, ToInt(L, 2), ToInt(L, 3));
  return 0;
}
int ObjSetCurrentCollisionFrame(DynamicObject& self, lua_State* L) {
  // Takes two integers, then two flags. Each flag is passed as 1 or 0. Fewer than four arguments
  // changes nothing.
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
  // The index keeps its low byte, as in ObjSetZCollision. The point goes back as a fresh table.
  PushPoint(L, self.GetCurrentHotSpot(static_cast<uint8_t>(lua_tointeger(L, 1))));
  return 1;
}
int ObjGetBoundingRectangle(DynamicObject& self, lua_State* L) {
  // A script-owned copy: editing it leaves the frame's rectangle unchanged.
  return PushRectangleCopy(L, self.GetFrameRectangle());
}
int ObjGetBoundingRectangleCheckingTileMap(DynamicObject& self, lua_State* L) {
  lua_pushboolean(L, self.GetBoundingRectangleCheckingTileMap() ? 1 : 0);
  return 1;
}
// Same uint32 reading as ObjSetCanCollid. The answer is a boolean.
int ObjGetCanCollid(DynamicObject& self, lua_State* L) {
  if (!Has(L, 1)) return 0;
  lua_pushboolean(L, self.GetCanCollid(static_cast<uint32_t>(lua_tointeger(L, 1))) ? 1 : 0);
  return 1;
}

// Shape lists travel as arrays (from 1): a segment as {A, B[, UserId]},
// a circle as {Center, Radius[, UserId]}, a hot spot as a point.
void PushSegment(lua_State* L, const Math::LineSegment2D& s) {
  // Room for three fields: A, B and the UserId that SetUserId may add afterwards.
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
// Call this with a shape table on top. The integer pushed here sits above it, so index -2 is that
// table.
void SetUserId(lua_State* L, int32_t id) {
  lua_pushinteger(L, id);
  lua_setfield(L, -2, "UserId");
}

// pushOne must leave exactly one value on top, which goes under key i. Keys run 1, 2, 3 with no
// gaps. An empty list still pushes an empty table and returns 1.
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
  // The mirror flags pick the index used into each shape's per-variant arrays.
  return Collision2D::SelectFlipVariant(self.horizontalMirror != 0, self.verticalMirror != 0);
}

// Each circle becomes a fresh table {Center, Radius, UserId}. Changing it does not reach the
// engine, unlike EngGetDynamicCircles, which hands out the shape objects themselves.
int ObjGetCircles(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetCircles(), [&](const Collision2D::DynamicCollisionCircle* c) {
    PushCircle(L, c->circles[v]);
    SetUserId(L, c->GetUserId());
  });
}
// Segments become {A, B, UserId} tables in the object's current variant.
int ObjGetLineSegments(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetLineSegments(), [&](const Collision2D::DynamicCollisionLineSegment* s) {
    PushSegment(L, s->segments[v]);
    SetUserId(L, s->GetUserId());
  });
}
// Hot spots become bare point tables with no UserId.
int ObjGetHotSpots(DynamicObject& self, lua_State* L) {
  const int32_t v = Variant(self);
  return PushList(L, self.GetHotSpots(),
                  [&](const Collision2D::DynamicCollisionHotSpot* h) { PushPoint(L, h->points[v]); });
}
// Elements here are plain shapes with no user id, so the tables carry Center and Radius only.
int ObjGetCurrentCircles(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentCircles(), [&](const Math::Circle2D& c) { PushCircle(L, c); });
}
// Each current hot spot goes back as a point table.
int ObjGetCurrentHotSpots(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentHotSpots(), [&](const Math::Vector2D& p) { PushPoint(L, p); });
}
// Each current segment becomes an {A, B} table with no UserId.
int ObjGetCurrentLineSegments(DynamicObject& self, lua_State* L) {
  return PushList(L, self.GetCurrentLineSegments(), [&](const Math::LineSegment2D& s) { PushSegment(L, s); });
}
// A script-owned copy, as in ObjGetBoundingRectangle.
int ObjGetCurrentBoundingRectangle(DynamicObject& self, lua_State* L) {
  return PushRectangleCopy(L, self.GetCurrentBoundingRectangle());
}

// Registered under "DynamicObject". The engine's table below offers several of the same operations
// addressed by handle.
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

// ---- Shared readers ----

bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }

// A handle passed as a number; what no uint32 holds is refused.
bool ToHandle(lua_State* L, int index, Collision2D::CollisionHandle& out) {
  // lua_type is strict, so the string "5" is refused rather than coerced.
  if (!IsNumber(L, index)) return false;
  const lua_Number n = lua_tonumber(L, index);
  // The negated form also refuses NaN, for which every comparison is false. Examples: -1 and
  // 4294967296 are refused, 3.7 becomes 3.
  if (!(n >= 0.0 && n < 4294967296.0)) return false;
  out = static_cast<Collision2D::CollisionHandle>(n);
  return true;
}

// An integer truncated toward zero; what no int32 holds is refused.
bool ToInteger(lua_State* L, int index, int32_t& out) {
  // Strings are refused, as in ToHandle.
  if (!IsNumber(L, index)) return false;
  const lua_Number n = lua_tonumber(L, index);
  // The open bounds admit exactly the values whose truncation fits. -2147483648.9 becomes
  // -2147483648, 2147483647.5 becomes 2147483647, 2147483648 is refused, and NaN fails both tests.
  if (!(n > -2147483649.0 && n < 2147483648.0)) return false;
  out = static_cast<int32_t>(n);
  return true;
}

// A depth: its low byte.
bool ToByte(lua_State* L, int index, uint8_t& out) {
  int32_t value = 0;
  if (!ToInteger(L, index, value)) return false;
  // Going through uint32 keeps only the low 8 bits: 300 becomes 44, and -1 becomes 255.
  out = static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
  return true;
}

// Returns 1 so that bindings can end with return PushBool(...).
int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}
// Returns 1, like PushBool.
int PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}

// A rectangle argument: a "KelRect" object or a table with top, left,
// right and bottom.
bool ToRectangle(lua_State* L, int index, KelRect& out) {
  // A rectangle object is copied whole. Only when the argument is not one does the table form
  // apply.
  if (const KelRect* given = ToObject<KelRect>(L, index, "KelRect")) {
    out = *given;
    return true;
  }
  if (!lua_istable(L, index)) return false;
  // names and fields must stay in the same order. A missing or non-number field reads as 0, so
  // {top = 5} gives top 5 and the other three sides 0.
  const char* names[] = {"top", "left", "right", "bottom"};
  float* fields[] = {&out.top, &out.left, &out.right, &out.bottom};
  for (int i = 0; i < 4; ++i) {
    lua_getfield(L, index, names[i]);
    *fields[i] = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  return true;
}

// An array (from 1) of the objects, each pushed borrowed through its own
// push operation; null entries are skipped.
template <class List>
int PushObjectArray(lua_State* L, const List& list) {
  // The size is only a preallocation hint. Skipping nulls keeps keys gapless: {a, null, b} becomes
  // {1 = a, 2 = b}.
  lua_createtable(L, static_cast<int>(list.size()), 0);
  int key = 1;
  for (auto* object : list) {
    if (!object) continue;
    object->PushToScript(L);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// An array of copies the script owns.
template <class T>
int PushCopyArray(lua_State* L, const std::vector<T>& list) {
  // Each element is copied with the tagged new, and the script owns each copy.
  lua_createtable(L, static_cast<int>(list.size()), 0);
  int key = 1;
  for (const T& item : list) {
    Core::PushCopyToScript(L, new ("Lua_CollisionMethods", __LINE__) T(item));
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// ---- CollisionEngine ----

using Collision2D::CollisionEngine;
using Collision2D::CollisionLayer;

// Null when the argument is not a valid handle number or the engine has no object under it.
DynamicObject* DynamicArgument(CollisionEngine& e, lua_State* L, int index) {
  Collision2D::CollisionHandle handle = 0;
  return ToHandle(L, index, handle) ? e.GetDynamicObject(handle) : nullptr;
}

// Null when the argument is not an int32 number or the engine has no such layer.
CollisionLayer* LayerArgument(CollisionEngine& e, lua_State* L, int index) {
  int32_t layer = 0;
  return ToInteger(L, index, layer) ? e.GetLayer(layer) : nullptr;
}

// The value is static on CollisionEngine, so the receiver is unused. A non-integer argument
// changes nothing.
int EngSetMaximumInterpolationValue(CollisionEngine&, lua_State* L) {
  int32_t value = 0;
  if (ToInteger(L, 1, value)) CollisionEngine::SetMaximumInterpolationValue(value);
  return 0;
}
int EngGetMaximumInterpolationValue(CollisionEngine&, lua_State* L) {
  // Static, like the setter. No arguments are read.
  return PushNumber(L, CollisionEngine::GetMaximumInterpolationValue());
}
int EngObjectInCollision(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  // A bad handle gives no result at all, not false.
  if (!ToHandle(L, 1, handle)) return 0;
  return PushBool(L, e.ObjectInCollision(handle));
}
int EngSetObjectZCollision(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  uint8_t z = 0;
  if (!ToHandle(L, 1, handle) || !ToByte(L, 2, z)) return 0;
  // Needs both a handle and a depth. The script gets back whatever number the engine's
  // SetObjectZCollision returns.
  return PushNumber(L, e.SetObjectZCollision(handle, z));
}
int EngGetObjectZCollision(CollisionEngine&, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  // The depth is decoded from the handle alone, with no engine lookup, so it answers even when no
  // object has that handle.
  return PushNumber(L, Collision2D::DecodeCollisionHandle(handle).z);
}
int EngSetCanCollid(CollisionEngine& e, lua_State* L) {
  // Takes (handle, depth, flag). The flag must be present.
  DynamicObject* object = DynamicArgument(e, L, 1);
  uint8_t z = 0;
  if (!object || !ToByte(L, 2, z) || lua_gettop(L) < 3) return 0;
  object->SetCanCollid(z, ToFlag(L, 3));
  return 0;
}
int EngGetCanCollid(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  uint8_t z = 0;
  if (!ToHandle(L, 1, handle) || !ToByte(L, 2, z)) return 0;
  const DynamicObject* object = e.GetDynamicObject(handle);
  // A valid handle with no object reads as false. Only a malformed handle gives no result.
  return PushBool(L, object && object->GetCanCollid(z));
}
int EngSetCollisionType(CollisionEngine& e, lua_State* L) {
  DynamicObject* object = DynamicArgument(e, L, 1);
  if (!object || lua_gettop(L) < 2) return 0;
  // The flag reaches the object as 1 or 0. A missing second argument changes nothing.
  object->SetCollisionType(ToFlag(L, 2) ? 1 : 0);
  return 0;
}
int EngGetCollisionType(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  const DynamicObject* object = e.GetDynamicObject(handle);
  // The stored type is reported as a boolean: non-zero is true.
  return PushBool(L, object && object->GetCollisionType() != 0);
}
int EngSetUpdateOnIdle(CollisionEngine& e, lua_State* L) {
  DynamicObject* object = DynamicArgument(e, L, 1);
  // With the flag missing, this switches the setting off, where EngSetTileMapChecking leaves the
  // setting alone.
  if (object) object->SetUpdateOnIdle(lua_gettop(L) >= 2 && ToFlag(L, 2));
  return 0;
}
int EngGetUpdateOnIdle(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  const DynamicObject* object = e.GetDynamicObject(handle);
  return PushBool(L, object && object->GetUpdateOnIdle());
}
int EngSetThickness(CollisionEngine& e, lua_State* L) {
  DynamicObject* object = DynamicArgument(e, L, 1);
  // The thickness must be a real number. A string is ignored.
  if (object && IsNumber(L, 2)) object->SetCollisionThickness(ToFloat(L, 2));
  return 0;
}
int EngGetThickness(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  const DynamicObject* object = e.GetDynamicObject(handle);
  // A valid handle with no object reads as thickness 0.
  return PushNumber(L, object ? object->GetCollisionThickness() : 0.0f);
}
int EngSetTileMapChecking(CollisionEngine& e, lua_State* L) {
  DynamicObject* object = DynamicArgument(e, L, 1);
  // A missing flag leaves the setting unchanged.
  if (object && lua_gettop(L) >= 2) object->SetBoundingRectangleCheckingTileMap(ToFlag(L, 2));
  return 0;
}
int EngGetTileMapChecking(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  const DynamicObject* object = e.GetDynamicObject(handle);
  // A valid handle with no object reads as false, as in EngGetCanCollid.
  return PushBool(L, object && object->GetBoundingRectangleCheckingTileMap());
}

// The layer's static shapes, empty slots skipped; nothing once the slot
// array is released.
int PushStaticSegments(lua_State* L, const CollisionLayer& layer) {
  // When the layer has no slot array, nothing is pushed, and callers return this 0 as their result
  // count.
  if (!layer.HasStaticLineSegmentSlots()) return 0;
  lua_newtable(L);
  int key = 1;
  // Slot 0 is never read, and the number is an exclusive bound. With number 5 and slot 2 empty,
  // slots 1, 3 and 4 become keys 1, 2 and 3.
  for (int32_t slot = 1; slot < layer.GetLineSegmentsNumber(); ++slot) {
    if (Collision2D::StaticCollisionLineSegment* shape = layer.GetStaticLineSegment(slot)) {
      // The engine's own shape goes to the script, not a copy.
      shape->PushToScript(L);
      lua_rawseti(L, -2, key++);
    }
  }
  return 1;
}
int PushStaticCircles(lua_State* L, const CollisionLayer& layer) {
  // Same scheme as PushStaticSegments, over circle slots.
  if (!layer.HasStaticCircleSlots()) return 0;
  lua_newtable(L);
  int key = 1;
  // Slot 0 is skipped and empty slots are left out, as for segments.
  for (int32_t slot = 1; slot < layer.GetCirclesNumber(); ++slot) {
    if (Collision2D::StaticCollisionCircle* shape = layer.GetStaticCircle(slot)) {
      shape->PushToScript(L);
      lua_rawseti(L, -2, key++);
    }
  }
  return 1;
}

// A layer number that is not an int32, or names no layer, gives no result.
int EngGetStaticLineSegments(CollisionEngine& e, lua_State* L) {
  const CollisionLayer* layer = LayerArgument(e, L, 1);
  return layer ? PushStaticSegments(L, *layer) : 0;
}
// Same layer rules as EngGetStaticLineSegments.
int EngGetStaticCircles(CollisionEngine& e, lua_State* L) {
  const CollisionLayer* layer = LayerArgument(e, L, 1);
  return layer ? PushStaticCircles(L, *layer) : 0;
}
int EngGetStaticLineSegmentsNumber(CollisionEngine& e, lua_State* L) {
  const CollisionLayer* layer = LayerArgument(e, L, 1);
  // This reports the slot bound used by PushStaticSegments, not how many shapes that call would
  // push.
  return layer ? PushNumber(L, layer->GetLineSegmentsNumber()) : 0;
}
int EngGetStaticCirclesNumber(CollisionEngine& e, lua_State* L) {
  const CollisionLayer* layer = LayerArgument(e, L, 1);
  // The circle slot bound, as for segments.
  return layer ? PushNumber(L, layer->GetCirclesNumber()) : 0;
}
int EngGetDynamicLineSegments(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  // The shape objects themselves, so SetUserId on an element changes the engine's shape.
  return object ? PushObjectArray(L, object->GetLineSegments()) : 0;
}
int EngGetDynamicCircles(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  // Circle objects, borrowed like the segments above.
  return object ? PushObjectArray(L, object->GetCircles()) : 0;
}
int EngGetDynamicHotSpots(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  // Hot-spot objects, borrowed like the segments above.
  return object ? PushObjectArray(L, object->GetHotSpots()) : 0;
}
int EngGetCurrentLineSegments(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  // Copies owned by the script, so editing them does not reach the object.
  return object ? PushCopyArray(L, object->GetCurrentLineSegments()) : 0;
}
int EngGetCurrentCircles(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  // Script-owned circle copies, as for segments.
  return object ? PushCopyArray(L, object->GetCurrentCircles()) : 0;
}
int EngGetCurrentHotSpots(CollisionEngine& e, lua_State* L) {
  const DynamicObject* object = DynamicArgument(e, L, 1);
  if (!object) return 0;
  // Hot spots go back as point tables rather than objects.
  return PushList(L, object->GetCurrentHotSpots(), [&](const Math::Vector2D& p) { PushPoint(L, p); });
}
int EngSetObjectBoundingRectangle(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  KelRect rectangle;
  // Both arguments must be usable. The rectangle may be a "KelRect" or a table of its four sides.
  if (ToHandle(L, 1, handle) && ToRectangle(L, 2, rectangle)) e.SetObjectBoundingRectangle(handle, rectangle);
  return 0;
}
int EngGetObjectBoundingRectangle(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  // A script-owned copy of the engine's answer for that handle.
  return PushRectangleCopy(L, e.GetObjectBoundingRectangle(handle));
}
int EngGetCurrentObjectBoundingRectangle(CollisionEngine& e, lua_State* L) {
  Collision2D::CollisionHandle handle = 0;
  if (!ToHandle(L, 1, handle)) return 0;
  // A script-owned copy, as in EngGetObjectBoundingRectangle.
  return PushRectangleCopy(L, e.GetCurrentObjectBoundingRectangle(handle));
}

// Script names differ from the C++ names. For example, "SetDynamicObjectCanCollid" runs
// EngSetCanCollid, which takes a handle first, where DynamicObject's own "SetCanCollid" acts on
// its receiver.
const Method<CollisionEngine> kEngineMethods[] = {
    {"SetMaximumInterpolationValue", EngSetMaximumInterpolationValue},
    {"GetMaximumInterpolationValue", EngGetMaximumInterpolationValue},
    {"ObjectInCollision", EngObjectInCollision},
    {"SetObjectZCollision", EngSetObjectZCollision},
    {"GetObjectZCollision", EngGetObjectZCollision},
    {"SetDynamicObjectCanCollid", EngSetCanCollid},
    {"GetDynamicObjectCanCollid", EngGetCanCollid},
    {"SetDynamicObjectCollisionType", EngSetCollisionType},
    {"GetDynamicObjectCollisionType", EngGetCollisionType},
    {"SetDynamicObjectUpdateOnIdle", EngSetUpdateOnIdle},
    {"GetDynamicObjectUpdateOnIdle", EngGetUpdateOnIdle},
    {"SetDynamicObjectCollisionThickness", EngSetThickness},
    {"GetDynamicObjectCollisionThickness", EngGetThickness},
    {"SetDynamicObjectBoundingRectangleCheckingTileMap", EngSetTileMapChecking},
    {"GetDynamicObjectBoundingRectangleCheckingTileMap", EngGetTileMapChecking},
    {"GetStaticLineSegments", EngGetStaticLineSegments},
    {"GetStaticCircles", EngGetStaticCircles},
    {"GetStaticLineSegmentsNumber", EngGetStaticLineSegmentsNumber},
    {"GetStaticCirclesNumber", EngGetStaticCirclesNumber},
    {"GetDynamicObjectLineSegments", EngGetDynamicLineSegments},
    {"GetDynamicObjectCircles", EngGetDynamicCircles},
    {"GetDynamicObjectHotSpots", EngGetDynamicHotSpots},
    {"GetCurrentDynamicObjectLineSegments", EngGetCurrentLineSegments},
    {"GetCurrentDynamicObjectCircles", EngGetCurrentCircles},
    {"GetCurrentDynamicObjectHotSpots", EngGetCurrentHotSpots},
    {"SetObjectBoundingRectangle", EngSetObjectBoundingRectangle},
    {"GetObjectBoundingRectangle", EngGetObjectBoundingRectangle},
    {"GetCurrentObjectBoundingRectangle", EngGetCurrentObjectBoundingRectangle},
};

// ---- CollisionLayer ----

int LayerGetLineSegments(CollisionLayer& l, lua_State* L) { return PushStaticSegments(L, l); }
// Uses the same slot walk as the engine's GetStaticCircles, minus the layer lookup.
int LayerGetCircles(CollisionLayer& l, lua_State* L) { return PushStaticCircles(L, l); }
// The slot bound, as in EngGetStaticLineSegmentsNumber.
int LayerGetLineSegmentsNumber(CollisionLayer& l, lua_State* L) { return PushNumber(L, l.GetLineSegmentsNumber()); }
// The circle slot bound, as for segments.
int LayerGetCirclesNumber(CollisionLayer& l, lua_State* L) { return PushNumber(L, l.GetCirclesNumber()); }

// Registered under "CollisionLayer".
const Method<CollisionLayer> kLayerMethods[] = {
    {"GetLineSegments", LayerGetLineSegments},
    {"GetCircles", LayerGetCircles},
    {"GetLineSegmentsNumber", LayerGetLineSegmentsNumber},
    {"GetCirclesNumber", LayerGetCirclesNumber},
};

// ---- Shapes ----

using Collision2D::DynamicCollisionCircle;
using Collision2D::DynamicCollisionHotSpot;
using Collision2D::DynamicCollisionLineSegment;
using Collision2D::StaticCollisionCircle;
using Collision2D::StaticCollisionLineSegment;

// Shared by every shape class with SetUserId. A non-integer or out-of-range argument changes
// nothing.
template <class T>
int ShapeSetUserId(T& shape, lua_State* L) {
  int32_t id = 0;
  if (ToInteger(L, 1, id)) shape.SetUserId(id);
  return 0;
}
template <class T>
int ShapeGetUserId(T& shape, lua_State* L) {
  // The id passes through uint32, so a stored -1 that comes back signed reads as 4294967295.
  return PushNumber(L, static_cast<uint32_t>(shape.GetUserId()));
}

// Dynamic circles get only the user-id pair. Their shapes are reached through the properties in
// kDynamicCircle.
const Method<DynamicCollisionCircle> kDynamicCircleMethods[] = {
    {"SetUserId", ShapeSetUserId<DynamicCollisionCircle>},
    {"GetUserId", ShapeGetUserId<DynamicCollisionCircle>},
};
// User-id methods only. The per-variant segments are properties in kDynamicSegment.
const Method<DynamicCollisionLineSegment> kDynamicSegmentMethods[] = {
    {"SetUserId", ShapeSetUserId<DynamicCollisionLineSegment>},
    {"GetUserId", ShapeGetUserId<DynamicCollisionLineSegment>},
};

// Variant picks the entry of points. The point goes back as a fresh table.
template <int Variant>
int GetHotSpot(DynamicCollisionHotSpot& spot, lua_State* L) {
  PushPoint(L, spot.points[Variant]);
  return 1;
}
template <int Variant>
int SetHotSpot(DynamicCollisionHotSpot& spot, lua_State* L) {
  // Only a table argument is read. Anything else changes nothing.
  if (lua_istable(L, 1)) spot.points[Variant] = LuaToPoint(L, 1);
  return 0;
}

// One getter and one setter per flip variant, each bound to a fixed index at compile time.
const Method<DynamicCollisionHotSpot> kHotSpotMethods[] = {
    {"GetHotSpotNoFlip", GetHotSpot<Collision2D::FLIP_NONE>},
    {"GetHotSpotHVFlip", GetHotSpot<Collision2D::FLIP_BOTH>},
    {"GetHotSpotHFlip", GetHotSpot<Collision2D::FLIP_HORIZONTAL>},
    {"GetHotSpotVFlip", GetHotSpot<Collision2D::FLIP_VERTICAL>},
    {"SetHotSpotNoFlip", SetHotSpot<Collision2D::FLIP_NONE>},
    {"SetHotSpotHVFlip", SetHotSpot<Collision2D::FLIP_BOTH>},
    {"SetHotSpotHFlip", SetHotSpot<Collision2D::FLIP_HORIZONTAL>},
    {"SetHotSpotVFlip", SetHotSpot<Collision2D::FLIP_VERTICAL>},
};

// The depth keeps its low byte, through ToByte.
template <class T>
int StaticSetZCollision(T& shape, lua_State* L) {
  uint8_t z = 0;
  if (ToByte(L, 1, z)) shape.SetZCollision(z);
  return 0;
}
template <class T>
int StaticGetId(T& shape, lua_State* L) {
  // Pushed as a plain number.
  return PushNumber(L, shape.GetId());
}
template <class T>
int StaticGetZ(T& shape, lua_State* L) {
  // The stored depth, pushed as a number.
  return PushNumber(L, shape.GetZCollision());
}

// The shape becomes a copy of the given one (the script keeps its own).
int StaticSetCircle(StaticCollisionCircle& shape, lua_State* L) {
  // The shape receives a new tagged copy, and the script's circle stays with the script. An
  // argument of another class changes nothing.
  if (const auto* circle = ToObject<Math::Circle2D>(L, 1, Math::Circle2D::kScriptClassName))
    shape.SetCircle(new ("Lua_CollisionMethods", __LINE__) Math::Circle2D(*circle));
  return 0;
}
int StaticGetCircle(StaticCollisionCircle& shape, lua_State* L) {
  // A shape with no circle gives no result. Otherwise the script gets the shape's own circle, not
  // a copy.
  if (!shape.GetCircle()) return 0;
  shape.GetCircle()->PushToScript(L);
  return 1;
}
int StaticSetLineSegment(StaticCollisionLineSegment& shape, lua_State* L) {
  // Same rules as StaticSetCircle, for segments.
  if (const auto* segment = ToObject<Math::LineSegment2D>(L, 1, Math::LineSegment2D::kScriptClassName))
    shape.SetLineSegment(new ("Lua_CollisionMethods", __LINE__) Math::LineSegment2D(*segment));
  return 0;
}
int StaticGetLineSegment(StaticCollisionLineSegment& shape, lua_State* L) {
  // No segment gives no result. Otherwise the shape's own segment is pushed.
  if (!shape.GetLineSegment()) return 0;
  shape.GetLineSegment()->PushToScript(L);
  return 1;
}

// Registered under "StaticCollisionCircle". Note the getter's script name "GetZ_Collision" against
// the setter's "SetZCollision".
const Method<StaticCollisionCircle> kStaticCircleMethods[] = {
    {"SetZCollision", StaticSetZCollision<StaticCollisionCircle>},
    {"SetCircle", StaticSetCircle},
    {"GetCircle", StaticGetCircle},
    {"GetId", StaticGetId<StaticCollisionCircle>},
    {"SetUserId", ShapeSetUserId<StaticCollisionCircle>},
    {"GetUserId", ShapeGetUserId<StaticCollisionCircle>},
    {"GetZ_Collision", StaticGetZ<StaticCollisionCircle>},
};
// Same layout as kStaticCircleMethods, for segments.
const Method<StaticCollisionLineSegment> kStaticSegmentMethods[] = {
    {"SetZCollision", StaticSetZCollision<StaticCollisionLineSegment>},
    {"SetLineSegment", StaticSetLineSegment},
    {"GetLineSegment", StaticGetLineSegment},
    {"GetId", StaticGetId<StaticCollisionLineSegment>},
    {"SetUserId", ShapeSetUserId<StaticCollisionLineSegment>},
    {"GetUserId", ShapeGetUserId<StaticCollisionLineSegment>},
    {"GetZ_Collision", StaticGetZ<StaticCollisionLineSegment>},
};

// ---- Tile maps, tiles and cells ----

using Collision2D::Cell;
using Collision2D::Tile;
using Collision2D::TileMap;

// Tile-map files live with the other collision files; a script names one
// by its plain file name.
const char kTileMapFolder[] = "Layers Collisions";

// Only a string argument is accepted. A number is not coerced.
int MapReadInformation(TileMap& map, lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  // Resolves the folder and file name to a full path.
  const std::string path = PAL::ResourcePath(kTileMapFolder, lua_tostring(L, 1));
  // An empty path answers false without reading anything.
  return PushBool(L, !path.empty() && map.ReadInformation(path));
}
int MapSetPosition(TileMap& map, lua_State* L) {
  // Only a table argument is read.
  if (lua_istable(L, 1)) map.SetPosition(LuaToPoint(L, 1));
  return 0;
}
int MapSetZCollision(TileMap& map, lua_State* L) {
  uint8_t z = 0;
  if (ToByte(L, 1, z)) map.SetZCollision(z);
  return 0;
}
// One instance per int32 field, each pushing that field as a number.
template <int32_t TileMap::*Field>
int MapSize(TileMap& map, lua_State* L) {
  return PushNumber(L, map.*Field);
}
// All four arguments must be real numbers, or nothing changes. They are passed on in argument
// order.
int MapSetBoundingRectangle(TileMap& map, lua_State* L) {
  for (int i = 1; i <= 4; ++i)
    if (!IsNumber(L, i)) return 0;
  map.SetBoundingRectangle(ToFloat(L, 1), ToFloat(L, 2), ToFloat(L, 3), ToFloat(L, 4));
  return 0;
}
// A script-owned copy.
int MapGetBoundingRectangle(TileMap& map, lua_State* L) { return PushRectangleCopy(L, map.GetBoundingRectangle()); }
int MapGetCurrentBoundingRectangle(TileMap& map, lua_State* L) {
  // A script-owned copy.
  return PushRectangleCopy(L, map.GetCurrentBoundingRectangle());
}
// Nothing for a cell outside the grid.
int MapGetCell(TileMap& map, lua_State* L) {
  // Both indices must be int32 numbers.
  int32_t column = 0, row = 0;
  if (!ToInteger(L, 1, column) || !ToInteger(L, 2, row)) return 0;
  Cell* cell = map.GetCell(column, row);
  if (!cell) return 0;
  // The map's own cell, not a copy.
  cell->PushToScript(L);
  return 1;
}
int MapGetCellUsed(TileMap& map, lua_State* L) {
  int32_t column = 0, row = 0;
  if (!ToInteger(L, 1, column) || !ToInteger(L, 2, row)) return 0;
  // The engine's answer for that column and row, as a boolean.
  return PushBool(L, map.GetCellUsed(column, row));
}
int MapGetCollidedCellId(TileMap& map, lua_State* L) {
  int32_t direction = 0;
  // Takes a point table, then a direction.
  if (!lua_istable(L, 1) || !ToInteger(L, 2, direction)) return 0;
  return PushNumber(L, map.GetCollidedCellId(LuaToPoint(L, 1), direction));
}
// One binding serves both cell-id queries through a member-function pointer. The object comes as a
// "DynamicObject" userdata here, not as a handle.
template <void (TileMap::*Query)(const DynamicObject&, int32_t, std::vector<uint8_t>&) const>
int MapCellIds(TileMap& map, lua_State* L) {
  const DynamicObject* object = ToObject<DynamicObject>(L, 1, "DynamicObject");
  int32_t direction = 0;
  if (!object || !ToInteger(L, 2, direction)) return 0;
  std::vector<uint8_t> ids;
  (map.*Query)(*object, direction, ids);
  // The ids go back as an array of numbers from 1.
  return PushList(L, ids, [&](uint8_t id) { lua_pushnumber(L, id); });
}

// Registered as "CollisionTileMap" (see GetTileMapMethods), not "TileMap".
const Method<TileMap> kTileMapMethods[] = {
    {"ReadInformation", MapReadInformation},
    {"SetPosition", MapSetPosition},
    {"SetZCollision", MapSetZCollision},
    {"Dimension", MapSize<&TileMap::dimension>},
    {"Width", MapSize<&TileMap::width>},
    {"Height", MapSize<&TileMap::height>},
    {"NumberOfRows", MapSize<&TileMap::rows>},
    {"NumberOfColumns", MapSize<&TileMap::columns>},
    {"SetBoundingRectangle", MapSetBoundingRectangle},
    {"GetBoundingRectangle", MapGetBoundingRectangle},
    {"GetCurrentBoundingRectangle", MapGetCurrentBoundingRectangle},
    {"GetCell", MapGetCell},
    {"GetCellUsed", MapGetCellUsed},
    {"GetCollidedCellId", MapGetCollidedCellId},
    {"GetCollidedCellsIDWithBoundingRectangle", MapCellIds<&TileMap::GetCollidedCellsIDWithBoundingRectangle>},
    {"GetCollidedCellsIDWithHotSpots", MapCellIds<&TileMap::GetCollidedCellsIDWithHotSpots>},
};

// A tile without frames shows id 255 and image 0, as an empty cell does.
int TileCurrentId(Tile& tile, lua_State* L) { return PushNumber(L, tile.frameCount > 0 ? tile.CurrentId() : 255); }
// Image 0 for a frameless tile, matching CellImage's value for an empty cell.
int TileCurrentImage(Tile& tile, lua_State* L) { return PushNumber(L, tile.frameCount > 0 ? tile.CurrentImage() : 0); }

// Registered under "Tile".
const Method<Tile> kTileMethods[] = {
    {"CurrentId", TileCurrentId},
    {"CurrentImage", TileCurrentImage},
};

int CellId(Cell& cell, lua_State* L) {
  // A cell without a tile, or whose tile has no frames, reads as 255.
  return PushNumber(L, cell.tile && cell.tile->frameCount > 0 ? cell.tile->CurrentId() : 255);
}
int CellImage(Cell& cell, lua_State* L) {
  // Same fallbacks as CellId, with 0 for the image.
  return PushNumber(L, cell.tile && cell.tile->frameCount > 0 ? cell.tile->CurrentImage() : 0);
}

// Registered under "Cell". The cell's fields are properties in kCell.
const Method<Cell> kCellMethods[] = {
    {"Id", CellId},
    {"MyImage", CellImage},
};

// ---- Property accessors of object-valued fields ----

// A shape held by value: reads hand the script the engine's own shape,
// writes copy the given shape's values into it.
template <class Shape>
int GetShapeValue(lua_State* L, void* member) {
  // member points at the field at the entry's offset inside the engine object.
  static_cast<Shape*>(member)->PushToScript(L);
  return 1;
}
template <class Shape>
int SetShapeValue(lua_State* L, void* member) {
  // The value sits at index 3, after the object and the key of a property write. A value of
  // another class is ignored.
  if (const Shape* given = ToObject<Shape>(L, 3, Shape::kScriptClassName)) *static_cast<Shape*>(member) = *given;
  return 0;
}
// The shape of a static shape object (its offset is 0: the accessors take
// the object itself, which is never made just to be measured, since each
// one takes an id): a missing shape is made on the first write.
template <class Owner, class Shape, Shape* Owner::*Field>
int GetStaticShape(lua_State* L, void* object) {
  // Field reads the owner's pointer. A null pointer gives no result.
  Shape* shape = static_cast<Owner*>(object)->*Field;
  if (!shape) return 0;
  shape->PushToScript(L);
  return 1;
}
template <class Owner, class Shape, Shape* Owner::*Field>
int SetStaticShape(lua_State* L, void* object) {
  // A value of another class changes nothing.
  const Shape* given = ToObject<Shape>(L, 3, Shape::kScriptClassName);
  if (!given) return 0;
  // A reference to the owner's pointer, so the new allocation below is stored in the owner.
  Shape*& shape = static_cast<Owner*>(object)->*Field;
  if (shape) {
    *shape = *given;
  } else {
    // The owner now holds a copy made with the tagged new. The script's shape stays its own.
    shape = new ("Lua_CollisionMethods", __LINE__) Shape(*given);
  }
  return 0;
}
// A cell's tile: read hands over the map's tile type; write copies every
// field of the given tile into it.
int GetCellTile(lua_State* L, void* member) {
  // member is the address of the cell's tile pointer, so one dereference gives the tile.
  Tile* tile = *static_cast<Tile**>(member);
  if (!tile) return 0;
  tile->PushToScript(L);
  return 1;
}
int SetCellTile(lua_State* L, void* member) {
  Tile* tile = *static_cast<Tile**>(member);
  const Tile* given = ToObject<Tile>(L, 3, "Tile");
  // A cell without a tile ignores the write rather than making one. Writing a cell's own tile back
  // is skipped.
  if (tile && given && given != tile) *tile = *given;
  return 0;
}

template <class T, class Shape, std::size_t N>
int32_t VariantOffset(Shape (T::*member)[N], int variant) {
  return MemberOffset(member) + variant * static_cast<int32_t>(sizeof(Shape));
}

// The arrays and the vector are statics, built on the first call. Every later call returns the
// same tables.
const std::vector<PropertyTable>& BuildPropertyTables() {
  using Math::Circle2D;
  using Math::LineSegment2D;
  // Each table ends with a null-name entry. The count beside it in tables must equal the entries
  // before it.
  static const Property kRect[] = {
      {"top", SetFloatProperty, GetFloatProperty, MemberOffset(&KelRect::top)},
      {"left", SetFloatProperty, GetFloatProperty, MemberOffset(&KelRect::left)},
      {"right", SetFloatProperty, GetFloatProperty, MemberOffset(&KelRect::right)},
      {"bottom", SetFloatProperty, GetFloatProperty, MemberOffset(&KelRect::bottom)},
      {nullptr, nullptr, nullptr, 0},
  };
  // One entry before the end marker, matching its count of 1.
  static const Property kTile[] = {
      {"isActivated", SetBoolProperty, GetBoolProperty, MemberOffset(&Tile::isActivated)},
      {nullptr, nullptr, nullptr, 0},
  };
  // MyTile uses the tile accessors above. The other two fields use the plain bool and int
  // accessors.
  static const Property kCell[] = {
      {"MyTile", SetCellTile, GetCellTile, MemberOffset(&Cell::tile)},
      {"isUsed", SetBoolProperty, GetBoolProperty, MemberOffset(&Cell::isUsed)},
      {"myTileIndex", SetIntProperty, GetIntProperty, MemberOffset(&Cell::myTileIndex)},
      {nullptr, nullptr, nullptr, 0},
  };
  // One property per flip variant, each at its own slot of circles.
  static const Property kDynamicCircle[] = {
      {"circleNoFlip", SetShapeValue<Circle2D>, GetShapeValue<Circle2D>,
       VariantOffset(&DynamicCollisionCircle::circles, Collision2D::FLIP_NONE)},
      {"circleHVFlip", SetShapeValue<Circle2D>, GetShapeValue<Circle2D>,
       VariantOffset(&DynamicCollisionCircle::circles, Collision2D::FLIP_BOTH)},
      {"circleHFlip", SetShapeValue<Circle2D>, GetShapeValue<Circle2D>,
       VariantOffset(&DynamicCollisionCircle::circles, Collision2D::FLIP_HORIZONTAL)},
      {"circleVFlip", SetShapeValue<Circle2D>, GetShapeValue<Circle2D>,
       VariantOffset(&DynamicCollisionCircle::circles, Collision2D::FLIP_VERTICAL)},
      {nullptr, nullptr, nullptr, 0},
  };
  // One property per flip variant, each at its own slot of segments.
  static const Property kDynamicSegment[] = {
      {"lineSegmentNoFlip", SetShapeValue<LineSegment2D>, GetShapeValue<LineSegment2D>,
       VariantOffset(&DynamicCollisionLineSegment::segments, Collision2D::FLIP_NONE)},
      {"lineSegmentHVFlip", SetShapeValue<LineSegment2D>, GetShapeValue<LineSegment2D>,
       VariantOffset(&DynamicCollisionLineSegment::segments, Collision2D::FLIP_BOTH)},
      {"lineSegmentHFlip", SetShapeValue<LineSegment2D>, GetShapeValue<LineSegment2D>,
       VariantOffset(&DynamicCollisionLineSegment::segments, Collision2D::FLIP_HORIZONTAL)},
      {"lineSegmentVFlip", SetShapeValue<LineSegment2D>, GetShapeValue<LineSegment2D>,
       VariantOffset(&DynamicCollisionLineSegment::segments, Collision2D::FLIP_VERTICAL)},
      {nullptr, nullptr, nullptr, 0},
  };
  // Offset 0 hands the accessors the owner itself. They reach the shape through the member
  // pointer.
  static const Property kStaticCircle[] = {
      {"circle", SetStaticShape<StaticCollisionCircle, Circle2D, &StaticCollisionCircle::circle>,
       GetStaticShape<StaticCollisionCircle, Circle2D, &StaticCollisionCircle::circle>, 0},
      {nullptr, nullptr, nullptr, 0},
  };
  using StaticSegment = StaticCollisionLineSegment;
  // Same scheme as kStaticCircle, over the segment pointer.
  static const Property kStaticSegment[] = {
      {"lineSegment", SetStaticShape<StaticSegment, LineSegment2D, &StaticSegment::lineSegment>,
       GetStaticShape<StaticSegment, LineSegment2D, &StaticSegment::lineSegment>, 0},
      {nullptr, nullptr, nullptr, 0},
  };
  // The names must match the metatable names the method tables register under, so properties join
  // the same class.
  static const std::vector<PropertyTable> tables = {
      {"KelRect", kRect, 4},
      {"Tile", kTile, 1},
      {"Cell", kCell, 3},
      {"DynamicCollisionCircle", kDynamicCircle, 4},
      {"DynamicCollisionLineSegment", kDynamicSegment, 4},
      {"StaticCollisionCircle", kStaticCircle, 1},
      {"StaticCollisionLineSegment", kStaticSegment, 1},
  };
  // A reference to the static vector, valid for the program's life.
  return tables;
}

// N is deduced from the array, so the count cannot drift from the entries.
template <class T, std::size_t N>
MethodTable<T> MakeTable(const char* className, const Method<T> (&methods)[N]) {
  return MethodTable<T>{className, methods, N};
}

}  // namespace

// The function-local static meets RegisterMethod's need that entries outlive the interpreter.
const MethodTable<CollisionFrame>& GetCollisionFrameMethods() {
  static const MethodTable<CollisionFrame> table = MakeTable("CollisionFrame", kFrameMethods);
  return table;
}
const MethodTable<CollisionAnimation>& GetCollisionAnimationMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<CollisionAnimation> table = MakeTable("CollisionAnimation", kAnimationMethods);
  return table;
}
const MethodTable<CollisionActor>& GetCollisionActorMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<CollisionActor> table = MakeTable("CollisionActor", kActorMethods);
  return table;
}
const MethodTable<DynamicObject>& GetDynamicObjectMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<DynamicObject> table = MakeTable("DynamicObject", kDynamicObjectMethods);
  return table;
}
const MethodTable<CollisionEngine>& GetCollisionEngineMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<CollisionEngine> table = MakeTable("CollisionEngine", kEngineMethods);
  return table;
}
const MethodTable<CollisionLayer>& GetCollisionLayerMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<CollisionLayer> table = MakeTable("CollisionLayer", kLayerMethods);
  return table;
}
const MethodTable<DynamicCollisionCircle>& GetDynamicCollisionCircleMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<DynamicCollisionCircle> table = MakeTable("DynamicCollisionCircle", kDynamicCircleMethods);
  return table;
}
const MethodTable<DynamicCollisionLineSegment>& GetDynamicCollisionLineSegmentMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<DynamicCollisionLineSegment> table =
      MakeTable("DynamicCollisionLineSegment", kDynamicSegmentMethods);
  return table;
}
const MethodTable<DynamicCollisionHotSpot>& GetDynamicCollisionHotSpotMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<DynamicCollisionHotSpot> table = MakeTable("DynamicCollisionHotSpot", kHotSpotMethods);
  return table;
}
const MethodTable<StaticCollisionCircle>& GetStaticCollisionCircleMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<StaticCollisionCircle> table = MakeTable("StaticCollisionCircle", kStaticCircleMethods);
  return table;
}
const MethodTable<StaticCollisionLineSegment>& GetStaticCollisionLineSegmentMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<StaticCollisionLineSegment> table =
      MakeTable("StaticCollisionLineSegment", kStaticSegmentMethods);
  return table;
}
const MethodTable<TileMap>& GetTileMapMethods() {
  // The script name differs from the C++ type name.
  static const MethodTable<TileMap> table = MakeTable("CollisionTileMap", kTileMapMethods);
  return table;
}
const MethodTable<Tile>& GetTileMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<Tile> table = MakeTable("Tile", kTileMethods);
  return table;
}
const MethodTable<Cell>& GetCellMethods() {
  // Built once, like GetCollisionFrameMethods.
  static const MethodTable<Cell> table = MakeTable("Cell", kCellMethods);
  return table;
}
// Every call returns the same static tables.
const std::vector<PropertyTable>& GetCollisionPropertyTables() { return BuildPropertyTables(); }

}  // namespace Script
