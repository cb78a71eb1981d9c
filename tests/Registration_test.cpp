// Start-up registration of the framework classes: every class is created by
// its registered name, pushes itself under a script class that has a method
// table, and each table holds its class's method names. The wrappers are
// driven through a real interpreter stack: their argument checks, results,
// the point/vector/colour tables and the script value stream of the network
// hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_ScriptMethods.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_Viewport.h"
#include "physics/Physics_RigidBody.h"
#include "script/Lua_Conversions.h"

namespace {

using Core::SmartPointer;
using Tandrel::FindScriptMethodTable;
using Tandrel::GameObject;
using Names = std::vector<std::string>;

// ---- The registry ----

struct Registered {
  // The name the class registry creates the object by; the test also expects GetClassName to
  // return exactly this string.
  const char* name;
  const char* scriptClass;  // the metatable its objects are pushed with
};

// Each entry pairs a registry name with the script class its objects are pushed as. The test walks
// every entry, so adding a framework class to the registry without adding it here leaves it
// unchecked.
const Registered kRegistered[] = {
    {"Tandrel::Sprite", "Sprite"},
    {"Tandrel::GameObject", "GameObject"},
    {"Tandrel::Level", "Level"},
    {"Tandrel::Layer", "Layer"},
    {"Tandrel::Viewport", "Viewport"},
    {"Tandrel::Camera", "Camera"},
    {"Tandrel::ParticleEmitter", "ParticleEmitter"},
    {"Tandrel::PointEmitter", "PointEmitter"},
    {"Tandrel::LineEmitter", "LineEmitter"},
    {"Tandrel::CircleEmitter", "CircleEmitter"},
    {"Tandrel::DiskEmitter", "DiskEmitter"},
    {"Tandrel::RectangleEmitter", "RectangleEmitter"},
    {"Tandrel::FilledRectangleEmitter", "FilledRectangleEmitter"},
    {"Tandrel::ParticleSystem", "ParticleSystem"},
    // These three push themselves as plain game objects.
    {"Tandrel::ParticleSystemBase", "GameObject"},
    {"Tandrel::Circle", "GameObject"},
    {"Tandrel::Line", "GameObject"},
};

// Script class names of objects the tests push.
const char* const kMetatables[] = {
    "GameObject", "Sprite", "Camera", "ParticleSystem", "Level", "Layer", "Viewport", "SpriteAnimation",
    "ParticleEmitter", "PointEmitter", "LineEmitter", "CircleEmitter", "DiskEmitter", "RectangleEmitter",
    "FilledRectangleEmitter", "MassProperties", "Game",
};

// Fixture giving each test a fresh interpreter with the metatables and point, vector and colour
// makers that the wrappers expect, plus helpers that run a wrapper and read its results from the
// stack.
class ScriptTest : public ::testing::Test {
 protected:
  // The state is rebuilt for every test, so globals or metatables changed by one test never reach
  // another.
  void SetUp() override {
    // Each test gets its own interpreter; TearDown closes it, so nothing pushed here outlives the
    // test.
    L = luaL_newstate();
    luaL_openlibs(L);
    for (const char* name : kMetatables) {
      // luaL_newmetatable leaves the new table on the stack, so it is popped at once to keep the
      // stack empty before each call. These are the tables MetatableOf compares against.
      luaL_newmetatable(L, name);
      lua_pop(L, 1);
    }
    // What a script environment defines for the binding.
    ASSERT_EQ(luaL_dostring(L,
                           "function CreatePoint() return { className = 'Point2D' } end "
                           "function CreateVector() return { className = 'Vector2D' } end "
                           "function CreateColor() return { className = 'Color' } end"),
              0);
  }
  // Closing the state frees every value the test pushed, including userdata of objects the test
  // still holds through SmartPointers.
  void TearDown() override { lua_close(L); }

