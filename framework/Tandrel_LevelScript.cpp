// Script methods of the level, the layer, the viewport and the sprite
// animation.
#include "collision/Collision_Engine.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_SpriteAnimation.h"
#include "framework/Tandrel_Viewport.h"
#include "network/Tandrel_Network.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// ---- Level ----

int AddLayer(Level& o, lua_State* L) {
  // A missing argument, or one that is not a layer, leaves the level unchanged; either way the
  // script gets no value back.
  if (Layer* layer = Args::ObjectAs<Layer>(L, 1)) o.AddLayer(layer);
  return 0;
}

// A number names by index, anything else that reads as text by name.
int LevelGetLayer(Level& o, lua_State* L) {
  int32_t index = 0;
  // The Lua type is checked first, so a numeric string goes by name: GetLayer("2") looks for a
  // layer named "2", not the layer at index 2. A number that fails to read as an integer gives no
  // value.
  if (lua_type(L, 1) == LUA_TNUMBER) return Args::Int(L, 1, index) ? Results::Object(L, o.GetLayer(index)) : 0;
  Core::String name;
  // An argument that is neither a number nor text gives the script no value.
  if (!Args::String(L, 1, name)) return 0;
  return Results::Object(L, o.GetLayer(name));
}

int AddViewport(Level& o, lua_State* L) {
  if (Viewport* viewport = Args::ObjectAs<Viewport>(L, 1)) o.AddViewport(viewport);
  return 0;
}

int RemoveViewport(Level& o, lua_State* L) {
  if (Viewport* viewport = Args::ObjectAs<Viewport>(L, 1)) o.RemoveViewport(viewport);
  return 0;
}

int LevelGetViewport(Level& o, lua_State* L) {
  int32_t index = 0;
  // Uses the same number-or-name rule as GetLayer, so GetViewport("0") searches by name.
  if (lua_type(L, 1) == LUA_TNUMBER) return Args::Int(L, 1, index) ? Results::Object(L, o.GetViewport(index)) : 0;
  Core::String name;
  if (!Args::String(L, 1, name)) return 0;
  return Results::Object(L, o.GetViewport(name));
}

// Builds nothing. It stores the jukebox the script passes, and any other argument leaves the
// current one in place.
int CreateJukeBox(Level& o, lua_State* L) {
  if (JukeBox* jukeBox = Args::ObjectAs<JukeBox>(L, 1)) o.SetJukeBox(jukeBox);
  return 0;
}

int GetJukeBox(Level& o, lua_State* L) {
  // When there is no jukebox, pushing nil keeps the result count at 1, so the script gets nil
  // rather than no value.
  if (Results::Object(L, o.GetJukeBox()) == 0) lua_pushnil(L);
  return 1;
}

// No argument: every object; a name: the objects of that name.
int LevelGetGameObjects(Level& o, lua_State* L) {
  std::vector<GameObject*> list;
  Core::String name;
  // An argument that is present but does not read as text falls back to the full list.
  // GetGameObjects(5) returns every object, just as GetGameObjects() does.
  if (Args::Present(L, 1) && Args::String(L, 1, name)) {
    o.GetGameObjectsByName(name, list);
  } else {
    o.GetGameObjects(list);
  }
  return Results::ObjectList(L, list);
}

int LevelGetGameObjectsByName(Level& o, lua_State* L) {
  Core::String name;
  // Unlike GetGameObjects, a missing or non-text name returns no value at all rather than every
  // object.
  if (!Args::String(L, 1, name)) return 0;
  std::vector<GameObject*> list;
  o.GetGameObjectsByName(name, list);
  return Results::ObjectList(L, list);
}

int LevelRunScript(Level& o, lua_State*) {
  // Ignores any arguments and returns nothing.
  o.RunScript();
  return 0;
}

// ---- Layer ----

int LayerSetScale(Layer& o, lua_State* L) {
  float x = 0.0f;
  float y = 0.0f;
  // Both factors must read as numbers; otherwise the scale is left unchanged.
  if (!Args::Float(L, 1, x) || !Args::Float(L, 2, y)) return 0;
  o.SetScale(x, y);
  return 0;
}

int GetLayerCollision(Layer& o, lua_State* L) {
  // The collision layer is found through the game's collision engine by this layer's collision id.
  // A missing game, engine or collision layer returns no value.
  Game* game = Game::GetInstance();
  Collision2D::CollisionEngine* collision = game ? game->GetCollisionEngine() : nullptr;
  Collision2D::CollisionLayer* layer = collision ? collision->GetLayer(o.GetCollisionId()) : nullptr;
  if (!layer) return 0;
  // The return count of 1 relies on PushToScript leaving exactly one value on the stack.
  layer->PushToScript(L);
  return 1;
}

