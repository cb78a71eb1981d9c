// The script binding through a real interpreter: handles (counted,
// owned, borrowed) and their collector, every class's method table reached
// from a script, scripts with private globals sharing one compiled file,
// values copied between scripts, the script value stream, hook calls that
// keep the stack, and the errors a script can make.
#include <gtest/gtest.h>

#include <unistd.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/LuaEval.h"
#include "collision/Collision_Engine.h"
#include "collision/Collision_TileMap.h"
#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_Sound.h"
#include "gui/Gui_Paths.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "math/Math_Circle2D.h"
#include "math/Math_Line2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Ray2D.h"
#include "network/Tandrel_Network.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_RigidBody.h"
#include "platform/PAL_MessagePump.h"
#include "script/Lua_Classes.h"
#include "script/Lua_Conversions.h"
#include "script/Lua_ScriptEngine.h"
#include "script/Lua_ValueStream.h"
#include "tests/CollisionScenes.h"
#include "tests/SoundCapture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Core::SmartPointer;
using Math::Vector2D;
using Tandrel::GameObject;

// Every file a test writes carries this per-process prefix, so parallel runs never share a script
// or data file.
std::string Tag() { return "zvtest_" + std::to_string(getpid()) + "_"; }
// Scripts are looked up by plain name in this folder next to the executable, so WriteScript puts
// them here.
std::string ScriptsDir() { return ZvTest::ExecutableDir() + "/Resources/Scripts"; }

class ScriptEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh interpreter, and TearDown closes it. Globals and registered tables
    // never carry over from one test to the next.
    ASSERT_TRUE(Script::OpenInterpreter());
    L = GetMasterLuaState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    // Closed before the files are removed, so no script still refers to one of them.
    Script::CloseInterpreter();
    std::error_code ec;
    for (const std::string& file : files_) fs::remove(file, ec);
    PAL::PumpMessages();  // drops a quit a failing script asked for
  }

  // Writes a script file; returns its plain name.
  std::string WriteScript(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte. The precompiled-chunk test depends on that,
    // because its bytes include zeros.
    fs::create_directories(ScriptsDir());
    const std::string plain = Tag() + name;
    const std::string path = ScriptsDir() + "/" + plain;
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    // The plain name, not the path, is returned, because the engine refuses any script name that
    // includes a folder.
    return plain;
  }

  // Runs a chunk on the master state: "" when it ran, else its error.
  std::string Run(const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string error;
    // If loading fails, the call is skipped and the load error is the message on the stack. Either
    // way, the message is taken before the stack is reset.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
    // Resetting to the saved top keeps the master stack balanced. Several tests end by checking
    // that `lua_gettop(L)` is 0.
    lua_settop(L, top);
    return error;
  }
  // The chunk's first result through tostring (or "error: ...").
  std::string Eval(const std::string& chunk) {
    return TestLua::Eval(L, chunk);
  }
  void SetGlobal(const char* name, const std::function<void()>& push) {
    // Exactly one value must be pushed; lua_setglobal pops it into the named global.
    push();
    lua_setglobal(L, name);
  }
  // A full collection, so the finalizers of dropped handles run before the next check reads
  // reference counts or live-object counts.
  void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

  lua_State* L = nullptr;
  std::vector<std::string> files_;
};

// ---- Handles ----

TEST_F(ScriptEngineTest, ObjectsPushedToScriptsAreCountedUntilCollected) {
  SmartPointer<GameObject> o = new ("Script_test", __LINE__) GameObject();
  ASSERT_EQ(o->GetRefCount(), 1);
  // Pushing adds one reference held by the script's handle, taking the count from 1 to 2.
  SetGlobal("obj", [&] { o->PushToScript(L); });
  EXPECT_EQ(o->GetRefCount(), 2);
  ASSERT_EQ(Run("obj = nil"), "");
  Collect();
  // Only after the global is dropped and the collector has run does the count fall back to 1.
  EXPECT_EQ(o->GetRefCount(), 1);

  // A script keeps a released object alive (and harmless) until it lets go.
  SetGlobal("obj", [&] { o->PushToScript(L); });
  // The raw pointer lets the test look at the object once the smart pointer has given up its
  // reference; the script's handle is now the only owner.
  GameObject* raw = o.Get();
  const int32_t live = Core::g_liveObjectCount;
  o.Reset();
  // An unchanged live count shows the object survived the C++ side letting go.
  EXPECT_EQ(Core::g_liveObjectCount, live);
  EXPECT_EQ(Eval("obj:SetName('kept') return obj:GetName()"), "kept");
  EXPECT_EQ(raw->GetName(), "kept");
  ASSERT_EQ(Run("obj = nil"), "");
  Collect();
  // Once the script drops its handle and the collector runs, the object is finally deleted.
  EXPECT_LT(Core::g_liveObjectCount, live);
}

TEST_F(ScriptEngineTest, CopiesGivenToScriptsAreFreedByTheCollector) {
  Math::LineSegment2D self(Vector2D(-1, 0), Vector2D(1, 0));
  Math::LineSegment2D other(Vector2D(-1, 0), Vector2D(1, 0));  // collinear: the overlap is a new segment
  SetGlobal("seg", [&] { self.PushToScript(L); });
  SetGlobal("other", [&] { other.PushToScript(L); });
  // Thousands of returned segments and rectangles, dropped at once: the
  // collector deletes each (AddressSanitizer reports any that leaks).
  ASSERT_EQ(Run("for i = 1, 2000 do local code, p, s = seg:ClassifyToLineSegment(other) "
                "  assert(s:GetPointB().X == 1) end"),
            "");
  Collect();
  // A copy carries the owned mark; the engine's own segment is borrowed.
  ASSERT_EQ(Run("code, p, kept = seg:ClassifyToLineSegment(other)"), "");
  // The segment returned by the script is a new object the script owns. The segment pushed from
  // C++ is only borrowed, so the collector must never delete it.
  lua_getglobal(L, "kept");
  ASSERT_NE(Core::ToScriptHandle(L, -1), nullptr);
  EXPECT_EQ(Core::ToScriptHandle(L, -1)->mode, Core::kScriptHandleOwned);
  lua_getglobal(L, "seg");
  EXPECT_EQ(Core::ToScriptHandle(L, -1)->mode, Core::kScriptHandleBorrowed);
  // Pops the two globals fetched for the checks, leaving the master stack as it was.
  lua_pop(L, 2);
}