  // Runs the method with the arguments `args` (a Lua expression list) and
  // returns the number of results, which then make up the stack.
  int Call(const char* table, const char* method, Core::Object& self, const char* args = "") {
    // Clearing the stack first means the argument values evaluated next start at index 1.
    lua_settop(L, 0);
    // luaL_dostring runs with all results kept, so every value of the list stays on the stack as
    // an argument; "2, 5" leaves the numbers 2 and 5 at indexes 1 and 2.
    const std::string chunk = std::string("return ") + args;
    // An empty list is not run at all, so the method sees no arguments. A list such as "nil" still
    // pushes one value.
    if (args[0] != '\0') {
      // On a failed chunk the error message is the top value, which is what the streamed note
      // shows.
      EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    }
    const Tandrel::ScriptMethodTable* found = FindScriptMethodTable(table);
    // The lookup is only reported; Run still goes ahead, so an unknown table or method shows up as
    // this failure together with whatever the call returns.
    EXPECT_TRUE(found && found->Find(method)) << table << "." << method;
    return Run(table, method, self);
  }
  // Runs the method with object arguments pushed by `push`.
  template <class Push>
  int CallWith(const char* table, const char* method, Core::Object& self, Push push) {
    // The stack is emptied before push, so push alone decides the arguments, for values such as
    // userdata that a Lua expression cannot produce.
    lua_settop(L, 0);
    push();
    return Run(table, method, self);
  }
  // Calls with the arguments on the stack, then drops them so that the
  // results start at index 1.
  int Run(const char* table, const char* method, Core::Object& self) {
    // Everything on the stack at this point counts as an argument; Call and CallWith both clear it
    // beforehand.
    const int arguments = lua_gettop(L);
    const int n = Tandrel::CallScriptMethod(table, method, self, L);
    // A wrapper must leave exactly the values it reports. With two arguments and one result, the
    // top must be 3.
    EXPECT_EQ(lua_gettop(L), arguments + n) << method << " pushed other than it answered";
    // Removing index 1 once per argument shifts the results down, so with two arguments and one
    // result the result moves from index 3 to index 1.
    for (int i = 0; i < arguments; ++i) lua_remove(L, 1);
    return n;
  }
  // lua_tonumber gives 0 for a value that is neither a number nor a numeric string.
  double NumberAt(int index) { return lua_tonumber(L, index); }
  double Field(int index, const char* name) {
    // A missing field is pushed as nil, so Field reads it as 0; a missing field and a field
    // holding 0 look the same here.
    lua_getfield(L, index, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string ClassNameOf(int index) {
    lua_getfield(L, index, "className");
    // lua_isstring is also true for numbers, which lua_tostring then converts. Any other value,
    // nil included, yields an empty string.
    const std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return v;
  }
  // The name of the registered metatable of the value at `index`.
  std::string MetatableOf(int index) {
    // Values without a metatable return empty without pushing anything, so there is nothing to
    // pop.
    if (!lua_getmetatable(L, index)) return "";
    std::string found;
    for (const char* name : kMetatables) {
      // Each candidate is pushed above the value's metatable and compared by identity. Any match
      // is kept, and the loop pops each candidate so the metatable stays at -2.
      luaL_getmetatable(L, name);
      if (lua_rawequal(L, -1, -2)) found = name;
      lua_pop(L, 1);
    }
    // Pops the value's own metatable, leaving the stack as the caller had it.
    lua_pop(L, 1);
    return found;
  }

  // Owned by the fixture; set in SetUp and closed in TearDown.
  lua_State* L = nullptr;
};

// For each registered class, checks creation by name, the name reported back, a single pushed
// userdata that holds the object's address, its metatable, and a non-empty method table under that
// script class.
TEST_F(ScriptTest, EveryFrameworkClassIsCreatedByItsNameAndPushedAsAScriptableClass) {
  for (const Registered& r : kRegistered) {
    // CreateObject returns an empty pointer for a name that is not registered, which the next
    // assertion catches.
    SmartPointer<Core::Object> object = Core::ClassRegistry::CreateObject(r.name);
    ASSERT_TRUE(object) << r.name;
    EXPECT_STREQ(object->GetClassName(), r.name);
    lua_settop(L, 0);
    object->PushToScript(L);
    ASSERT_EQ(lua_gettop(L), 1);
    // The pushed userdata block is read as a single pointer, which must be the object's own
    // address.
    EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, 1)), object.Get()) << r.name;
    // The three entries at the end of the list expect "GameObject" here, not a table of their own.
    EXPECT_EQ(MetatableOf(1), r.scriptClass) << r.name;
    const Tandrel::ScriptMethodTable* table = FindScriptMethodTable(r.scriptClass);
    ASSERT_NE(table, nullptr) << r.scriptClass;
    EXPECT_GT(table->GetCount(), 0u) << r.scriptClass;
  }
  // Neither the animation, the game nor the factory is created by name.
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("Tandrel::SpriteAnimation"));
  // These classes do get method tables checked below, but they are not created through the
  // registry.
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("Tandrel::Game"));
}

// ---- The tables ----

const Names kGameObjectList = {
    "ObjectFunction", "AddManagedObject", "Mount", "GetMount", "UnMount", "GetMountsCount", "IsMounted",
    "GetMountSupport", "GetLayer", "SetName", "GetName", "GetID", "SetLifeTime", "GetLifeTime", "GetAge", "ResetAge",
    "SetVisible", "GetVisible", "Destroy", "IsDestroyed", "SetPosition", "SetPositionX", "SetPositionY",
    "GetPosition", "GetPositionX", "GetPositionY", "SetOldPosition", "SetZOrder", "GetZOrder", "SetRotationAngle",
    "SetOldRotationAngle", "GetRotationAngle", "SetDirection", "SetDirectionX", "SetDirectionY", "GetDirection",
    "GetDirectionX", "GetDirectionY", "SetScale", "SetScaleX", "SetScaleY", "GetScale", "GetScaleX", "GetScaleY",
    "SetCenter", "SetCenterX", "SetCenterY", "GetCenter", "GetCenterX", "GetCenterY", "SetModulationColor",
    "SetModulationR", "SetModulationG", "SetModulationB", "GetModulationColor", "GetModulationR", "GetModulationG",
    "GetModulationB", "SetOpacity", "GetOpacity", "AddCollision", "RemoveCollision", "ObjectInCollision",
    "GetCollisionId", "GetCollisionObject", "GetTileMapCollisionObject", "AddPhysicalProperties",
    "RemovePhysicalProperties", "SetMassProperties", "GetMassProperties", "GetCenterOfMass", "SetVelocity",
    "GetVelocity", "SetAngularVelocity", "GetAngularVelocity", "SetSpeed", "GetSpeed", "SetVelocityDirection",
    "GetVelocityDirection", "AddForce", "RemoveForce", "RemoveAllForces", "GetPhysicsId", "GetNetworkKeyboard",
    "GetNetworkMouse", "GetNetworkOwner", "ChangeNetworkOwner", "GetNumberOfCollidedSprites",
    "GetNumberOfCollidedCircles", "GetNumberOfCollidedLineSegments", "GetNumberOfCollidedTileMaps",
    "GetCollidedSprite", "GetCollidedTileMap", "IsCollidedWithSprite", "IsCollidedWithSpriteLineSegment",
    "IsCollidedWithSpriteCircle", "IsCollidedWithLineSegment", "IsCollidedWithCircle", "IsCollidedWithTileMap",
    "IsMyLineSegmentCollided", "IsMyCircleCollided", "GetTileMapNewEntries_UsingBoundingRectangle",
    "GetTileMapStaticEntries_UsingBoundingRectangle", "GetTileMapNewEntries_UsingHotSpot",
    "GetTileMapStaticEntries_UsingHotSpot", "GetCollidedCircleData", "GetCollidedLineSegmentData",
    "GetCollidedTileMapData", "GetCollidedSpriteData", "SetScript", "RunScript",
};

// Keeps the order of `list` and drops every occurrence of a name in `leftOut`. Names in `leftOut`
// that are absent are ignored.
Names Without(const Names& list, const std::set<std::string>& leftOut) {
  Names out;
  for (const std::string& name : list) {
    if (!leftOut.count(name)) out.push_back(name);
  }
  return out;
}