// (object, optional networked flag, optional owner).
int AddGameObject(Layer& o, lua_State* L) {
  GameObject* object = Args::ObjectAs<GameObject>(L, 1);
  if (!object) return 0;
  bool networked = false;
  // The networked flag defaults to false. A second argument that fails to read as a boolean does
  // not stop the call.
  if (Args::Present(L, 2)) Args::Bool(L, 2, networked);
  // An owner that is absent, or that is not a player, is passed on as null.
  o.AddGameObject(object, networked, Args::ObjectAs<KelPlayer>(L, 3));
  return 0;
}

int AddNetworkGameObject(Layer& o, lua_State* L) {
  Core::String name;
  if (!Args::String(L, 1, name)) return 0;
  // The owner is optional; the script gets back whatever object the layer creates for the name.
  return Results::Object(L, o.AddNetworkGameObject(name, Args::ObjectAs<KelPlayer>(L, 2)));
}

int RemoveGameObject(Layer& o, lua_State* L) {
  if (GameObject* object = Args::ObjectAs<GameObject>(L, 1)) o.RemoveGameObject(object);
  return 0;
}

// The z number, truncated to an integer, keeps its low byte.
uint8_t DepthByte(int32_t z) { return static_cast<uint8_t>(static_cast<uint32_t>(z) & 0xFFu); }

// (point, radius, z, optional user id): a static circle;
// (point, point, z, optional user id): a static line segment.
int AddCollisionData(Layer& o, lua_State* L) {
  Math::Vector2D first;
  int32_t z = 0;
  int32_t userId = 0;
  // The first point and z are required. A user id that is given but is not an integer rejects the
  // whole call, while a missing one stays 0.
  if (!Args::Point(L, 1, first) || !Args::Int(L, 3, z)) return 0;
  if (Args::Present(L, 4) && !Args::Int(L, 4, userId)) return 0;
  Math::Vector2D second;
  float radius = 0.0f;
  // The Lua type of argument 2 picks the shape: a number makes a circle, a point makes a segment,
  // and anything else adds nothing.
  if (lua_type(L, 2) == LUA_TNUMBER && Args::Float(L, 2, radius)) {
    // Only the low byte of z is kept: z = 300 gives 300 & 0xFF = 44, and z = -1 gives 255.
    o.AddStaticCircle(first, radius, DepthByte(z), userId);
  } else if (Args::Point(L, 2, second)) {
    o.AddStaticLineSegment(first, second, DepthByte(z), userId);
  }
  return 0;
}

// A script names a collision file of the game's collision folder by its
// plain file name; anything else reads nothing.
int ReadStaticCollision(Layer& o, lua_State* L) {
  Core::String name;
  if (!Args::String(L, 1, name)) return 0;
  // When PAL::ResourcePath gives an empty path, nothing is read.
  const std::string path = PAL::ResourcePath("Layers Collisions", name.ToStdString());
  if (!path.empty()) o.ReadInformation_StaticCollision(Core::String(path));
  return 0;
}

int SetCollisionProperties(Layer& o, lua_State* L) {
  Math::Vector2D origin;
  int32_t width = 0;
  int32_t height = 0;
  int32_t cellSize = 0;
  // All four values must read, or nothing is changed; there is no partial update.
  if (!Args::Point(L, 1, origin) || !Args::Int(L, 2, width) || !Args::Int(L, 3, height) ||
      !Args::Int(L, 4, cellSize)) {
    return 0;
  }
  o.SetCollisionProperties(origin, width, height, cellSize);
  return 0;
}

int LayerGetGameObjects(Layer& o, lua_State* L) {
  std::vector<GameObject*> list;
  o.GetGameObjects(list);
  return Results::ObjectList(L, list);
}

// ---- Viewport ----

// x, y, width, height.
int ViewportSet(Viewport& o, lua_State* L) {
  // The four integers are read in order, and the first one that fails returns before Set, so the
  // viewport is left unchanged.
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    if (!Args::Int(L, i + 1, v[i])) return 0;
  }
  o.Set(v[0], v[1], v[2], v[3]);
  return 0;
}

int ViewportGet(Viewport& o, lua_State* L) {
  // Pushes x, y, width and height in the order Set takes them, so the four results can be passed
  // straight back to Set.
  Results::Number(L, o.GetX());
  Results::Number(L, o.GetY());
  Results::Number(L, o.GetWidth());
  Results::Number(L, o.GetHeight());
  return 4;
}