TEST_F(ScriptEngineTest, BorrowedObjectsReadAsGoneOnceTheEngineDeletesThem) {
  Collision2D::CollisionEngine engine;
  // AddLayer returns the new layer's index, which Place needs.
  const uint8_t layer = static_cast<uint8_t>(engine.AddLayer());
  Collision2D::CollisionActor* actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(1, -1, 1, -1));
  const Collision2D::CollisionHandle handle =
      CollisionScenes::Place(engine, layer, CollisionScenes::MakeObject(actor), Vector2D(0, 0));
  SetGlobal("dyn", [&] { engine.GetDynamicObject(handle)->PushToScript(L); });
  EXPECT_EQ(Eval("dyn:SetCollisionThickness(2) return dyn:GetBoundingRectangleCheckingTileMap()"), "true");
  // The engine deletes its object while the script still holds a handle to it.
  engine.RemoveObject(handle);
  // The handle stays, empty: calls give nothing and cannot reach freed memory.
  EXPECT_EQ(Eval("return select('#', dyn:GetBoundingRectangleCheckingTileMap())"), "0");
  lua_getglobal(L, "dyn");
  // The handle now yields no pointer, so a binding has nothing to call on.
  EXPECT_EQ(LuaToUserData(L, -1, "DynamicObject"), nullptr);
  lua_pop(L, 1);
  // Deleted only after its object has left the engine, because that object was built from this
  // actor.
  Collision2D::DeleteCollisionActor(actor);
}

TEST_F(ScriptEngineTest, CastsCheckTheMetatableAndTheReceiver) {
  Math::Circle2D circle(Vector2D(0, 0), 1.0f);
  Math::LineSegment2D segment(Vector2D(-2, 0), Vector2D(2, 0));
  SetGlobal("circle", [&] { circle.PushToScript(L); });
  SetGlobal("seg", [&] { segment.PushToScript(L); });
  // A circle where a segment is wanted, a bare userdata, a table: no result.
  EXPECT_EQ(Eval("return select('#', circle:ClassifyToLineSegment(circle))"), "0");
  EXPECT_EQ(Eval("return select('#', circle:ClassifyToLineSegment(newproxy(true)))"), "0");
  EXPECT_EQ(Eval("return select('#', circle:ClassifyToLineSegment({}))"), "0");
  // With a real segment the call returns its three results: a code, a point and a segment.
  EXPECT_EQ(Eval("return select('#', circle:ClassifyToLineSegment(seg))"), "3");
  // A method taken from one class and called on another, or with '.',
  // raises a script error instead of reading the wrong object.
  EXPECT_NE(Eval("local f = circle.GetRadius return f(seg)").find("call it with ':'"), std::string::npos);
  EXPECT_NE(Eval("return circle.GetRadius()").find("call it with ':'"), std::string::npos);
  // Scripts cannot reach the collector through the metatable.
  EXPECT_EQ(Eval("return getmetatable(circle)"), "Circle2D");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptEngineTest, PropertyTablesReadAndWriteFields) {
  // Reading the checks below, the first value is `top` and the last is `bottom`. After `left`
  // becomes -2, `left + top` is -2 + 4 = 2.
  Collision2D::KelRect rect(4, 1, 3, 2);
  SetGlobal("r", [&] { rect.PushToScript(L); });
  EXPECT_EQ(Eval("r.left = -2 return r.left + r.top"), "2");
  EXPECT_EQ(rect.left, -2.0f);
  // A missing value stores 0; a non-number is a script error.
  EXPECT_EQ(Eval("r.right = nil return r.right"), "0");
  EXPECT_NE(Eval("r.bottom = 'x'").find("number expected"), std::string::npos);
  EXPECT_NE(Eval("r.middle = 1").find("no field 'middle'"), std::string::npos);
  // The failed write of a string left `bottom` at 2.
  EXPECT_EQ(rect.bottom, 2.0f);
}

// ---- Argument errors of the bindings ----

// Counts the objects alive in a binding's frame.
struct FrameObject {
  // Raised by each live FrameObject and lowered by its destructor. A nonzero value after a call
  // means a destructor was skipped.
  static int alive;
  FrameObject() { ++alive; }
  ~FrameObject() { --alive; }
};
int FrameObject::alive = 0;

// A receiver whose bindings hold C++ objects (one counted, one owning heap
// memory) while they read a point, a colour or a size.
struct FieldReader {};
// A binding that keeps a counted object and a heap-owning string alive across the field read. If
// the read raised the script error by jumping over this frame, `alive` would stay at 1 and the
// string's memory would never be freed. On success it returns the string's size, 64.
template <void (*Read)(lua_State*)>
int ReadWithObjectsAlive(FieldReader&, lua_State* L) {
  FrameObject counted;
  const std::string held(64, 'x');
  Read(L);
  lua_pushinteger(L, static_cast<lua_Integer>(held.size()));
  return 1;
}
// Each reader converts argument 1 and discards the result; all that matters is whether it raises.
void ReadPoint(lua_State* L) { LuaToPoint(L, 1); }
void ReadColor(lua_State* L) { LuaToColor(L, 1); }
void ReadSize(lua_State* L) { GUI::LuaToSize(L, 1); }
// (function, value) -> whether function(value) ran, and its result or error.
int CallBack(FieldReader&, lua_State* L) {
  FrameObject counted;
  // Keeps exactly the function and its one argument, so lua_pcall finds the function just below
  // the argument.
  lua_settop(L, 2);
  const int status = lua_pcall(L, 1, 1, 0);
  lua_pushboolean(L, status == 0);
  // Moves the status flag below the single result, so the two come back as (ok, value).
  lua_insert(L, -2);
  return 2;
}
const Script::Method<FieldReader> kFieldReaderMethods[] = {
    {"Point", ReadWithObjectsAlive<ReadPoint>},
    {"Color", ReadWithObjectsAlive<ReadColor>},
    {"Size", ReadWithObjectsAlive<ReadSize>},
    {"CallBack", CallBack},
};
// The 4 is the number of entries in the methods array above; the two must agree.
const Script::MethodTable<FieldReader> kFieldReaderTable{"FieldReader", kFieldReaderMethods, 4};