// `list` is taken by value, so the caller's vector is left unchanged and the extra names follow it
// in order.
Names Plus(Names list, const Names& more) {
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

// An unknown class gives an empty list, so the comparison in the test fails and shows the missing
// table instead of crashing.
Names NamesOf(const char* className) {
  Names out;
  const Tandrel::ScriptMethodTable* table = FindScriptMethodTable(className);
  if (!table) return out;
  for (const Tandrel::ScriptMethod& method : table->GetMethods()) {
    // Every entry must have a function as well as a name; a null one is reported under
    // "Class.Method".
    EXPECT_NE(method.function, nullptr) << className << "." << method.name;
    out.push_back(method.name);
  }
  return out;
}

// Compares each script class's table with the expected names, in order, since vector equality is
// element by element. It then checks that the set of tables is exactly the listed one, and that
// lookups of unknown names give null.
TEST(ScriptTables, EachClassHasItsMethodNames) {
  // The GameObject list without the network-owner and collision-data methods, shared by Camera,
  // ParticleSystem and Sound. Its 111 names drop to 106, so Camera's 106 plus its 8 additions must
  // equal the 114 given.
  const Names reduced = Without(kGameObjectList, {"ChangeNetworkOwner", "GetCollidedCircleData",
                                                  "GetCollidedLineSegmentData", "GetCollidedTileMapData",
                                                  "GetCollidedSpriteData"});
  // All seven emitter tables expect this same list.
  const Names emitter = {"ObjectFunction", "GetPositionAndDirection", "Clone", "SetScript", "RunScript",
                         "AddManagedObject"};
  struct Case {
    const char* table;
    Names names;
    size_t count;  // as the class's documentation counts them (0: not given)
  };
  // Order matters within each list, since the tables are compared as sequences.
  const Case cases[] = {
      {"GameObject", kGameObjectList, 111},
      {"Sprite",
       Plus(Without(kGameObjectList, {"ChangeNetworkOwner"}),
            {"SaveNetworkData", "LoadNetworkData", "SetFlipHorizontal", "GetFlipHorizontal", "SetFlipVertical",
             "GetFlipVertical", "GetCurrentFrameDelay", "GetFrameDelay", "GetFramesCount", "GetFrameWidth",
             "GetFrameHeight", "SetCurrentFrameIndex", "GetCurrentFrameIndex", "IsEndOfAnimation", "SetLoop",
             "GetLoop", "GoToFirstFrame", "GoToLastFrame", "SetAnimationSpeed", "GetAnimationSpeed", "Play", "Stop",
             "IsPlaying", "Pause", "IsPaused", "GetAnimationsCount", "SetCurrentAnimationIndex",
             "GetCurrentAnimationIndex", "SetCurrentAnimationName", "GetCurrentAnimationName", "IsInViewport",
             "SetHUDObject", "IsHUDObject", "SetCollisionActorIndex", "SetVisibleCollisionData",
             "GetVisibleCollisionData", "SetCollisionDataColor", "GetCollisionDataColor",
             "SetVisibleBoundingRectangle", "GetVisibleBoundingRectangle", "SetBoundingRectangleColor",
             "GetBoundingRectangleColor", "Clone"}),
       153},
      {"Camera",
       Plus(reduced, {"SaveNetworkData", "LoadNetworkData", "SetFOV", "GetFOV", "UpdateFromKeyboard",
                      "MakeActiveListener", "IsActiveListener", "Clone"}),
       114},
      {"ParticleSystem",
       Plus(reduced,
            {"SaveNetworkData", "LoadNetworkData", "SetSrcBlendFactor", "GetSrcBlendFactor", "SetDstBlendFactor",
             "GetDstBlendFactor", "IsInViewport", "SetHUDObject", "IsHUDObject", "SetUseLocalCoordinates",
             "GetUseLocalCoordinates", "SetEmitter", "GetEmitter", "SetGravity", "GetGravity", "SetEmissionRate",
             "GetEmissionRate", "SetRecycleParticles", "GetRecycleParticles", "SetDestroyIfNotRecycling",
             "GetDestroyIfNotRecycling", "SetParticleStartingColor", "GetParticleStartingColor",
             "SetParticleEndingColor", "GetParticleEndingColor", "SetParticleLifeTime", "GetParticleLifeTime",
             "SetParticleRotationSpeed", "GetParticleRotationSpeed", "SetParticleSpeed", "GetParticleSpeed",
             "SetParticleStartingScale", "GetParticleStartingScale", "SetParticleEndingScale",
             "GetParticleEndingScale", "SetParticleDirection", "GetParticleDirection", "Reset", "Clone",
             "WarmUp"}),
       146},
      {"Level",
       {"ObjectFunction", "AddManagedObject", "SetName", "GetName", "AddLayer", "GetLayersCount", "GetLayer",
        "AddViewport", "RemoveViewport", "GetViewportsCount", "GetViewport", "CreateJukeBox", "GetJukeBox",
        "SetClearBackBuffer", "GetClearBackBuffer", "SetClearColor", "GetClearColor", "GetGameObjects",
        "GetGameObjectsByName", "SetScript", "RunScript"},
       0},
      {"Game",
       {"ObjectFunction", "SetTitle", "GetTitle", "SetIcon", "GetIcon", "GetDirectory", "GetExecutableName",
        "GetExecutableNameNoExtension", "GetCurrentLevel", "GetCurrentLevelIndex", "GetLevelsCount", "GoToLevel",
        "GoToNextLevel", "GoToPreviousLevel", "GoToLastLevel", "GoToFirstLevel", "GoToStartingLevel",
        "RestartLevel", "Save", "Load", "GetCollisionEngine", "GetPhysicsEngine", "GetSoundEngine",
        "GetNetworkEngine", "GetSceneGraph", "SetMasterVolume", "GetMasterVolume", "GetResolutionWidth",
        "GetResolutionHeight", "AddCollisionAssets", "GetCollisionAssets", "NetworkStart", "NetworkShutdown",
        "HostNetworkGame", "JoinNetworkGame", "IsNetworkGame", "IsServer", "GetOnlineSessionsCount",
        "GetOnlineSession", "ReplayRecordingStart", "ReplayRecordingStop", "ReplayStart", "ReplayStop",
        "SetDesiredFrameRate", "LockFrameRate", "IsFrameRateLocked", "GetDesiredFrameRate", "GetCurrentFrameRate",
        "GetKeyboard", "GetMouse", "SetVSync", "IsVSync", "ToggleFullScreen", "IsFullScreen",
        "AutoToggleFullScreen", "Exit", "GetReplayFiles", "GetSavedGames", "SetOneWayCollision",
        "AddManagedObject"},
       0},
      {"Layer",
       {"SetName", "GetName", "SetZOrder", "GetZOrder", "SetScale", "GetScale", "SetRotation", "GetRotation",
        "GetIndex", "GetLayerCollision", "AddGameObject", "AddNetworkGameObject", "RemoveGameObject",
        "AddCollisionData", "ReadInformation_StaticCollision", "SetCollisionProperties", "GetCollisionId",
        "GetGameObjects", "GetGameObjectsCount", "SetVisibleCollisionData", "GetVisibleCollisionData",
        "SetCollisionDataColor", "GetCollisionDataColor", "SetVisibleLayerPartition", "GetVisibleLayerPartition",
        "SetLayerPartitionColor", "GetLayerPartitionColor"},
       0},
      {"Viewport",
       {"GetWidth", "GetHeight", "Set", "Get", "SetWidth", "SetHeight", "SetPosition", "SetPositionX",
        "SetPositionY", "GetPosition", "GetPositionX", "GetPositionY", "SetClearColor", "GetClearColor", "SetCamera",
        "GetCamera", "SetName", "GetName", "SetBackground", "GetBackground"},
       0},
      {"SpriteAnimation",
       {"SetName", "SetName", "GetName", "GetFrameWidth", "GetFrameHeight", "GetFramesCount", "GetFrameDelay",
        "SetLoopStartingFrame", "GetLoopStartingFrame", "SetLoopEndingFrame", "GetLoopEndingFrame"},
       0},
      {"KelPlayer", {"GetName", "IsLocal", "IsHost", "GetID", "GetPingTime"}, 0},
      {"KelGroup", {"GetName", "GetID", "GetOwner", "AddPlayer", "RemovePlayer", "QueryPlayer", "GetSize"}, 0},
      {"Sound",
       Plus(reduced, {"SaveNetworkData", "LoadNetworkData", "GetFileName", "Play", "Stop", "Pause", "Rewind",
                      "IsPlaying", "SetVolume", "GetVolume", "SetPitch", "GetPitch", "SetIntensity", "GetIntensity",
                      "SetLooping", "GetLooping", "Clone"}),
       123},
      {"JukeBox",
       {"PlayMusic", "SetCurrentPlaylist", "StopMusic", "PauseMusic", "RewindMusic", "IsPlaying", "SetMusicVolume",
        "GetMusicVolume", "SetRepeat", "GetRepeat", "SetShuffle", "GetShuffle", "SetFadeTime", "GetFadeTime",
        "GetCurrentTrack", "NextTrack", "PreviousTrack"},
       17},
      {"ParticleEmitter", emitter, 0},
      {"PointEmitter", emitter, 0},
      {"LineEmitter", emitter, 0},
      {"CircleEmitter", emitter, 0},
      {"DiskEmitter", emitter, 0},
      {"RectangleEmitter", emitter, 0},
      {"FilledRectangleEmitter", emitter, 0},
  };
  for (const Case& c : cases) {
    // Both order and duplicates count: the SpriteAnimation entry lists SetName twice, so its table
    // must hold it twice.
    EXPECT_EQ(NamesOf(c.table), c.names) << c.table;
    // The expected list is checked against the stated count only when one is given, so an entry of
    // 0 skips this check.
    if (c.count) {
      EXPECT_EQ(c.names.size(), c.count) << c.table;
    }
  }
  // Every table the framework registers must appear in `cases`, so a new table fails here until it
  // is added to the list.
  EXPECT_EQ(Tandrel::GetScriptMethodTables().size(), std::size(cases));
  EXPECT_EQ(FindScriptMethodTable("NoSuchClass"), nullptr);
  // Find on a known table returns null for an unknown method name.
  EXPECT_EQ(FindScriptMethodTable("Sprite")->Find("NoSuchMethod"), nullptr);
}

// ---- The wrappers ----

TEST_F(ScriptTest, SettersReadTablesAndGettersPushTablesMadeByTheScript) {
  // Each getter below is checked for the class name its maker set and for the fields the wrapper
  // filled in, showing that setters and getters agree.
  SmartPointer<GameObject> o = new ("Registration_test", __LINE__) GameObject();
  // A setter returns no values; the position argument is one table with X and Y fields.
  EXPECT_EQ(Call("GameObject", "SetPosition", *o, "{ X = 3, Y = 4 }"), 0);
  ASSERT_EQ(Call("GameObject", "GetPosition", *o), 1);
  EXPECT_EQ(ClassNameOf(1), "Point2D");
  EXPECT_EQ(Field(1, "X"), 3.0);
  EXPECT_EQ(Field(1, "Y"), 4.0);

  // SetScale takes two plain numbers, yet GetScale returns a Vector2D table.
  Call("GameObject", "SetScale", *o, "2, 5");
  ASSERT_EQ(Call("GameObject", "GetScale", *o), 1);
  EXPECT_EQ(ClassNameOf(1), "Vector2D");
  EXPECT_EQ(Field(1, "X"), 2.0);
  EXPECT_EQ(Field(1, "Y"), 5.0);

  // Colour tables carry R, G, B and A, and GetModulationColor rebuilds all four.
  Call("GameObject", "SetModulationColor", *o, "{ R = 0.5, G = 0.25, B = 1, A = 0.75 }");
  ASSERT_EQ(Call("GameObject", "GetModulationColor", *o), 1);
  EXPECT_EQ(ClassNameOf(1), "Color");
  EXPECT_EQ(Field(1, "G"), 0.25);
  EXPECT_EQ(Field(1, "A"), 0.75);

  Call("GameObject", "SetName", *o, "'hero'");
  ASSERT_EQ(Call("GameObject", "GetName", *o), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "hero");
  ASSERT_EQ(Call("GameObject", "GetID", *o), 1);
  // The ID the script sees is the same number the C++ object reports.
  EXPECT_EQ(NumberAt(1), o->GetID());

  // SetDirection (0, 1) turns to 90 degrees.
  Call("GameObject", "SetDirection", *o, "{ X = 0, Y = 1 }");
  // The direction (0, 1) is read back as a rotation angle; the tolerance allows for float
  // rounding.
  ASSERT_EQ(Call("GameObject", "GetRotationAngle", *o), 1);
  EXPECT_NEAR(NumberAt(1), 90.0, 1e-4);
}

// A call with a missing or wrongly typed argument must return nothing and leave the object's state
// as it was, which the checks after the loop confirm field by field.
TEST_F(ScriptTest, TooFewOrWronglyTypedArgumentsChangeNothingAndReturnNothing) {
  SmartPointer<GameObject> o = new ("Registration_test", __LINE__) GameObject();
  // A non-default position, so that any stray write by one of the cases would be visible at the
  // end.
  o->SetPosition(Math::Point2D(1.0f, 2.0f));
  struct Case {
    const char* method;
    const char* args;
  };
  // Each case is a method with an argument list that is missing, of another type, or short. "0/0 <
  // 1" evaluates to the boolean false, since a comparison with NaN is false, so SetLifeTime gets a
  // boolean where it needs a number. SetScale gets one number where the earlier call passed two.
  const Case cases[] = {
      {"SetPosition", ""},          {"SetPosition", "'3,4'"},  {"SetPosition", "7"},
      {"SetPositionX", ""},         {"SetPositionX", "{}"},    {"SetPositionX", "'east'"},
      {"SetCenter", "nil"},         {"SetName", ""},           {"SetLifeTime", "0/0 < 1"},
      {"Mount", "{}"},              {"GetMount", ""},          {"GetCollidedSprite", "0"},
      {"IsCollidedWithSprite", "'x'"}, {"GetTileMapNewEntries_UsingHotSpot", "255, 1, 2, 3, 0, 0"},
      {"AddManagedObject", "{}, 'x'"}, {"SetScale", "2"},
  };
  for (const Case& c : cases) {
    // Every case must answer with zero results. Run also checks that nothing extra was left on the
    // stack.
    EXPECT_EQ(Call("GameObject", c.method, *o, c.args), 0) << c.method << "(" << c.args << ")";
  }
  // Apart from the position set above, each value is the object's default, so none of the refused
  // calls changed anything.
  EXPECT_EQ(o->GetPosition(), Math::Point2D(1.0f, 2.0f));
  EXPECT_EQ(o->GetCenter(), Math::Point2D());
  EXPECT_EQ(o->GetScale(), Math::Vector2D(1.0f, 1.0f));
  EXPECT_EQ(o->GetLifeTime(), 0.0f);
  EXPECT_EQ(o->GetMountsCount(), 0);
  EXPECT_EQ(o->GetManagedObjectsCount(), 0);
  // A number that no integer holds is refused as an index.
  EXPECT_EQ(Call("GameObject", "GetMount", *o, "1e300"), 0);

  // A method of another class's table leaves an object it does not fit
  // alone.
  EXPECT_EQ(Call("Sprite", "SetFlipHorizontal", *o, "true"), 0);
  EXPECT_EQ(Call("Sprite", "GetFlipHorizontal", *o), 0);
}

// Mount accepts only userdata whose metatable marks a Core::Object of a fitting class. Every
// rejected form leaves the mount count at 0.
TEST_F(ScriptTest, ObjectArgumentsAreTakenOnlyFromObjectUserdata) {
  SmartPointer<GameObject> support = new ("Registration_test", __LINE__) GameObject();
  SmartPointer<GameObject> rider = new ("Registration_test", __LINE__) GameObject();
  // Its PushToScript gives a userdata of a class that is not a Core::Object, which is the first
  // rejected argument.
  Physics2D::MassProperties mass(1.0f, 1.0f, Math::Point2D());

  // A userdata of a class that is no Core::Object is never taken as one.
  CallWith("GameObject", "Mount", *support, [&] { mass.PushToScript(L); });
  // Nor is a userdata without a class.
  CallWith("GameObject", "Mount", *support, [&] {
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = rider.Get();
  });
  // Nor an object of an unrelated class.
  SmartPointer<Tandrel::Viewport> viewport = new ("Registration_test", __LINE__) Tandrel::Viewport(0, 0, 8, 8);
  // A Viewport is a Core::Object, but not a GameObject, so Mount refuses it.
  CallWith("GameObject", "Mount", *support, [&] { viewport->PushToScript(L); });
  EXPECT_EQ(support->GetMountsCount(), 0);

  CallWith("GameObject", "Mount", *support, [&] { rider->PushToScript(L); });
  ASSERT_EQ(support->GetMountsCount(), 1);
  // GetMount counts from 0, so index 0 is the one mounted object and index 1 is already past the
  // end.
  ASSERT_EQ(Call("GameObject", "GetMount", *support, "0"), 1);
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, 1)), rider.Get());
  EXPECT_EQ(MetatableOf(1), "GameObject");
  EXPECT_EQ(Call("GameObject", "GetMount", *support, "1"), 0);  // past the end: nothing
  // The link runs both ways: the rider reports the object it is mounted on.
  ASSERT_EQ(Call("GameObject", "GetMountSupport", *rider), 1);
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, 1)), support.Get());

  // Subclasses are found through the same tables.
  SmartPointer<Tandrel::Sprite> sprite = new ("Registration_test", __LINE__) Tandrel::Sprite();
  // A Sprite is accepted where a GameObject is expected, raising the count to 2.
  CallWith("GameObject", "Mount", *support, [&] { sprite->PushToScript(L); });
  EXPECT_EQ(support->GetMountsCount(), 2);
  // Methods inherited from GameObject work through the Sprite table too.
  Call("Sprite", "SetZOrder", *sprite, "4");
  EXPECT_EQ(sprite->GetZOrder(), 4.0f);

  // Without a rigid body the physics queries answer false or nothing.
  CallWith("GameObject", "AddPhysicalProperties", *rider, [&] {
    mass.PushToScript(L);
    lua_pushnumber(L, 0);
  });
  // GetVelocity answers with no values, while SetSpeed answers one false value; the two queries
  // report failure in different ways.
  EXPECT_EQ(Call("GameObject", "GetVelocity", *rider), 0);
  ASSERT_EQ(Call("GameObject", "SetSpeed", *rider, "5"), 1);
  EXPECT_FALSE(lua_toboolean(L, 1));
}

