// Script methods of Tandrel::GameObject (the list every game-object class
// starts from), the script value stream of the network hooks and the
// bindings several holders share.
#include <cstring>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Results.h"
#include "collision/Collision_TileMap.h"
#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_Viewport.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_RigidBody.h"
#include "script/Lua_ScriptEngine.h"
#include "script/Lua_ValueStream.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// ---- Objects and scripts ----

int RunScript(GameObject& o, lua_State*) {
  // Returns no values to the script.
  o.RunScript();
  return 0;
}

// ---- Mounting ----

int Mount(GameObject& o, lua_State* L) {
  // An argument that is not a GameObject is ignored, and nothing is mounted.
  if (GameObject* other = Args::ObjectAs<GameObject>(L, 1)) o.Mount(other);
  return 0;
}

int UnMount(GameObject& o, lua_State* L) {
  if (GameObject* other = Args::ObjectAs<GameObject>(L, 1)) o.UnMount(other);
  return 0;
}

int GetMount(GameObject& o, lua_State* L) {
  int32_t index = 0;
  // A missing or non-integer index returns nothing rather than nil.
  if (!Args::Int(L, 1, index)) return 0;
  return Results::Object(L, o.GetMount(index));
}

int GetMountSupport(GameObject& o, lua_State* L) { return Results::Object(L, o.GetMountSupport()); }
int GetLayer(GameObject& o, lua_State* L) { return Results::Object(L, o.GetLayer()); }

// ---- Transform ----

int SetPosition(GameObject& o, lua_State* L) {
  Math::Vector2D p;
  if (!Args::Point(L, 1, p)) return 0;
  o.SetPosition(p);
  return 0;
}

int SetOldPosition(GameObject& o, lua_State* L) {
  Math::Vector2D p;
  if (!Args::Point(L, 1, p)) return 0;
  o.SetOldPosition(p);
  return 0;
}

int SetDirection(GameObject& o, lua_State* L) {
  Math::Vector2D v;
  if (!Args::Point(L, 1, v)) return 0;
  o.SetDirection(v);
  return 0;
}

// Two numbers, or one table with X and Y.
int SetScale(GameObject& o, lua_State* L) {
  Math::Vector2D s;
  // The two-number form is tried first. Only when it fails is argument 1 read as a point, and when
  // both fail the scale is left unchanged.
  if (Args::Float(L, 1, s.x) && Args::Float(L, 2, s.y)) {
    o.SetScale(s.x, s.y);
  } else if (Args::Point(L, 1, s)) {
    o.SetScale(s.x, s.y);
  }
  return 0;
}

int SetCenter(GameObject& o, lua_State* L) {
  Math::Vector2D c;
  if (!Args::Point(L, 1, c)) return 0;
  o.SetCenter(c);
  return 0;
}

// ---- Collision ----

int AddCollision(GameObject& o, lua_State* L) {
  // The userdata must carry the "DynamicObject" type. The layer is narrowed to a byte, so 300
  // becomes 44 and -1 becomes 255.
  auto* object = static_cast<Collision2D::DynamicObject*>(LuaToUserData(L, 1, "DynamicObject"));
  int32_t layer = 0;
  if (!object || !Args::Int(L, 2, layer)) return 0;
  o.AddCollision(object, static_cast<uint8_t>(layer));
  return 0;
}

// A null pointer stays a (null) DynamicObject userdata, as the binding's
// other pushes of collision objects do.
int GetCollisionObject(GameObject& o, lua_State* L) {
  Core::PushObjectToScript(L, o.GetDynamicObject(), "DynamicObject");
  return 1;
}