// The argument error of a table without one of its number fields reaches
// the script only after the binding's C++ objects are destroyed: never by a
// jump over them.
TEST_F(ScriptEngineTest, ATableWithoutAFieldRaisesAfterTheBindingsObjectsAreGone) {
  Script::RegisterMethods(L, kFieldReaderTable);
  // A plain C function reached only from script code, used by the CallBack case. Its error is
  // raised inside the protected call that CallBack makes.
  lua_register(L, "ToPoint", [](lua_State* s) {
    LuaToPoint(s, 1);
    return 0;
  });
  FieldReader reader;
  SetGlobal("reader", [&] { Core::PushScriptHandle(L, &reader, nullptr, "FieldReader"); });
  const struct {
    const char* call;
    const char* field;  // named in the error; null: no error
  } cases[] = {
      {"return reader:Point({ X = 1 })", "\"Y\", got nil"},
      {"return reader:Color({ R = 1, G = 'g', B = 1, A = 1 })", "\"G\", got string"},
      {"return reader:Size({ Width = 2 })", "\"Height\", got nil"},
      {"return reader:Point({ X = 1, Y = 2 })", nullptr},
      // A plain function that a binding reaches through the script raises
      // in its own call, which the binding's protected call catches.
      {"return select(2, reader:CallBack(function(t) return ToPoint(t) end, { X = 1 }))", "\"Y\", got nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Reset before each case, so a skipped destructor from one case cannot hide or fake another.
    FrameObject::alive = 0;
    const std::string result = Eval(c.call);
    // Zero means every FrameObject of the binding's frame was destroyed, whether or not the call
    // raised.
    EXPECT_EQ(FrameObject::alive, 0);
    if (!c.field) {
      EXPECT_EQ(result.find("error"), std::string::npos) << result;
      continue;
    }
    // A failing case must name argument 1 and the field in question, including the type it got.
    EXPECT_NE(result.find("bad argument #1"), std::string::npos) << result;
    EXPECT_NE(result.find(c.field), std::string::npos) << result;
  }
  // No case may leave anything on the master stack.
  EXPECT_EQ(lua_gettop(L), 0);
}

// ---- Every class table, from a script ----

struct ClassCase {
  const char* className;  // the metatable its objects are pushed with
  std::function<void(lua_State*)> push;  // pushes one object
  const char* chunk;      // runs with the object as the global "obj"
  const char* expected;   // tostring of its first result
};

// Objects the cases need, alive for the whole test.
struct Fixtures {
  // Builds what the later cases read. There is a dynamic object at the origin, a static circle of
  // radius 2 at (5, 5) and a static segment from (0, 0) to (5, 0), all on one collision layer. The
  // tile map gets one tile and a single cell. The segment's end X of 5 and the circle's radius of
  // 2 (200 + 2 = 202) are the numbers the CollisionLayer and StaticCollisionCircle cases expect.
  Fixtures() {
    layer = static_cast<uint8_t>(collision.AddLayer());
    actor = CollisionScenes::MakeRectangleActor(Collision2D::KelRect(1, -1, 1, -1));
    dynamicHandle = CollisionScenes::Place(collision, layer, CollisionScenes::MakeObject(actor), Vector2D(0, 0));
    auto* circle = new ("Script_test", __LINE__) Collision2D::StaticCollisionCircle();
    circle->SetCircle(new Math::Circle2D(Vector2D(5, 5), 2.0f));
    collision.AddObject(circle, layer, Vector2D());
    auto* segment = new ("Script_test", __LINE__) Collision2D::StaticCollisionLineSegment();
    segment->SetLineSegment(new Math::LineSegment2D(Vector2D(0, 0), Vector2D(5, 0)));
    collision.AddObject(segment, layer, Vector2D());
    map.tiles.resize(1);
    map.cells.assign(1, std::vector<Collision2D::Cell>(1));
  }
  // The engine is cleared before the actor is deleted, because the dynamic object placed in it was
  // made from that actor.
  ~Fixtures() {
    collision.Clear();
    Collision2D::DeleteCollisionActor(actor);
  }
  Collision2D::CollisionEngine collision;
  uint8_t layer = 0;
  Collision2D::CollisionActor* actor = nullptr;
  Collision2D::CollisionHandle dynamicHandle = 0;
  Collision2D::CollisionFrame frame;
  Collision2D::CollisionAnimation animation;
  Collision2D::DynamicCollisionCircle dynamicCircle;
  Collision2D::DynamicCollisionLineSegment dynamicSegment;
  Collision2D::DynamicCollisionHotSpot hotSpot;
  Collision2D::TileMap map;
  Collision2D::KelRect rect{1, 2, 3, 4};
  Physics2D::MassProperties mass;
  Physics2D::Forces forces;
  Math::LineSegment2D segment;
  Math::Circle2D circle;
  Math::Ray2D ray;
  Math::Line2D line;
  SmartPointer<Input::Keyboard> keyboard = Input::CreateRemoteKeyboard();
  SmartPointer<Input::Mouse> mouse = Input::CreateRemoteMouse();
  Tandrel::KelNet net;
  // Its network id "zv" is the first half of the KelBroadcast case's expected "zv0".
  Tandrel::KelBroadcast session{Core::String("zv")};
  // The name "p" and id 3 give the KelPlayer case its expected "p3".
  SmartPointer<Tandrel::KelPlayer> player = new ("Script_test", __LINE__) Tandrel::KelPlayer("p", 3, true, false);
  SmartPointer<Tandrel::KelGroup> group = new ("Script_test", __LINE__) Tandrel::KelGroup("g", nullptr);
};

// A registered class made by its name.
std::function<void(lua_State*)> ByName(const char* name) {
  // A failed ASSERT here returns only from this lambda, leaving nothing pushed. The caller's check
  // that exactly one value was pushed then stops the case.
  return [name](lua_State* L) {
    SmartPointer<Core::Object> object = Core::ClassRegistry::CreateObject(name);
    ASSERT_TRUE(object) << name;
    object->PushToScript(L);
  };
}

TEST_F(ScriptEngineTest, EveryClassTableIsReachedByItsClassNameAndRunsFromAScript) {
  Fixtures f;
  // Turns a pointer into a pusher, for objects that live in the fixtures and not in the registry.
  auto push = [](auto* object) { return [object](lua_State* L) { object->PushToScript(L); }; };
  const char* named = "obj:SetName('n') return obj:GetName()";
  const char* joint = "obj:SetActive(0) return obj:IsActive()";
  const char* force = "obj:SetTimeToLive(4) return obj:GetTimeToLive()";
  const char* emitter = "local p, d = obj:GetPositionAndDirection(0) return p.className .. d.className";
  // Each case names the metatable its object must be pushed under, a chunk run with the object as
  // "obj", and the tostring of the chunk's first result. Some expected values are conversions: a
  // user id of -1 reads back as 4294967295, the largest 32-bit unsigned value, and 7.9 is stored
  // as 7. The chunks shared above cover whole families, such as every emitter returning a Point2D
  // and a Vector2D.
  const ClassCase cases[] = {
      // Classes of the class registry.
      {"GameObject", ByName("Tandrel::GameObject"), named, "n"},
      {"Sprite", ByName("Tandrel::Sprite"), named, "n"},
      {"Camera", ByName("Tandrel::Camera"), named, "n"},
      {"ParticleSystem", ByName("Tandrel::ParticleSystem"), named, "n"},
      {"Level", ByName("Tandrel::Level"), named, "n"},
      {"Layer", ByName("Tandrel::Layer"), "return obj:GetGameObjectsCount()", "0"},
      {"Viewport", ByName("Tandrel::Viewport"), "obj:SetWidth(64) return obj:GetWidth()", "64"},
      {"ParticleEmitter", ByName("Tandrel::ParticleEmitter"), emitter, "Point2DVector2D"},
      {"PointEmitter", ByName("Tandrel::PointEmitter"), emitter, "Point2DVector2D"},
      {"LineEmitter", ByName("Tandrel::LineEmitter"), emitter, "Point2DVector2D"},
      {"CircleEmitter", ByName("Tandrel::CircleEmitter"), emitter, "Point2DVector2D"},
      {"DiskEmitter", ByName("Tandrel::DiskEmitter"), emitter, "Point2DVector2D"},
      {"RectangleEmitter", ByName("Tandrel::RectangleEmitter"), emitter, "Point2DVector2D"},
      {"FilledRectangleEmitter", ByName("Tandrel::FilledRectangleEmitter"), emitter, "Point2DVector2D"},
      {"Sound", ByName("Tandrel::Sound"), "obj:SetIntensity(3) return obj:GetIntensity()", "3"},
      {"JukeBox", ByName("Tandrel::JukeBox"), "obj:SetFadeTime(-2) return obj:GetFadeTime()", "0"},
      {"PhysicsEngine", ByName("Physics2D::PhysicsEngine"), "obj:SetScale(3) return obj:GetScale()", "3"},
      {"RigidBody", ByName("Physics2D::RigidBody"), "obj:SetAngularVelocity(2) return obj:GetAngularVelocity()",
       "2"},
      {"JointNail", ByName("Physics2D::JointNail"), joint, "0"},
      {"JointHinge", ByName("Physics2D::JointHinge"), joint, "0"},
      {"JointSpring", ByName("Physics2D::JointSpring"), joint, "0"},
      {"JointSlider", ByName("Physics2D::JointSlider"), joint, "0"},
      {"JointFixed", ByName("Physics2D::JointFixed"), joint, "0"},
      {"JointAngularMotor", ByName("Physics2D::JointAngularMotor"), joint, "0"},
      {"Contact", ByName("Physics2D::Contact"), joint, "0"},
      {"ConstantForce", ByName("Physics2D::ConstantForce"), force, "4"},
      {"GravityForce", ByName("Physics2D::GravityForce"), force, "4"},
      {"DragForce", ByName("Physics2D::DragForce"), force, "4"},
      {"Control", ByName("GUI::Control"), named, "n"},
      {"Form", ByName("GUI::Form"), "obj:SetCaptionHeight(12) return obj:GetCaptionHeight()", "12"},
      {"Button", ByName("GUI::Button"), named, "n"},
      {"RadioButton", ByName("GUI::RadioButton"), "obj:SetChecked(true) return obj:GetChecked()", "true"},
      // Engine classes outside the registry.
      {"LineSegment2D", push(&f.segment), "local p = CreatePoint() p.X = 2 obj:SetPointA(p) return obj:GetPointA().X",
       "2"},
      {"Circle2D", push(&f.circle), "obj:SetRadius(5) return obj:GetRadius()", "5"},
      {"Ray2D", push(&f.ray), "return obj:GetOrigin().className", "Point2D"},
      {"Line2D", push(&f.line), "return obj:GetDirection().className", "Vector2D"},
      {"KeyboardImp", push(f.keyboard.Get()), "return obj:IsPressed(5)", "false"},
      {"MouseImp", push(f.mouse.Get()), "return obj:IsPressed(0)", "false"},
      {"CollisionFrame", push(&f.frame),
       "obj:AddCollisionData(CreatePoint(), true) return select('#', obj:AddCollisionData())", "0"},
      {"CollisionAnimation", push(&f.animation), "return select('#', obj:AddCollisionFrame(obj))", "0"},
      {"CollisionActor", push(f.actor), "return select('#', obj:AddCollisionAnimation(nil))", "0"},
      {"DynamicObject", [&](lua_State* L) { f.collision.GetDynamicObject(f.dynamicHandle)->PushToScript(L); },
       "obj:SetCollisionThickness(2) return obj:GetBoundingRectangleCheckingTileMap()", "true"},
      {"CollisionEngine", push(&f.collision),
       "obj:SetMaximumInterpolationValue(1) return obj:GetMaximumInterpolationValue() + obj:GetStaticCirclesNumber(0)",
       "22"},
      {"CollisionLayer", [&](lua_State* L) { f.collision.GetLayer(0)->PushToScript(L); },
       "return obj:GetLineSegments()[1]:GetLineSegment():GetPointB().X", "5"},
      {"DynamicCollisionCircle", push(&f.dynamicCircle), "obj:SetUserId(-1) return obj:GetUserId()", "4294967295"},
      {"DynamicCollisionLineSegment", push(&f.dynamicSegment),
       "obj:SetUserId(7.9) return obj:GetUserId() + (obj.lineSegmentHFlip and 0 or 1)", "7"},
      {"DynamicCollisionHotSpot", push(&f.hotSpot),
       "local p = CreatePoint() p.X = 3 obj:SetHotSpotVFlip(p) return obj:GetHotSpotVFlip().X", "3"},
      {"StaticCollisionCircle",
       [&](lua_State* L) { f.collision.GetLayer(0)->GetStaticCircle(1)->PushToScript(L); },
       "obj:SetZCollision(200) return obj:GetZ_Collision() + obj.circle:GetRadius()", "202"},
      {"StaticCollisionLineSegment",
       [&](lua_State* L) { f.collision.GetLayer(0)->GetStaticLineSegment(1)->PushToScript(L); },
       "obj:SetUserId(9) return obj:GetUserId()", "9"},
      {"CollisionTileMap", push(&f.map), "obj:SetBoundingRectangle(4, 0, 2, 1) return obj:GetBoundingRectangle().top",
       "4"},
      {"Tile", [&](lua_State* L) { f.map.tiles[0].PushToScript(L); },
       "obj.isActivated = true return tostring(obj.isActivated) .. obj:CurrentId()", "true255"},
      {"Cell", [&](lua_State* L) { f.map.cells[0][0].PushToScript(L); },
       "obj.myTileIndex = 3.9 return obj.myTileIndex + obj:Id()", "258"},
      {"KelRect", push(&f.rect), "obj.left = -2 return obj.left + obj.top", "-1"},
      {"MassProperties", push(&f.mass), "obj:SetMass(5) return obj:GetMass()", "5"},
      {"Forces", push(&f.forces), "return obj:GetBody()", "nil"},
      // The network layer.
      {"KelNet", push(&f.net), "return obj:GetBroadcastTimeOut() .. obj:GetSessionPlayersNumber()", "0.50"},
      {"KelBroadcast", push(&f.session), "return obj:GetNetworkID() .. obj:GetSessionMaxPlayers()", "zv0"},
      {"KelPlayer", push(f.player.Get()), "return obj:GetName() .. obj:GetID()", "p3"},
      {"KelGroup", push(f.group.Get()), "return obj:GetName() .. obj:GetSize()", "g0"},
  };
  std::set<std::string> covered;
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.className);
    // Starts each case from an empty stack, so index 1 is the object just pushed.
    lua_settop(L, 0);
    c.push(L);
    // Exactly one value: a pusher that pushes nothing, or pushes extra values, stops the case
    // here.
    ASSERT_EQ(lua_gettop(L), 1);
    lua_getmetatable(L, 1);
    luaL_getmetatable(L, c.className);
    // The object's metatable must be the very table registered under the expected name. Raw
    // equality rules out a lookalike.
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "pushed under another class";
    // Drops the two metatables, leaving only the object for lua_setglobal to pop into "obj".
    lua_settop(L, 1);
    lua_setglobal(L, "obj");
    EXPECT_EQ(Eval(c.chunk), c.expected);
    covered.insert(c.className);
    // Clears the global, so the next case cannot reach the previous object.
    ASSERT_EQ(Run("obj = nil"), "");
  }
  // The CollisionFrame case added one hot spot with a point. The call without arguments added
  // nothing, so exactly one is stored.
  EXPECT_EQ(f.frame.hotSpots.size(), 1u);

  // Every class of the registry whose objects reach a method table is
  // among the cases.
  for (const char* name : Core::ClassRegistry::Instance().GetClassNames()) {
    SmartPointer<Core::Object> object = Core::ClassRegistry::CreateObject(name);
    // Classes the registry cannot make are skipped.
    if (!object) continue;
    lua_settop(L, 0);
    object->PushToScript(L);
    lua_getmetatable(L, 1);
    // Stack: 1 the object, 2 its metatable, 3 the metatable's `__methods` field.
    lua_getfield(L, -1, "__methods");
    lua_pushnil(L);
    // lua_next on the pushed nil finds a first key only if the table has at least one method. An
    // empty or missing table counts as no methods.
    const bool hasMethods = lua_istable(L, -2) && lua_next(L, -2) != 0;
    // Reads the class name the script sees from the metatable at index 2, whatever lua_next left
    // above it.
    lua_getfield(L, 2, "__metatable");
    const std::string scriptClass = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    if (hasMethods) {
      // Any registry class that reaches a non-empty method table must appear among the cases under
      // the same script class name.
      EXPECT_TRUE(covered.count(scriptClass)) << name << " pushes as " << scriptClass;
    }
  }
  lua_settop(L, 0);
}