// Layer, Viewport, ParticleSystem and emitter wrappers each accept their own argument forms: two
// numbers, tables, or object userdata. Their results are compared against the C++ getters.
TEST_F(ScriptTest, LayerViewportAndParticleWrappersFollowTheirArgumentForms) {
  SmartPointer<Tandrel::Layer> layer = new ("Registration_test", __LINE__) Tandrel::Layer();
  SmartPointer<GameObject> a = new ("Registration_test", __LINE__) GameObject();
  SmartPointer<GameObject> b = new ("Registration_test", __LINE__) GameObject();
  CallWith("Layer", "AddGameObject", *layer, [&] { a->PushToScript(L); });
  CallWith("Layer", "AddGameObject", *layer, [&] { b->PushToScript(L); });
  // The layer's object list is queried only after an update pass of zero seconds.
  layer->UpdatePass(0.0f);
  ASSERT_EQ(Call("Layer", "GetGameObjects", *layer), 1);
  // The result is a single table with one entry per object.
  ASSERT_EQ(lua_objlen(L, 1), 2u);
  lua_rawgeti(L, 1, 1);
  // The first entry is `a`, the object created and added first.
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, -1)), a.Get());  // numbered from 1, in id order
  ASSERT_EQ(Call("Layer", "GetGameObjectsCount", *layer), 1);
  EXPECT_EQ(NumberAt(1), 2.0);
  // Two numbers set the layer's scale; the C++ getter confirms X 2 and Y 3.
  Call("Layer", "SetScale", *layer, "2, 3");
  EXPECT_EQ(layer->GetScale(), Math::Vector2D(2.0f, 3.0f));
  Call("Layer", "SetLayerPartitionColor", *layer, "{ R = 1, G = 0, B = 0, A = 1 }");
  EXPECT_EQ(layer->GetLayerPartitionColor().R, 1.0f);

  SmartPointer<Tandrel::Viewport> viewport = new ("Registration_test", __LINE__) Tandrel::Viewport(0, 0, 8, 8);
  // Set takes x, y, width and height, and Get returns the same four as separate values.
  Call("Viewport", "Set", *viewport, "10, 20, -5, 30");
  ASSERT_EQ(Call("Viewport", "Get", *viewport), 4);
  EXPECT_EQ(NumberAt(1), 10.0);
  EXPECT_EQ(NumberAt(2), 20.0);
  EXPECT_EQ(NumberAt(3), 0.0);  // a negative width becomes 0
  EXPECT_EQ(NumberAt(4), 30.0);
  // Table fields are truncated toward zero: 1.7 becomes 1 and -2.2 becomes -2.
  Call("Viewport", "SetPosition", *viewport, "{ X = 1.7, Y = -2.2 }");  // truncated
  EXPECT_EQ(viewport->GetX(), 1);
  EXPECT_EQ(viewport->GetY(), -2);
  // SetPosition also accepts two plain numbers instead of a table.
  Call("Viewport", "SetPosition", *viewport, "5, 6");
  EXPECT_EQ(viewport->GetPosition(), Math::Point2D(5.0f, 6.0f));
  EXPECT_EQ(Call("Viewport", "GetCamera", *viewport), 0);  // none

  SmartPointer<Tandrel::ParticleSystem> system = new ("Registration_test", __LINE__) Tandrel::ParticleSystem();
  // The emission rate is a pair of numbers, and the getter returns both as two results.
  Call("ParticleSystem", "SetEmissionRate", *system, "2, 5");
  ASSERT_EQ(Call("ParticleSystem", "GetEmissionRate", *system), 2);
  EXPECT_EQ(NumberAt(1), 2.0);
  EXPECT_EQ(NumberAt(2), 5.0);
  // Two colours are passed; the getter returns two Color tables, and index 2 holds the second one,
  // with B 1 and A 0.
  Call("ParticleSystem", "SetParticleStartingColor", *system,
       "{ R = 1, G = 1, B = 1, A = 1 }, { R = 0, G = 0, B = 1, A = 0 }");
  ASSERT_EQ(Call("ParticleSystem", "GetParticleStartingColor", *system), 2);
  EXPECT_EQ(ClassNameOf(2), "Color");
  EXPECT_EQ(Field(2, "B"), 1.0);
  EXPECT_EQ(Field(2, "A"), 0.0);

  SmartPointer<Tandrel::PointEmitter> emitter =
      new ("Registration_test", __LINE__) Tandrel::PointEmitter(Math::Point2D(3.0f, 4.0f), 90.0f, 90.0f);
  // The emitter is passed as object userdata, and the system then holds that same instance.
  CallWith("ParticleSystem", "SetEmitter", *system, [&] { emitter->PushToScript(L); });
  EXPECT_EQ(system->GetEmitter(), emitter.Get());
  ASSERT_EQ(Call("ParticleSystem", "GetEmitter", *system), 1);
  // The getter pushes the emitter under its own class, not under the base ParticleEmitter.
  EXPECT_EQ(MetatableOf(1), "PointEmitter");
  // With an argument, the result is a Point2D at the emitter's position and a Vector2D of (0, 1).
  // Without the argument, as in the call below, nothing is returned.
  ASSERT_EQ(Call("PointEmitter", "GetPositionAndDirection", *emitter, "0.1"), 2);
  EXPECT_EQ(ClassNameOf(1), "Point2D");
  EXPECT_EQ(Field(1, "X"), 3.0);
  EXPECT_EQ(ClassNameOf(2), "Vector2D");
  EXPECT_NEAR(Field(2, "X"), 0.0, 1e-5);
  EXPECT_NEAR(Field(2, "Y"), 1.0, 1e-5);
  EXPECT_EQ(Call("PointEmitter", "GetPositionAndDirection", *emitter), 0);

  // A clone pushed to the script belongs to the script side until a holder
  // takes it.
  ASSERT_EQ(Call("PointEmitter", "Clone", *emitter), 1);
  // The test wraps the pushed clone's address in a SmartPointer and so becomes the holder the
  // comment above speaks of.
  SmartPointer<Core::Object> clone(static_cast<Core::Object*>(*static_cast<void**>(lua_touserdata(L, 1))));
  EXPECT_STREQ(clone->GetClassName(), "Tandrel::PointEmitter");
}