int GetTileMapCollisionObject(GameObject& o, lua_State* L) {
  // A tile map pushes itself, and an object without one gives nil. Either way, exactly one value
  // is returned.
  if (Collision2D::TileMap* map = o.GetTileMap()) {
    map->PushToScript(L);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// ---- Physics ----

Physics2D::MassProperties* MassArgument(lua_State* L, int index) {
  // Null when the argument is not "MassProperties" userdata. Callers then return nothing.
  return static_cast<Physics2D::MassProperties*>(LuaToUserData(L, index, "MassProperties"));
}

int AddPhysicalProperties(GameObject& o, lua_State* L) {
  Physics2D::MassProperties* mass = MassArgument(L, 1);
  int32_t solver = 0;
  // Both the mass and an integer solver are needed. When either is missing, no result is pushed at
  // all, not even false.
  if (!mass || !Args::Int(L, 2, solver)) return 0;
  return Results::Bool(L, o.AddPhysicalProperties(*mass, solver));
}

int RemovePhysicalProperties(GameObject& o, lua_State* L) { return Results::Bool(L, o.RemovePhysicalProperties()); }

int SetMassProperties(GameObject& o, lua_State* L) {
  Physics2D::MassProperties* mass = MassArgument(L, 1);
  if (!mass) return 0;
  return Results::Bool(L, o.SetMassProperties(*mass));
}

// The copy belongs to the script side.
int GetMassProperties(GameObject& o, lua_State* L) {
  // When the object has no mass properties to report, nothing is pushed.
  Physics2D::MassProperties mass;
  if (!o.GetMassProperties(mass)) return 0;
  // The copy is made on the heap because the local `mass` ends with this call while the script
  // keeps the pushed value.
  Core::PushCopyToScript(L, new ("Tandrel_GameObjectScript", __LINE__) Physics2D::MassProperties(mass));
  return 1;
}

int GetCenterOfMass(GameObject& o, lua_State* L) {
  Math::Point2D center;
  if (!o.GetCenterOfMass(center)) return 0;
  return Results::Point(L, center);
}

int SetVelocity(GameObject& o, lua_State* L) {
  Math::Vector2D v;
  if (!Args::Point(L, 1, v)) return 0;
  return Results::Bool(L, o.SetVelocity(v));
}

int GetVelocity(GameObject& o, lua_State* L) {
  Math::Vector2D v;
  if (!o.GetVelocity(v)) return 0;
  return Results::Vector(L, v);
}

int SetAngularVelocity(GameObject& o, lua_State* L) {
  float w = 0.0f;
  if (!Args::Float(L, 1, w)) return 0;
  return Results::Bool(L, o.SetAngularVelocity(w));
}

int SetSpeed(GameObject& o, lua_State* L) {
  float speed = 0.0f;
  if (!Args::Float(L, 1, speed)) return 0;
  return Results::Bool(L, o.SetSpeed(speed));
}

int SetVelocityDirection(GameObject& o, lua_State* L) {
  Math::Vector2D v;
  if (!Args::Point(L, 1, v)) return 0;
  return Results::Bool(L, o.SetVelocityDirection(v));
}

// The force's id, which "RemoveForce" takes; nothing when it was refused.
int AddForce(GameObject& o, lua_State* L) {
  auto* force = Args::ObjectAs<Physics2D::Force>(L, 1);
  // The id starts at -1, but it is returned only when the force was accepted.
  int32_t id = -1;
  if (!force || !o.AddForce(force, id)) return 0;
  return Results::Number(L, id);
}

int RemoveForce(GameObject& o, lua_State* L) {
  int32_t id = 0;
  if (!Args::Int(L, 1, id)) return 0;
  return Results::Bool(L, o.RemoveForce(id));
}

int RemoveAllForces(GameObject& o, lua_State* L) { return Results::Bool(L, o.RemoveAllForces()); }

// ---- Network ----

int GetNetworkKeyboard(GameObject& o, lua_State* L) { return Results::Object(L, o.GetNetworkKeyboard()); }
int GetNetworkMouse(GameObject& o, lua_State* L) { return Results::Object(L, o.GetNetworkMouse()); }
int GetNetworkOwner(GameObject& o, lua_State* L) { return Results::Object(L, o.GetNetworkOwner()); }

// An optional player; the local player without one.
int ChangeNetworkOwner(GameObject& o, lua_State* L) {
  KelPlayer* player = Args::ObjectAs<KelPlayer>(L, 1);
  // A missing or nil argument leaves `player` null and goes ahead. Any other value that is not a
  // player returns nothing and changes no owner.
  if (!player && Args::Present(L, 1) && !lua_isnil(L, 1)) return 0;
  return Results::Bool(L, o.ChangeNetworkOwner(player));
}

// ---- Collision queries ----

int GetNumberOfCollidedSprites(GameObject& o, lua_State* L) {
  bool geometry = false;
  // The geometry flag is required, and without a boolean at argument 1 the count is not returned.
  if (!Args::Bool(L, 1, geometry)) return 0;
  return Results::Number(L, o.GetNumberOfCollidedSprites(geometry));
}

int GetCollidedSprite(GameObject& o, lua_State* L) {
  int32_t index = 0;
  bool geometry = false;
  if (!Args::Int(L, 1, index) || !Args::Bool(L, 2, geometry)) return 0;
  return Results::Object(L, o.GetCollidedSprite(index, geometry));
}

int IsCollidedWithSprite(GameObject& o, lua_State* L) {
  Core::String name;
  bool geometry = false;
  if (!Args::String(L, 1, name) || !Args::Bool(L, 2, geometry)) return 0;
  return Results::Bool(L, o.IsCollidedWithSprite(name, geometry));
}

int IsCollidedWithTileMap(GameObject& o, lua_State* L) {
  Core::String name;
  if (!Args::String(L, 1, name)) return 0;
  return Results::Bool(L, o.IsCollidedWithTileMap(name));
}

// One wrapper for each of the four user-id queries. Each reads an integer at argument 1 and
// returns the member's boolean.
template <bool (GameObject::*Test)(int32_t) const>
int UserIdTest(GameObject& o, lua_State* L) {
  int32_t id = 0;
  if (!Args::Int(L, 1, id)) return 0;
  return Results::Bool(L, (o.*Test)(id));
}

// One id: any contact of that own shape; two: against that other id.
template <bool (GameObject::*One)(int32_t) const, bool (GameObject::*Two)(int32_t, int32_t) const>
int OwnShapeTest(GameObject& o, lua_State* L) {
  int32_t mine = 0;
  if (!Args::Int(L, 1, mine)) return 0;
  int32_t other = 0;
  // A second argument that is present but not an integer does not stop the call. It falls through
  // to the one-id test, which counts contacts with any other shape.
  if (Args::Present(L, 2) && Args::Int(L, 2, other)) return Results::Bool(L, (o.*Two)(mine, other));
  return Results::Bool(L, (o.*One)(mine));
}

// A record table, nil without a record.
template <class R>
int Record(lua_State* L, const R* record, int (*push)(lua_State*, const R*)) {
  // A negative result from the push function means there was no record to push, so nil takes its
  // place and the script always gets one value.
  if (push(L, record) < 0) lua_pushnil(L);
  return 1;
}

int GetCollidedSpriteData(GameObject& o, lua_State* L) {
  int32_t index = 0;
  bool geometry = false;
  if (!Args::Int(L, 1, index) || !Args::Bool(L, 2, geometry)) return 0;
  // The flag chooses geometry records or bounding-rectangle records, matching `GetCollidedSprite`
  // for the same index.
  if (geometry) return Record(L, o.GetCollidedGeometryData(index), &Collision2D::PushDGEO_C);
  return Record(L, o.GetCollidedBoundingRectangleData(index), &Collision2D::PushBRECT_C);
}

int GetCollidedCircleData(GameObject& o, lua_State* L) {
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  return Record(L, o.GetCollidedCircleData(index), &Collision2D::PushCIR_C);
}

int GetCollidedLineSegmentData(GameObject& o, lua_State* L) {
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  return Record(L, o.GetCollidedLineSegmentData(index), &Collision2D::PushLNS_C);
}

int GetCollidedTileMapData(GameObject& o, lua_State* L) {
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  return Record(L, o.GetCollidedTileMapData(index), &Collision2D::PushTMAP_C);
}

// Entry indexes as 8-bit values, numbered from 1.
int EntryTable(lua_State* L, const std::vector<int32_t>& entries) {
  // The table is sized for every entry before filling. Keys run from 1, so the first matching
  // entry is at [1].
  lua_createtable(L, static_cast<int>(entries.size()), 0);
  int key = 1;
  for (int32_t entry : entries) {
    // Each index is narrowed to a byte before pushing, so an entry index of 300 reaches the script
    // as 44.
    lua_pushnumber(L, static_cast<uint8_t>(entry));
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// Reads N integer arguments from index 1 on (the callers make the first,
// the tile id, a byte).
template <int N>
bool Integers(lua_State* L, int32_t (&values)[N]) {
  // Arguments are read at positions 1 to N, and the first one that is not an integer stops the
  // read and fails the call.
  for (int i = 0; i < N; ++i) {
    if (!Args::Int(L, i + 1, values[i])) return false;
  }
  return true;
}

int GetTileMapNewEntries_UsingBoundingRectangle(GameObject& o, lua_State* L) {
  // The order is: tile id, cell X, cell Y, side, result index, first entry.
  int32_t a[6];
  if (!Integers(L, a)) return 0;
  return EntryTable(L, o.GetTileMapNewEntries_UsingBoundingRectangle(static_cast<uint8_t>(a[0]), a[1], a[2], a[3],
                                                                      a[4], a[5]));
}

int GetTileMapStaticEntries_UsingBoundingRectangle(GameObject& o, lua_State* L) {
  int32_t a[6];
  if (!Integers(L, a)) return 0;
  return EntryTable(L, o.GetTileMapStaticEntries_UsingBoundingRectangle(static_cast<uint8_t>(a[0]), a[1], a[2],
                                                                         a[3], a[4], a[5]));
}

int GetTileMapNewEntries_UsingHotSpot(GameObject& o, lua_State* L) {
  // The order is: tile id, hot-spot index, cell X, cell Y, side, result index, first entry.
  int32_t a[7];
  if (!Integers(L, a)) return 0;
  return EntryTable(L, o.GetTileMapNewEntries_UsingHotSpot(static_cast<uint8_t>(a[0]), a[1], a[2], a[3], a[4], a[5],
                                                            a[6]));
}

int GetTileMapStaticEntries_UsingHotSpot(GameObject& o, lua_State* L) {
  // The order is: tile id, hot-spot index, cell X, cell Y, result index, first entry. There is no
  // side argument.
  int32_t a[6];
  if (!Integers(L, a)) return 0;
  return EntryTable(L, o.GetTileMapStaticEntries_UsingHotSpot(static_cast<uint8_t>(a[0]), a[1], a[2], a[3], a[4],
                                                               a[5]));
}

}  // namespace

// The script value stream (script/Lua_ValueStream.h) inside the network
// hooks; nothing outside them.
int SaveNetworkDataMethod(Core::Object& self, lua_State* L) {
  // Every script argument, from 1 to the top of the stack, is written in order. A holder that is
  // not a GameObject, or one without a network stream, writes nothing.
  auto* object = dynamic_cast<GameObject*>(&self);
  Core::File* file = object ? object->GetNetworkStream() : nullptr;
  if (file) Script::SaveValues(*file, L, 1, lua_gettop(L));
  return 0;
}

int LoadNetworkDataMethod(Core::Object& self, lua_State* L) {
  auto* object = dynamic_cast<GameObject*>(&self);
  Core::File* file = object ? object->GetNetworkStream() : nullptr;
  // The loader's return is the number of results handed back to the script. Without a stream,
  // nothing is returned.
  return file ? Script::LoadValues(*file, L) : 0;
}

// Runs a function of the holder's own script (any holder: game object,
// level, game, particle emitter).
int ObjectFunctionMethod(Core::Object& self, lua_State* L) {
  // Works with any `Core::Object` holder because it needs only the holder's script, not a
  // GameObject.
  return Script::CallObjectFunction(L, self.GetScript());
}

int CloneMethod(Core::Object& self, lua_State* L) {
  auto* object = dynamic_cast<GameObject*>(&self);
  // When the holder is not a GameObject, or the clone fails, nothing is returned.
  Core::SmartPointer<GameObject> copy = object ? object->Clone() : nullptr;
  if (!copy) return 0;
  // The clone's script is started before the clone is handed to the script side.
  copy->StartClonedScript();
  return Results::Object(L, copy.Get());
}

// Accepts either a Viewport object or a viewport number from the current level.
bool ViewportArgument(lua_State* L, int index, Viewport*& out) {
  if (Viewport* viewport = Args::ObjectAs<Viewport>(L, index)) {
    out = viewport;
    return true;
  }
  int32_t number = 0;
  // The `lua_type` check refuses a numeric string, even one that would convert, so only a true
  // number is read as a viewport index.
  if (lua_type(L, index) != LUA_TNUMBER || !Args::Int(L, index, number)) return false;
  Game* game = Game::GetInstance();
  Level* level = game ? game->GetCurrentLevel() : nullptr;
  // A number still counts as a valid argument when there is no game, no level or no such viewport.
  // In that case `out` is null and the result is true.
  out = level ? level->GetViewport(number) : nullptr;
  return true;
}

// The base method list of game objects, mapping each script name to its handler. "ObjectFunction"
// takes the holder directly, and "ObjectInCollision" is served by `IsInCollision`.
std::vector<ScriptMethod> GetGameObjectScriptMethods() {
  using G = GameObject;
  return {
      {"ObjectFunction", &ObjectFunctionMethod},
      {"AddManagedObject", &Bind<G, &AddManagedObject<G>>},
      {"Mount", &Bind<G, &Mount>},
      {"GetMount", &Bind<G, &GetMount>},
      {"UnMount", &Bind<G, &UnMount>},
      {"GetMountsCount", &Get<&G::GetMountsCount>},
      {"IsMounted", &Get<&G::IsMounted>},
      {"GetMountSupport", &Bind<G, &GetMountSupport>},
      {"GetLayer", &Bind<G, &GetLayer>},
      {"SetName", &Set<&G::SetName>},
      {"GetName", &Get<&G::GetName>},
      {"GetID", &Get<&G::GetID>},
      {"SetLifeTime", &Set<&G::SetLifeTime>},
      {"GetLifeTime", &Get<&G::GetLifeTime>},
      {"GetAge", &Get<&G::GetAge>},
      {"ResetAge", &Call<&G::ResetAge>},
      {"SetVisible", &Set<&G::SetVisible>},
      {"GetVisible", &Get<&G::GetVisible>},
      {"Destroy", &Call<&G::Destroy>},
      {"IsDestroyed", &Get<&G::IsDestroyed>},
      {"SetPosition", &Bind<G, &SetPosition>},
      {"SetPositionX", &Set<&G::SetPositionX>},
      {"SetPositionY", &Set<&G::SetPositionY>},
      {"GetPosition", &GetPoint<&G::GetPosition>},
      {"GetPositionX", &Get<&G::GetPositionX>},
      {"GetPositionY", &Get<&G::GetPositionY>},
      {"SetOldPosition", &Bind<G, &SetOldPosition>},
      {"SetZOrder", &Set<&G::SetZOrder>},
      {"GetZOrder", &Get<&G::GetZOrder>},
      {"SetRotationAngle", &Set<&G::SetRotationAngle>},
      {"SetOldRotationAngle", &Set<&G::SetOldRotationAngle>},
      {"GetRotationAngle", &Get<&G::GetRotationAngle>},
      {"SetDirection", &Bind<G, &SetDirection>},
      {"SetDirectionX", &Set<&G::SetDirectionX>},
      {"SetDirectionY", &Set<&G::SetDirectionY>},
      {"GetDirection", &GetVector<&G::GetDirection>},
      {"GetDirectionX", &Get<&G::GetDirectionX>},
      {"GetDirectionY", &Get<&G::GetDirectionY>},
      {"SetScale", &Bind<G, &SetScale>},
      {"SetScaleX", &Set<&G::SetScaleX>},
      {"SetScaleY", &Set<&G::SetScaleY>},
      {"GetScale", &GetVector<&G::GetScale>},
      {"GetScaleX", &Get<&G::GetScaleX>},
      {"GetScaleY", &Get<&G::GetScaleY>},
      {"SetCenter", &Bind<G, &SetCenter>},
      {"SetCenterX", &Set<&G::SetCenterX>},
      {"SetCenterY", &Set<&G::SetCenterY>},
      {"GetCenter", &GetPoint<&G::GetCenter>},
      {"GetCenterX", &Get<&G::GetCenterX>},
      {"GetCenterY", &Get<&G::GetCenterY>},
      {"SetModulationColor", &Set<&G::SetModulationColor>},
      {"SetModulationR", &Set<&G::SetModulationR>},
      {"SetModulationG", &Set<&G::SetModulationG>},
      {"SetModulationB", &Set<&G::SetModulationB>},
      {"GetModulationColor", &Get<&G::GetModulationColor>},
      {"GetModulationR", &Get<&G::GetModulationR>},
      {"GetModulationG", &Get<&G::GetModulationG>},
      {"GetModulationB", &Get<&G::GetModulationB>},
      {"SetOpacity", &Set<&G::SetOpacity>},
      {"GetOpacity", &Get<&G::GetOpacity>},
      {"AddCollision", &Bind<G, &AddCollision>},
      {"RemoveCollision", &Call<&G::RemoveCollision>},
      {"ObjectInCollision", &Get<&G::IsInCollision>},
      {"GetCollisionId", &Get<&G::GetCollisionId>},
      {"GetCollisionObject", &Bind<G, &GetCollisionObject>},
      {"GetTileMapCollisionObject", &Bind<G, &GetTileMapCollisionObject>},
      {"AddPhysicalProperties", &Bind<G, &AddPhysicalProperties>},
      {"RemovePhysicalProperties", &Bind<G, &RemovePhysicalProperties>},
      {"SetMassProperties", &Bind<G, &SetMassProperties>},
      {"GetMassProperties", &Bind<G, &GetMassProperties>},
      {"GetCenterOfMass", &Bind<G, &GetCenterOfMass>},
      {"SetVelocity", &Bind<G, &SetVelocity>},
      {"GetVelocity", &Bind<G, &GetVelocity>},
      {"SetAngularVelocity", &Bind<G, &SetAngularVelocity>},
      {"GetAngularVelocity", &Get<&G::GetAngularVelocity>},
      {"SetSpeed", &Bind<G, &SetSpeed>},
      {"GetSpeed", &Get<&G::GetSpeed>},
      {"SetVelocityDirection", &Bind<G, &SetVelocityDirection>},
      {"GetVelocityDirection", &GetVector<&G::GetVelocityDirection>},
      {"AddForce", &Bind<G, &AddForce>},
      {"RemoveForce", &Bind<G, &RemoveForce>},
      {"RemoveAllForces", &Bind<G, &RemoveAllForces>},
      {"GetPhysicsId", &Get<&G::GetPhysicsId>},
      {"GetNetworkKeyboard", &Bind<G, &GetNetworkKeyboard>},
      {"GetNetworkMouse", &Bind<G, &GetNetworkMouse>},
      {"GetNetworkOwner", &Bind<G, &GetNetworkOwner>},
      {"ChangeNetworkOwner", &Bind<G, &ChangeNetworkOwner>},
      {"GetNumberOfCollidedSprites", &Bind<G, &GetNumberOfCollidedSprites>},
      {"GetNumberOfCollidedCircles", &Get<&G::GetNumberOfCollidedCircles>},
      {"GetNumberOfCollidedLineSegments", &Get<&G::GetNumberOfCollidedLineSegments>},
      {"GetNumberOfCollidedTileMaps", &Get<&G::GetNumberOfCollidedTileMaps>},
      {"GetCollidedSprite", &Bind<G, &GetCollidedSprite>},
      {"GetCollidedTileMap", &EmptyScriptMethod},
      {"IsCollidedWithSprite", &Bind<G, &IsCollidedWithSprite>},
      {"IsCollidedWithSpriteLineSegment", &Bind<G, &UserIdTest<&G::IsCollidedWithSpriteLineSegment>>},
      {"IsCollidedWithSpriteCircle", &Bind<G, &UserIdTest<&G::IsCollidedWithSpriteCircle>>},
      {"IsCollidedWithLineSegment", &Bind<G, &UserIdTest<&G::IsCollidedWithLineSegment>>},
      {"IsCollidedWithCircle", &Bind<G, &UserIdTest<&G::IsCollidedWithCircle>>},
      {"IsCollidedWithTileMap", &Bind<G, &IsCollidedWithTileMap>},
      {"IsMyLineSegmentCollided", &Bind<G, &OwnShapeTest<&G::IsMyLineSegmentCollided, &G::IsMyLineSegmentCollided>>},
      {"IsMyCircleCollided", &Bind<G, &OwnShapeTest<&G::IsMyCircleCollided, &G::IsMyCircleCollided>>},
      {"GetTileMapNewEntries_UsingBoundingRectangle", &Bind<G, &GetTileMapNewEntries_UsingBoundingRectangle>},
      {"GetTileMapStaticEntries_UsingBoundingRectangle", &Bind<G, &GetTileMapStaticEntries_UsingBoundingRectangle>},
      {"GetTileMapNewEntries_UsingHotSpot", &Bind<G, &GetTileMapNewEntries_UsingHotSpot>},
      {"GetTileMapStaticEntries_UsingHotSpot", &Bind<G, &GetTileMapStaticEntries_UsingHotSpot>},
      {"GetCollidedCircleData", &Bind<G, &GetCollidedCircleData>},
      {"GetCollidedLineSegmentData", &Bind<G, &GetCollidedLineSegmentData>},
      {"GetCollidedTileMapData", &Bind<G, &GetCollidedTileMapData>},
      {"GetCollidedSpriteData", &Bind<G, &GetCollidedSpriteData>},
      {"SetScript", &Set<&G::SetScript>},
      {"RunScript", &Bind<G, &RunScript>},
  };
}

// Builds the full list and keeps, in the same order, each method whose name is not in `leftOut`.
// Names in `leftOut` that match nothing are ignored, and an empty `leftOut` returns the whole
// list.
std::vector<ScriptMethod> GetGameObjectScriptMethodsWithout(std::initializer_list<const char*> leftOut) {
  std::vector<ScriptMethod> methods = GetGameObjectScriptMethods();
  std::vector<ScriptMethod> kept;
  for (const ScriptMethod& method : methods) {
    bool drop = false;
    // Names are compared by content with `strcmp`, not by pointer. Once a method is marked for
    // dropping, the `||` skips the remaining comparisons.
    for (const char* name : leftOut) drop = drop || std::strcmp(name, method.name) == 0;
    if (!drop) kept.push_back(method);
  }
  return kept;
}

}  // namespace Tandrel