TEST_F(ScriptEngineTest, TileMapReadsItsFileByPlainFileName) {
  const std::string dir = ZvTest::ExecutableDir() + "/Resources/Layers Collisions";
  fs::create_directories(dir);
  const std::string name = Tag() + "map.txt";
  // Three columns and two rows of 16-wide cells give "3248" below (width 3 × 16 = 48). The one
  // listed cell, at column 2 and row 1, uses tile 0, whose id is 7 and image is 4.
  std::ofstream(dir + "/" + name) << "Cx:3\nCy:2\nSize:16\nTilesNumber:1\n\nTile 0\nSize:1\nDurations: 1\n"
                                     "ImagesIndex: 4\nIds:7\n\nCellsNumber:1\n(2,1,0)\n";
  files_.push_back(dir + "/" + name);
  Collision2D::TileMap map;
  SetGlobal("map", [&] { map.PushToScript(L); });
  // A folder or an absolute path is refused aloud and reads nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("return map:ReadInformation('../Layers Collisions/" + name + "')"), "false");
  EXPECT_EQ(Eval("return map:ReadInformation('" + dir + "/" + name + "')"), "false");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a plain file name"), std::string::npos);
  // Neither refused read changed the map: it still has no columns.
  EXPECT_EQ(map.columns, 0);

  EXPECT_EQ(Eval("return map:ReadInformation('" + name + "')"), "true");
  EXPECT_EQ(Eval("return map:NumberOfColumns() .. map:NumberOfRows() .. map:Width()"), "3248");
  EXPECT_EQ(Eval("local c = map:GetCell(2, 1) return c:Id() .. c:MyImage() .. tostring(c.isUsed)"), "74true");
  // A cell the file did not list reads id 255.
  EXPECT_EQ(Eval("return map:GetCell(0, 0):Id()"), "255");
  // Column 3 is past the three columns (0 to 2), so the call returns nothing.
  EXPECT_EQ(Eval("return select('#', map:GetCell(3, 0))"), "0");
}