// ---- The script value stream ----

class ValueStreamTest : public ScriptTest {
 protected:
  // The base SetUp must run first so the state and metatables exist before the test adds its
  // sprite.
  void SetUp() override {
    ScriptTest::SetUp();
    sprite_ = new ("Registration_test", __LINE__) Tandrel::Sprite();
  }
  // Each value-stream test attaches its own memory file to this sprite and detaches it before the
  // file goes out of scope.
  SmartPointer<Tandrel::Sprite> sprite_;
};

// Reads one string from the stream. Building it from data and size keeps every byte, not only
// those up to a zero.
std::string ReadTag(Core::File& file) {
  Core::String text;
  file.ReadString(text);
  return std::string(text.c_str(), text.size());
}

// Writes three values through SaveNetworkData and reads the raw block: first a count, then, for
// each value, a tag string followed by its payload. LoadNetworkData must then push the values back
// in the same order.
TEST_F(ValueStreamTest, SavedValuesAreTaggedAndComeBackInOrder) {
  Core::MemoryFile file;
  sprite_->SetNetworkStream(&file);
  EXPECT_EQ(Call("Sprite", "SaveNetworkData", *sprite_, "1, 'a', true"), 0);

  // A separate reader over the written bytes, so inspecting them leaves the sprite's own stream as
  // LoadNetworkData needs it.
  Core::MemoryFile copy(file.GetData(), file.GetSize());
  int32_t count = 0;
  double number = 0.0;
  uint8_t flag = 0;
  Core::String text;
  copy.ReadInt32(count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ReadTag(copy), "tnum");
  copy.ReadDouble(number);
  EXPECT_EQ(number, 1.0);
  // A string value is stored as its tag followed by the text, so "a" is read with the same string
  // reader as the tags.
  EXPECT_EQ(ReadTag(copy), "string");
  EXPECT_EQ(ReadTag(copy), "a");
  EXPECT_EQ(ReadTag(copy), "tbool");
  copy.ReadUInt8(flag);
  EXPECT_EQ(flag, 1);
  // No bytes may follow the last value.
  EXPECT_EQ(copy.GetRemaining(), 0);

  ASSERT_EQ(Call("Sprite", "LoadNetworkData", *sprite_), 3);
  EXPECT_EQ(NumberAt(1), 1.0);
  EXPECT_STREQ(lua_tostring(L, 2), "a");
  EXPECT_TRUE(lua_isboolean(L, 3) && lua_toboolean(L, 3));
  // The stream points to a local file, so it is detached before the file goes out of scope.
  sprite_->SetNetworkStream(nullptr);
}