// Two numbers, or one table with X and Y; truncated to integers.
int ViewportSetPosition(Viewport& o, lua_State* L) {
  int32_t x = 0;
  int32_t y = 0;
  Math::Vector2D p;
  // Two integers are tried first and a point table second. For the table, the bounds keep both
  // coordinates strictly inside the int32 range before the casts, and a NaN fails every
  // comparison, so the position stays unchanged. For example, (3.7, -2.9) truncates to (3, -2).
  if (Args::Int(L, 1, x) && Args::Int(L, 2, y)) {
    o.SetPosition(x, y);
  } else if (Args::Point(L, 1, p) && p.x > -2147483649.0f && p.x < 2147483648.0f && p.y > -2147483649.0f &&
             p.y < 2147483648.0f) {
    o.SetPosition(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
  }
  return 0;
}

int SetCamera(Viewport& o, lua_State* L) {
  if (Camera* camera = Args::ObjectAs<Camera>(L, 1)) o.SetCamera(camera);
  return 0;
}

// There is no nil fallback here, unlike GetJukeBox.
int GetCamera(Viewport& o, lua_State* L) { return Results::Object(L, o.GetCamera()); }

// A script names a background by its bare file name, found in the current
// level's backgrounds folder (the form saved games use too).
int SetBackground(Viewport& o, lua_State* L) {
  Core::String file;
  if (!Args::String(L, 1, file)) return 0;
  Game* game = Game::GetInstance();
  // The backgrounds folder comes from the game's current level name, not from any level this
  // viewport belongs to. With no game or no current level, the call does nothing.
  Level* level = game ? game->GetCurrentLevel() : nullptr;
  if (level) o.SetBackgroundByName(level->GetName(), file);
  return 0;
}

int ViewportGetPositionX(Viewport& o, lua_State* L) { return Results::Number(L, o.GetX()); }
int ViewportGetPositionY(Viewport& o, lua_State* L) { return Results::Number(L, o.GetY()); }

// ---- Sprite animation ----

int GetFrameDelay(SpriteAnimation& o, lua_State* L) {
  int32_t index = 0;
  // The index must lie in [0, frames count). With 4 frames, index 3 returns the last delay, while
  // 4 or -1 returns no value.
  if (!Args::Int(L, 1, index) || index < 0 || index >= o.GetFramesCount()) return 0;
  return Results::Number(L, o.GetFrameDelay(index));
}

}  // namespace

// Each entry pairs the name a script calls with its handler: Bind entries go to the functions
// above, and Set and Get entries go straight to the level's members.
std::vector<ScriptMethod> GetLevelScriptMethods() {
  using V = Level;
  return {
      {"ObjectFunction", &ObjectFunctionMethod},
      {"AddManagedObject", &Bind<V, &AddManagedObject<V>>},
      {"SetName", &Set<&V::SetName>},
      {"GetName", &Get<&V::GetName>},
      {"AddLayer", &Bind<V, &AddLayer>},
      {"GetLayersCount", &Get<&V::GetLayersCount>},
      {"GetLayer", &Bind<V, &LevelGetLayer>},
      {"AddViewport", &Bind<V, &AddViewport>},
      {"RemoveViewport", &Bind<V, &RemoveViewport>},
      {"GetViewportsCount", &Get<&V::GetViewportsCount>},
      {"GetViewport", &Bind<V, &LevelGetViewport>},
      {"CreateJukeBox", &Bind<V, &CreateJukeBox>},
      {"GetJukeBox", &Bind<V, &GetJukeBox>},
      {"SetClearBackBuffer", &Set<&V::SetClearBackBuffer>},
      {"GetClearBackBuffer", &Get<&V::GetClearBackBuffer>},
      {"SetClearColor", &Set<&V::SetClearColor>},
      {"GetClearColor", &Get<&V::GetClearColor>},
      {"GetGameObjects", &Bind<V, &LevelGetGameObjects>},
      {"GetGameObjectsByName", &Bind<V, &LevelGetGameObjectsByName>},
      {"SetScript", &Set<&V::SetScript>},
      {"RunScript", &Bind<V, &LevelRunScript>},
  };
}