// ---- Sound objects and the jukebox ----

class ScriptSoundTest : public ScriptEngineTest {
 protected:
  // A silent WAV of the given length in the sounds folder.
  std::string Wav(const std::string& name, double seconds) {
    // Sounds are looked up under the game directory's Resources/Sounds folder, so the WAV is
    // written there.
    const std::string path = Tandrel::Game::GetDirectory().ToStdString() + "/Resources/Sounds/" + Tag() + name;
    fs::create_directories(fs::path(path).parent_path());
    // 8000 samples a second of mono silence: 0.5 s gives 4000 samples.
    const std::vector<int16_t> silence(static_cast<size_t>(seconds * 8000), 0);
    EXPECT_TRUE(SoundCapture::WriteBytes(path, SoundCapture::Pcm16Wav(8000, 1, silence)));
    files_.push_back(path);
    return path;
  }
};

TEST_F(ScriptSoundTest, SoundPlaysAndIgnoresAPitchOfZero) {
  SmartPointer<Tandrel::Sound> sound =
      new ("Script_test", __LINE__) Tandrel::Sound(Core::String(Wav("hit.wav", 0.5)), 0, 10.0f, false, 0.0f, false);
  SetGlobal("snd", [&] { sound->PushToScript(L); });
  EXPECT_EQ(Eval("return snd:IsPlaying()"), "false");
  EXPECT_EQ(Eval("snd:Play() return snd:IsPlaying()"), "true");
  EXPECT_EQ(Eval("snd:SetVolume(0.5) return snd:GetVolume()"), "0.5");
  // A negative volume is ignored and the previous 0.5 stays.
  EXPECT_EQ(Eval("snd:SetVolume(-1) return snd:GetVolume()"), "0.5");
  // A pitch of 0 is ignored and the pitch stays at 1.
  EXPECT_EQ(Eval("snd:SetPitch(0) return snd:GetPitch()"), "1");
  EXPECT_EQ(Eval("snd:SetPitch(2) return snd:GetPitch()"), "2");
  EXPECT_EQ(Eval("snd:Stop() return snd:IsPlaying()"), "false");
  EXPECT_NE(Eval("return snd:GetFileName()").find("hit.wav"), std::string::npos);
}