TEST_F(ValueStreamTest, PointsVectorsAndColoursAreRebuiltByTheScriptsMakers) {
  Core::MemoryFile file;
  sprite_->SetNetworkStream(&file);
  // Six values are saved: a point, nil, a vector without Y, a colour, a table of another class,
  // and a function.
  Call("Sprite", "SaveNetworkData", *sprite_,
       "{ X = 2, Y = 3, className = 'Point2D' }, nil, { X = 4, className = 'Vector2D' }, "
       "{ R = 1, G = 0.5, B = 0, A = 1, className = 'Color' }, { className = 'Other' }, print");
  // All six places come back; values that cannot be rebuilt keep their place as nil, so later
  // values keep their indexes.
  ASSERT_EQ(Call("Sprite", "LoadNetworkData", *sprite_), 6);
  EXPECT_EQ(ClassNameOf(1), "Point2D");
  EXPECT_EQ(Field(1, "X"), 2.0);
  EXPECT_EQ(Field(1, "Y"), 3.0);
  EXPECT_TRUE(lua_isnil(L, 2));
  EXPECT_EQ(ClassNameOf(3), "Vector2D");
  EXPECT_EQ(Field(3, "Y"), 0.0);  // a missing field counts as 0
  EXPECT_EQ(ClassNameOf(4), "Color");
  EXPECT_EQ(Field(4, "G"), 0.5);
  EXPECT_TRUE(lua_isnil(L, 5));  // nothing to rebuild: nil holds the place
  EXPECT_TRUE(lua_isnil(L, 6));
  // Loading consumes everything that saving wrote.
  EXPECT_EQ(file.GetRemaining(), 0);
  sprite_->SetNetworkStream(nullptr);
}