// Scale and collision operations go through the handlers above, and the rest map straight to layer
// members.
std::vector<ScriptMethod> GetLayerScriptMethods() {
  using Y = Layer;
  return {
      {"SetName", &Set<&Y::SetName>},
      {"GetName", &Get<&Y::GetName>},
      {"SetZOrder", &Set<&Y::SetZOrder>},
      {"GetZOrder", &Get<&Y::GetZOrder>},
      {"SetScale", &Bind<Y, &LayerSetScale>},
      {"GetScale", &GetVector<&Y::GetScale>},
      {"SetRotation", &Set<&Y::SetRotation>},
      {"GetRotation", &Get<&Y::GetRotation>},
      {"GetIndex", &Get<&Y::GetIndex>},
      {"GetLayerCollision", &Bind<Y, &GetLayerCollision>},
      {"AddGameObject", &Bind<Y, &AddGameObject>},
      {"AddNetworkGameObject", &Bind<Y, &AddNetworkGameObject>},
      {"RemoveGameObject", &Bind<Y, &RemoveGameObject>},
      {"AddCollisionData", &Bind<Y, &AddCollisionData>},
      {"ReadInformation_StaticCollision", &Bind<Y, &ReadStaticCollision>},
      {"SetCollisionProperties", &Bind<Y, &SetCollisionProperties>},
      {"GetCollisionId", &Get<&Y::GetCollisionId>},
      {"GetGameObjects", &Bind<Y, &LayerGetGameObjects>},
      {"GetGameObjectsCount", &Get<&Y::GetGameObjectsCount>},
      {"SetVisibleCollisionData", &Set<&Y::SetVisibleCollisionData>},
      {"GetVisibleCollisionData", &Get<&Y::GetVisibleCollisionData>},
      {"SetCollisionDataColor", &Set<&Y::SetCollisionDataColor>},
      {"GetCollisionDataColor", &Get<&Y::GetCollisionDataColor>},
      // The partition display shares the collision display's operations.
      {"SetVisibleLayerPartition", &Set<&Y::SetVisibleCollisionData>},
      {"GetVisibleLayerPartition", &Get<&Y::GetVisibleCollisionData>},
      {"SetLayerPartitionColor", &Set<&Y::SetLayerPartitionColor>},
      {"GetLayerPartitionColor", &Get<&Y::GetCollisionDataColor>},
  };
}

// GetPosition returns one point, while GetPositionX and GetPositionY go through handlers that push
// a single number each.
std::vector<ScriptMethod> GetViewportScriptMethods() {
  using W = Viewport;
  return {
      {"GetWidth", &Get<&W::GetWidth>},
      {"GetHeight", &Get<&W::GetHeight>},
      {"Set", &Bind<W, &ViewportSet>},
      {"Get", &Bind<W, &ViewportGet>},
      {"SetWidth", &Set<&W::SetWidth>},
      {"SetHeight", &Set<&W::SetHeight>},
      {"SetPosition", &Bind<W, &ViewportSetPosition>},
      {"SetPositionX", &Set<&W::SetPositionX>},
      {"SetPositionY", &Set<&W::SetPositionY>},
      {"GetPosition", &GetPoint<&W::GetPosition>},
      {"GetPositionX", &Bind<W, &ViewportGetPositionX>},
      {"GetPositionY", &Bind<W, &ViewportGetPositionY>},
      {"SetClearColor", &Set<&W::SetClearColor>},
      {"GetClearColor", &Get<&W::GetClearColor>},
      {"SetCamera", &Bind<W, &SetCamera>},
      {"GetCamera", &Bind<W, &GetCamera>},
      {"SetName", &Set<&W::SetName>},
      {"GetName", &Get<&W::GetName>},
      {"SetBackground", &Bind<W, &SetBackground>},
      {"GetBackground", &Get<&W::GetBackground>},
  };
}

// "SetName" is listed twice, as the class's table has it.
std::vector<ScriptMethod> GetSpriteAnimationScriptMethods() {
  using A = SpriteAnimation;
  // Only GetFrameDelay goes through a handler, which is where the frame index is range-checked.
  return {
      {"SetName", &Set<&A::SetName>},
      {"SetName", &Set<&A::SetName>},
      {"GetName", &Get<&A::GetName>},
      {"GetFrameWidth", &Get<&A::GetFrameWidth>},
      {"GetFrameHeight", &Get<&A::GetFrameHeight>},
      {"GetFramesCount", &Get<&A::GetFramesCount>},
      {"GetFrameDelay", &Bind<A, &GetFrameDelay>},
      {"SetLoopStartingFrame", &Set<&A::SetLoopStartingFrame>},
      {"GetLoopStartingFrame", &Get<&A::GetLoopStartingFrame>},
      {"SetLoopEndingFrame", &Set<&A::SetLoopEndingFrame>},
      {"GetLoopEndingFrame", &Get<&A::GetLoopEndingFrame>},
  };
}

}  // namespace Tandrel