TEST_F(ScriptSoundTest, JukeBoxPlaysMusicAndStepsToTheNextTrack) {
  SmartPointer<Tandrel::JukeBox> jukeBox = new ("Script_test", __LINE__)
      Tandrel::JukeBox({Core::String(Wav("a.wav", 1.0)), Core::String(Wav("b.wav", 1.0))});
  SetGlobal("jb", [&] { jukeBox->PushToScript(L); });
  // -1 means no track has been chosen yet.
  EXPECT_EQ(Eval("return jb:GetCurrentTrack()"), "-1");
  EXPECT_EQ(Eval("jb:PlayMusic(0) return jb:GetCurrentTrack()"), "0");
  EXPECT_EQ(Eval("return jb:IsPlaying()"), "true");
  EXPECT_EQ(Eval("jb:NextTrack() return jb:GetCurrentTrack()"), "1");
  EXPECT_EQ(Eval("jb:NextTrack() return jb:GetCurrentTrack()"), "1");  // no track after the last
  EXPECT_EQ(Eval("jb:PreviousTrack() return jb:GetCurrentTrack()"), "0");
  // An unknown playlist name is refused with false.
  EXPECT_EQ(Eval("return jb:SetCurrentPlaylist('none')"), "false");
  // Stopping the music returns the jukebox to no current track.
  EXPECT_EQ(Eval("jb:StopMusic() return jb:GetCurrentTrack()"), "-1");
}

// ---- Scripts ----

TEST_F(ScriptEngineTest, TwoObjectsOfOneScriptFileKeepTheirOwnGlobals) {
  const std::string name = WriteScript("counter.lua",
                                       "count = 0\n"
                                       "function Update(dt) count = count + 1 seen = Shared end\n"
                                       "function Name() return self:GetName() end\n");
  // Set on the master state. The script later reads it as `seen`, while its own writes such as
  // `count` stay private.
  ASSERT_EQ(Run("Shared = 'everyone'"), "");
  SmartPointer<GameObject> a = new ("Script_test", __LINE__) GameObject();
  SmartPointer<GameObject> b = new ("Script_test", __LINE__) GameObject();
  a->SetName("a");
  b->SetName("b");
  for (GameObject* o : {a.Get(), b.Get()}) {
    o->SetScript(name);
    o->SetHasScript(true);
    // RunScript succeeds for both objects, though only the first compiles the file.
    ASSERT_TRUE(o->RunScript());
  }
  LuaScript* first = a->GetScript();
  LuaScript* second = b->GetScript();
  ASSERT_TRUE(first && second);
  // The first compiled the file; the second ran its chunk and is never found.
  EXPECT_EQ(FindLuaScript(Script::ScriptPath(name).c_str()), first);
  EXPECT_TRUE(second->GetFileName().empty());
  // Both scripts run the same compiled chunk, each with its own globals.
  EXPECT_EQ(second->GetCompiledChunk(), first->GetCompiledChunk());

  // `a` is updated twice and `b` once, so counts of 2 and 1 prove the globals are separate.
  a->Update(0.1f);
  a->Update(0.1f);
  b->Update(0.1f);
  auto global = [](LuaScript* s, const char* name) {
    lua_getfield(s->GetThread(), LUA_GLOBALSINDEX, name);
    std::string v = lua_isstring(s->GetThread(), -1) ? lua_tostring(s->GetThread(), -1) : "nil";
    lua_pop(s->GetThread(), 1);
    return v;
  };
  EXPECT_EQ(global(first, "count"), "2");
  EXPECT_EQ(global(second, "count"), "1");
  EXPECT_EQ(global(second, "seen"), "everyone");
  EXPECT_EQ(Eval("return count"), "nil");  // nothing leaked into the shared globals
  // Each script's "self" is its own holder, held without a reference.
  EXPECT_EQ(a->GetRefCount(), 1);
  SetGlobal("b", [&] { b->PushToScript(L); });
  // The number after the function name is how many results come back; here the one result is `b`'s
  // name.
  EXPECT_EQ(Eval("return b:ObjectFunction('Name', 1)"), "b");
  ASSERT_EQ(Run("b = nil"), "");
  Collect();

  // Once the first is gone, the next object compiles the file again.
  a->Release();
  EXPECT_EQ(FindLuaScript(Script::ScriptPath(name).c_str()), nullptr);
  b->Release();
  // With both objects gone, no script is left in the engine's list.
  EXPECT_TRUE(GetLuaScripts().empty());
}