// SaveNetworkData and LoadNetworkData without a stream, with no values, and with malformed blocks.
// Each case checks how many values the load still pushes.
TEST_F(ValueStreamTest, NothingHappensOutsideAHookOrWithoutValuesAndBadBlocksFailCleanly) {
  // Outside a network hook there is no stream.
  EXPECT_EQ(Call("Sprite", "SaveNetworkData", *sprite_, "1"), 0);
  // Without an attached stream, both hooks return nothing.
  EXPECT_EQ(Call("Sprite", "LoadNetworkData", *sprite_), 0);

  Core::MemoryFile empty;
  sprite_->SetNetworkStream(&empty);
  Call("Sprite", "SaveNetworkData", *sprite_);  // no values: not even a count
  // The size stays 0 because nothing at all is written, not even a count.
  EXPECT_EQ(empty.GetSize(), 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int results;
  };
  // Each case pairs a block with the number of values the load may push. Only the block with an
  // unknown tag still returns a value, one; every other block returns none.
  const Case cases[] = {
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0, 'n', 'i', 'l'}, 0},
      {"negative count", {0xFE, 0xFF, 0xFF, 0xFF}, 0},
      {"count 0", {0, 0, 0, 0}, 0},
      {"short", {2, 0, 0, 0, 4, 0, 0, 0, 't', 'n', 'u', 'm', 1, 2}, 0},
      {"tag longer than the stream", {1, 0, 0, 0, 0x40, 0, 0, 0, 'n'}, 0},
      {"unknown tag", {1, 0, 0, 0, 4, 0, 0, 0, 'w', 'h', 'a', 't'}, 1},
  };
  for (const Case& c : cases) {
    // Each case gets its own file over its bytes, and the sprite is pointed at it before loading.
    Core::MemoryFile file(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    sprite_->SetNetworkStream(&file);
    EXPECT_EQ(Call("Sprite", "LoadNetworkData", *sprite_), c.results) << c.what;
  }
  // Detaches the last case's file, which is already out of scope by now.
  sprite_->SetNetworkStream(nullptr);
}