TEST_F(ScriptEngineTest, ObjectFunctionCarriesValuesBetweenScripts) {
  const std::string adder = WriteScript("adder.lua",
                                        "function Add(a, b, p) return a + b, p.X, p.className end\n"
                                        "function Twice(x) return 2 * x end\n");
  const std::string caller = WriteScript("caller.lua",
                                         "function Ask(other)\n"
                                         "  local p = CreatePoint() p.X = 7\n"
                                         "  sum, x, kind = other:ObjectFunction('Add', 3, 2, 3, p)\n"
                                         "  own = self:ObjectFunction('Mine', 1, 21)\n"
                                         "end\n"
                                         "function Mine(x) return x * 2 end\n");
  SmartPointer<GameObject> a = new ("Script_test", __LINE__) GameObject();
  SmartPointer<GameObject> b = new ("Script_test", __LINE__) GameObject();
  a->SetScript(caller);
  b->SetScript(adder);
  a->RunScript();
  b->RunScript();
  // Calls `Ask` in `a`'s script with `b` as its argument. `Ask` asks `b`'s `Add` for 3 results
  // from 2, 3 and a point with X 7, giving 5, 7 and "Point2D". `Mine`, asked of its own script for
  // 1 result from 21, gives 42.
  Script::CallFunction(a->GetScript(), "Ask", b.Get());
  lua_State* thread = a->GetScript()->GetThread();
  // Neither script's stack keeps anything from the cross-script call.
  EXPECT_EQ(lua_gettop(thread), 0);
  EXPECT_EQ(lua_gettop(b->GetScript()->GetThread()), 0);
  // The four globals land at stack indices 1 to 4, in the order the checks below read them.
  lua_getfield(thread, LUA_GLOBALSINDEX, "sum");
  lua_getfield(thread, LUA_GLOBALSINDEX, "x");
  lua_getfield(thread, LUA_GLOBALSINDEX, "kind");
  lua_getfield(thread, LUA_GLOBALSINDEX, "own");
  EXPECT_EQ(lua_tonumber(thread, 1), 5.0);
  EXPECT_EQ(lua_tonumber(thread, 2), 7.0);
  EXPECT_STREQ(lua_tostring(thread, 3), "Point2D");
  EXPECT_EQ(lua_tonumber(thread, 4), 42.0);
  lua_settop(thread, 0);
  // A function that is not there gives nothing.
  SetGlobal("b", [&] { b->PushToScript(L); });
  // Asking for a function the script lacks gives no values, even when two results are requested.
  EXPECT_EQ(Eval("return select('#', b:ObjectFunction('Nothing', 2))"), "0");
  a->Release();
  b->Release();
}

TEST_F(ScriptEngineTest, HooksKeepTheStackTopWhateverTheyFind) {
  const std::string quiet = WriteScript("quiet.lua", "x = 1\n");
  const std::string failing = WriteScript("failing.lua", "function Update(dt) error('broken ' .. 1) end\n");
  SmartPointer<GameObject> o = new ("Script_test", __LINE__) GameObject();
  o->SetScript(quiet);
  o->SetHasScript(true);
  o->RunScript();
  lua_State* thread = o->GetScript()->GetThread();
  const int top = lua_gettop(thread);
  // 10000 updates of a script without an Update function: leaving even one value on the stack per
  // call would show in the top.
  for (int i = 0; i < 10000; ++i) o->Update(0.016f);  // no "Update" at all
  EXPECT_EQ(lua_gettop(thread), top);

  SmartPointer<GameObject> broken = new ("Script_test", __LINE__) GameObject();
  broken->SetScript(failing);
  broken->SetHasScript(true);
  broken->RunScript();
  testing::internal::CaptureStderr();
  // A hundred updates, each raising the same runtime error.
  for (int i = 0; i < 100; ++i) broken->Update(0.016f);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lua_gettop(broken->GetScript()->GetThread()), 0);
  // Reported once while it repeats; the game goes on.
  EXPECT_EQ(errors, "Script Error: " + failing + ":1: broken 1\n");
  // A runtime error, unlike a syntax error, asks no quit.
  EXPECT_FALSE(PAL::IsQuitPosted());
  o->Release();
  broken->Release();
}

TEST_F(ScriptEngineTest, SyntaxErrorIsReportedAndEndsTheProgram) {
  const std::string name = WriteScript("syntax.lua", "function Update(dt\n");
  SmartPointer<GameObject> o = new ("Script_test", __LINE__) GameObject();
  o->SetScript(name);
  testing::internal::CaptureStderr();
  o->RunScript();
  const std::string errors = testing::internal::GetCapturedStderr();
  // rfind at position 0 checks that the report starts with the prefix and the script's name.
  EXPECT_EQ(errors.rfind("Script Error: " + name + ":", 0), 0u) << errors;
  EXPECT_TRUE(PAL::IsQuitPosted());
  // While a quit is pending the pump reports false; TearDown pumps again to clear it.
  EXPECT_FALSE(PAL::PumpMessages());
  // The script counts as started and simply has no functions.
  o->SetHasScript(true);
  o->Update(0.1f);
  EXPECT_EQ(lua_gettop(o->GetScript()->GetThread()), 0);
  o->Release();
}

TEST_F(ScriptEngineTest, ScriptsAreSourceTextFoundByPlainFileName) {
  const std::string outside = WriteScript("outside.lua", "reached = true\n");
  SmartPointer<GameObject> o = new ("Script_test", __LINE__) GameObject();
  testing::internal::CaptureStderr();
  // A relative path climbing out of the folder, an absolute path, and a bare "..": each is refused
  // before any file is read.
  for (const std::string& name : std::vector<std::string>{"../Scripts/" + outside, "/etc/passwd", ".."}) {
    o->SetScript(name);
    o->RunScript();
    // After each refused name the object has no running script.
    EXPECT_FALSE(o->GetScript() && !o->GetScript()->IsNotRunning()) << name;
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a plain file name"), std::string::npos);
  EXPECT_EQ(Eval("return reached"), "nil");
  EXPECT_FALSE(PAL::IsQuitPosted());

  // A precompiled chunk is not run, nor loaded from a string.
  ASSERT_EQ(Run("bytes = string.dump(function() reached = true end)"), "");
  lua_getglobal(L, "bytes");
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  const std::string compiled = WriteScript("compiled.lua", std::string(bytes, size));
  lua_pop(L, 1);
  o->SetScript(compiled);
  testing::internal::CaptureStderr();
  o->RunScript();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("source text only"), std::string::npos);
  EXPECT_EQ(Eval("return reached"), "nil");
  // loadstring refuses the precompiled bytes but still compiles source text, as the next line
  // shows.
  EXPECT_EQ(Eval("return (loadstring(bytes))"), "nil");
  EXPECT_EQ(Eval("local f = loadstring('return 6 * 7') return f()"), "42");
  // load with a reader function is refused the same precompiled bytes.
  EXPECT_EQ(Eval("local done return load(function() if done then return nil end done = true return bytes end)"),
            "nil");
  // dofile and the io library are absent from the interpreter, so a script cannot read files by
  // path.
  EXPECT_EQ(Eval("return dofile"), "nil");
  EXPECT_EQ(Eval("return io"), "nil");
  o->Release();
}

// ---- Values between scripts ----