// ---- The conversions ----

// A table that lacks a field, or holds something else than a number in
// it, raises the number check's argument error naming the field; the
// same tables reach the engine's methods, which then change nothing.
TEST_F(ScriptTest, ConversionsOfATableWithoutANumberFieldRaiseTheArgumentError) {
  // Captureless lambdas convert to lua_CFunction, so each conversion can be called from a chunk
  // and raise its error through the interpreter.
  lua_register(L, "ToPoint", [](lua_State* s) {
    LuaToPoint(s, 1);
    return 0;
  });
  lua_register(L, "ToVector", [](lua_State* s) {
    LuaToVector(s, 1);
    return 0;
  });
  lua_register(L, "ToColor", [](lua_State* s) {
    LuaToColor(s, 1);
    return 0;
  });
  // A case with a null field expects no error: a complete table, a non-table value, and no
  // argument at all.
  const struct {
    const char* call;
    const char* field;  // named in the error; null: no error
  } cases[] = {
      {"ToPoint({ X = 1 })", "\"Y\", got nil"},
      {"ToPoint({ X = 'left', Y = 1 })", "\"X\", got string"},
      {"ToVector({ Y = 1 })", "\"X\", got nil"},
      {"ToColor({ R = 1, G = 1, B = 1 })", "\"A\", got nil"},
      {"ToColor({ R = 1, G = {}, B = 1, A = 1 })", "\"G\", got table"},
      {"ToPoint({ X = 1, Y = 2 })", nullptr},
      {"ToPoint(5)", nullptr},
      {"ToColor()", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    lua_settop(L, 0);
    const int status = luaL_dostring(L, c.call);
    if (!c.field) {
      EXPECT_EQ(status, 0) << lua_tostring(L, -1);
      continue;
    }
    // The error must name argument 1 and include the field name together with the type actually
    // found, so a reader knows which field failed.
    ASSERT_NE(status, 0);
    const std::string message = lua_tostring(L, -1);
    EXPECT_NE(message.find("bad argument #1"), std::string::npos) << message;
    EXPECT_NE(message.find(c.field), std::string::npos) << message;
  }

  // Through an engine method: the error reaches the script and the object
  // keeps its position.
  SmartPointer<GameObject> o = new ("Registration_test", __LINE__) GameObject();
  o->SetPosition(Math::Vector2D(3.0f, 4.0f));
  // A lambda registered as a C function cannot capture, so the target object is reached through a
  // static.
  static GameObject* target;
  target = o.Get();
  lua_register(L, "SetTargetPosition",
               [](lua_State* s) { return Tandrel::CallScriptMethod("GameObject", "SetPosition", *target, s); });
  lua_settop(L, 0);
  // The conversion error raised inside the wrapper propagates out of luaL_dostring as a script
  // error.
  ASSERT_NE(luaL_dostring(L, "SetTargetPosition({ X = 9 })"), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("\"Y\""), std::string::npos) << lua_tostring(L, -1);
  // The error comes before any change, so the object keeps (3, 4).
  EXPECT_EQ(o->GetPosition(), Math::Vector2D(3.0f, 4.0f));
}

// Conversions read their named fields from tables; other values fall back to a zero point or to a
// colour whose A is 1.
TEST_F(ScriptTest, ConversionsReadFieldsAndFallBackForOtherValues) {
  ASSERT_EQ(luaL_dostring(L, "return { X = 1.5, Y = -2 }, 7, { R = 0.5, G = 0, B = '1', A = 0 }"), 0);
  // Fields X 1.5 and Y -2 become the vector (1.5, -2).
  EXPECT_EQ(LuaToPoint(L, 1), Math::Vector2D(1.5f, -2.0f));
  // Index -3 is the first of the three values, the same table as index 1.
  EXPECT_EQ(LuaToVector(L, -3), Math::Vector2D(1.5f, -2.0f));  // relative indexes too
  // The number 7 is not a table, so the point falls back to zero.
  EXPECT_EQ(LuaToPoint(L, 2), Math::Vector2D());
  const Math::Color other = LuaToColor(L, 2);
  EXPECT_EQ(other.A, 1.0f);
  EXPECT_EQ(LuaToColor(L, 3).R, 0.5f);
  // B holds the string '1', which converts as a number like any numeric string.
  EXPECT_EQ(LuaToColor(L, 3).B, 1.0f);  // a numeric string is a number, as the number check takes it
  EXPECT_EQ(LuaToColor(L, 3).A, 0.0f);

  // Without the script's makers the tables are built directly, with the
  // same fields and class name.
  lua_settop(L, 0);
  // With CreatePoint set to nil, PushPoint must build the table itself.
  lua_pushnil(L);
  lua_setglobal(L, "CreatePoint");
  PushPoint(L, Math::Vector2D(3.0f, 4.0f));
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(Field(1, "Y"), 4.0);
  EXPECT_EQ(ClassNameOf(1), "Point2D");
  // A maker that fails leaves no error value behind.
  ASSERT_EQ(luaL_dostring(L, "function CreateVector() error('no') end"), 0);
  PushVector(L, Math::Vector2D(5.0f, 6.0f));
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(Field(2, "X"), 5.0);

  SmartPointer<GameObject> o = new ("Registration_test", __LINE__) GameObject();
  o->PushToScript(L);
  // LuaToUserData returns the object only when the value's metatable matches the given name. A
  // Sprite name, an unregistered name, or the point table at index 1 all give null.
  EXPECT_EQ(LuaToUserData(L, -1, "GameObject"), o.Get());
  EXPECT_EQ(LuaToUserData(L, -1, "Sprite"), nullptr);
  EXPECT_EQ(LuaToUserData(L, -1, "Unregistered"), nullptr);
  EXPECT_EQ(LuaToUserData(L, 1, "GameObject"), nullptr);
}

}  // namespace