TEST_F(ScriptEngineTest, CopyLuaValuesCopiesRunsOfValues) {
  // Two threads of the master state. They sit on L's stack until the final pop.
  lua_State* source = lua_newthread(L);
  lua_State* target = lua_newthread(L);
  // Clears both stacks and leaves the chunk's results on the source stack.
  auto fill = [&](const char* values) {
    lua_settop(source, 0);
    lua_settop(target, 0);
    const std::string chunk = std::string("return ") + values;
    ASSERT_EQ(luaL_loadstring(source, chunk.c_str()), 0);
    ASSERT_EQ(lua_pcall(source, 0, LUA_MULTRET, 0), 0);
  };
  // A number, a string, a point and a function: three copied.
  fill("1, 'a\\0b', { className = 'Point2D', X = 1, Y = 2 }, print");
  // Of the four values, the function is the one not copied, so the count is 3.
  EXPECT_EQ(CopyLuaValues(source, target, 0, 4), 3);
  ASSERT_EQ(lua_gettop(target), 3);
  EXPECT_EQ(lua_tonumber(target, 1), 1.0);
  size_t length = 0;
  lua_tolstring(target, 2, &length);
  EXPECT_EQ(length, 3u);  // the embedded zero byte is kept
  EXPECT_EQ(LuaToPoint(target, 3), Vector2D(1, 2));
  EXPECT_EQ(Script::TableClassName(target, 3), "Point2D");
  EXPECT_FALSE(lua_rawequal(source, 3, -1));  // a new table
  // Copying leaves the source stack untouched, with all four values still there.
  EXPECT_EQ(lua_gettop(source), 4);           // the source is left as it was

  fill("'name', 2, true, 5");
  // For 'name', 2, true, 5 this call copies true and 5, so the target holds 2 values.
  EXPECT_EQ(CopyLuaValues(source, target, 1, 0), 2);
  EXPECT_TRUE(lua_toboolean(target, 1));
  EXPECT_EQ(lua_tonumber(target, 2), 5.0);
  fill("'name'");
  // For 'name' alone the same call copies nothing.
  EXPECT_EQ(CopyLuaValues(source, target, 1, 0), 0);

  fill("1, 2, 3, 4, 5");
  // Asking for 2 of five values copies the top two, 4 and 5.
  EXPECT_EQ(CopyLuaValues(source, target, 0, 2), 2);
  EXPECT_EQ(lua_tonumber(target, 1), 4.0);
  EXPECT_EQ(lua_tonumber(target, 2), 5.0);
  fill("1, 2");
  // Asking for 3 when only 2 are there copies the 2.
  EXPECT_EQ(CopyLuaValues(source, target, 0, 3), 2);
  fill("{ X = 1 }, { className = 'Color', R = 0.5, A = 1 }, nil");
  // The table without a className is dropped, so the Color and the nil are the 2 values copied.
  EXPECT_EQ(CopyLuaValues(source, target, 0, 3), 2);  // the plain table is left out
  EXPECT_EQ(LuaToColor(target, 1).R, 0.5f);
  EXPECT_TRUE(lua_isnil(target, 2));

  // Objects arrive as the very same handle.
  Math::Circle2D circle;
  lua_settop(source, 0);
  lua_settop(target, 0);
  circle.PushToScript(source);
  EXPECT_EQ(CopyLuaValues(source, target, 0, 1), 1);
  EXPECT_EQ(LuaToUserData(target, 1, "Circle2D"), &circle);
  // Pops the two threads made at the start.
  lua_pop(L, 2);
}

TEST_F(ScriptEngineTest, ValueStreamRoundTripsEveryTag) {
  // `n = 12` sits beside the twelve listed entries; the nil at position 1 still counts as one of
  // them.
  ASSERT_EQ(Run("values = { n = 12, nil, true, 1.25, 'te\\0xt', "
                "{ className = 'Point2D', X = 2, Y = 3 }, { className = 'Vector2D', X = -1 }, "
                "{ className = 'Color', R = 0.25, G = 0.5, B = 0.75, A = 1 }, { className = 'Other' }, "
                "print, newproxy(), coroutine.create(function() end), false }"),
            "");
  Math::Circle2D circle;
  lua_settop(L, 0);
  lua_getglobal(L, "values");
  // The table at index 1 is followed by its 12 entries and a light userdata. Removing the table
  // leaves 13 values, at indices 1 to 13.
  for (int i = 1; i <= 12; ++i) lua_rawgeti(L, 1, i);
  lua_pushlightuserdata(L, &circle);
  lua_remove(L, 1);
  ASSERT_EQ(lua_gettop(L), 13);
  Core::MemoryFile file;
  Script::SaveValues(file, L, 1, 13);
  // A zero count writes nothing, so the stream holds a single record and a second load finds
  // nothing.
  Script::SaveValues(file, L, 1, 0);  // nothing at all for no values
  lua_settop(L, 0);

  Core::MemoryFile in(file.GetData(), file.GetSize());
  // Every saved value comes back, including those that arrive as nil.
  ASSERT_EQ(Script::LoadValues(in, L), 13);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_EQ(lua_toboolean(L, 2), 1);
  EXPECT_EQ(lua_tonumber(L, 3), 1.25);
  EXPECT_STREQ(lua_tostring(L, 4), "te");  // cut at its zero byte, as every string of a record
  EXPECT_EQ(Script::TableClassName(L, 5), "Point2D");
  EXPECT_EQ(LuaToPoint(L, 5), Vector2D(2, 3));
  EXPECT_EQ(Script::TableClassName(L, 6), "Vector2D");
  EXPECT_EQ(LuaToVector(L, 6), Vector2D(-1, 0));
  EXPECT_EQ(LuaToColor(L, 7).B, 0.75f);
  for (int i : {8, 9, 10, 11, 13}) EXPECT_TRUE(lua_isnil(L, i)) << i;  // carried nothing back
  // The final false survives as a real boolean, not as nil.
  EXPECT_EQ(lua_toboolean(L, 12), 0);
  EXPECT_FALSE(lua_isnil(L, 12));
  EXPECT_EQ(Script::LoadValues(in, L), 0);  // the stream is used up
  lua_settop(L, 0);

  // The bytes of SaveNetworkData(1, "a", true).
  Core::MemoryFile small;
  lua_pushnumber(L, 1);
  lua_pushstring(L, "a");
  lua_pushboolean(L, 1);
  Script::SaveValues(small, L, 1, 3);
  lua_settop(L, 0);
  Core::MemoryFile expected;
  // The layout is a 32-bit count, then for each value a type-tag string followed by its payload: a
  // double for "tnum", a string for "string", a byte for "tbool".
  expected.WriteInt32(3);
  expected.WriteString("tnum");
  expected.WriteDouble(1.0);
  expected.WriteString("string");
  expected.WriteString("a");
  expected.WriteString("tbool");
  expected.WriteUInt8(1);
  // Sizes are compared first, so memcmp never reads past the shorter buffer.
  ASSERT_EQ(small.GetSize(), expected.GetSize());
  EXPECT_EQ(0, std::memcmp(small.GetData(), expected.GetData(), static_cast<size_t>(small.GetSize())));
}

}  // namespace
