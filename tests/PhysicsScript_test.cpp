// Script method tables of the physics classes: the names scripts call, and
// wrappers run on a real interpreter against the C++ operations.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "script/Lua_Conversions.h"
#include "script/Lua_PhysicsMethods.h"

namespace {

using Math::Point2D;
using Math::Vector2D;
using Physics2D::MassProperties;
using Physics2D::PhysicsEngine;
using Physics2D::RigidBody;

// Collects each entry's name in table order, so comparing with a literal list fails on any entry
// that is added, missing, renamed or moved.
template <class T>
std::vector<std::string> Names(const Script::MethodTable<T>& table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) names.push_back(table.methods[i].name);
  return names;
}

// Vector equality checks order as well as membership, so this test fixes the order of every table
// and not only its contents. The two class names are the names scripts see for those tables.
TEST(PhysicsScriptTables, NamesInOrder) {
  const std::vector<std::string> engine = {"AddRigidBody",
                                           "CloneRigidBody",
                                           "RemoveRigidBody",
                                           "AddJoint",
                                           "RemoveJoint",
                                           "AddContact",
                                           "RemoveContact",
                                           "GetRigidBody",
                                           "GetRigidBodyList",
                                           "SetMassProperties",
                                           "GetMassProperties",
                                           "SetRigidBodyOrientation",
                                           "GetRigidBodyOrientation",
                                           "SetRigidBodyVelocity",
                                           "GetRigidBodyVelocity",
                                           "SetRigidBodyAngularVelocity",
                                           "GetRigidBodyAngularVelocity",
                                           "GetRigidBodyCenterOfMass",
                                           "AddRigidBodyForce",
                                           "RemoveRigidBodyForce",
                                           "RemoveAllRigidBodyForces",
                                           "Update",
                                           "PostCollisionUpdate",
                                           "SetContactListUpdate",
                                           "SetContactListUpdateData",
                                           "GetContactListUpdateData",
                                           "Reset",
                                           "GetPlusInfinity",
                                           "GetMinusInfinity",
                                           "GetSimulationStep",
                                           "GetSimulationInverseStep",
                                           "SetMaximumSimulationStep",
                                           "GetMaximumSimulationStep",
                                           "SetAccuracy",
                                           "GetAccuracy",
                                           "SetScale",
                                           "GetScale",
                                           "GetEpsilon",
                                           "GetStaticBody"};
  const std::vector<std::string> mass = {"SetMass",    "GetMass",           "GetInverseMass",  "SetInertia",
                                         "GetInertia", "GetInverseInertia", "SetCenterOfMass", "GetCenterOfMass"};
  const std::vector<std::string> body = {
      "SetMassProperties",  "GetMassProperties",  "SetVelocity",    "GetVelocity",
      "SetAngularVelocity", "GetAngularVelocity", "SetPosition",    "GetPosition",
      "SetOrientation",     "GetOrientation",     "GetMatrix",      "GetRotationMatrix",
      "GetInverseMatrix",   "GetCenterOfMass",    "SetData",        "GetData",
      "AddForce",           "RemoveForce",        "RemoveAllForces"};
  const std::vector<std::string> joint = {"SetActive", "IsActive", "IsLimit", "GetBody1", "GetBody2"};
  const std::vector<std::string> force = {
      "Initialize", "Evaluate", "Update",        "SetPosition",   "GetPosition",       "GetVector",
      "GetBody",    "GetTime",  "SetTimeToLive", "GetTimeToLive", "GetEvaluatedForce", "GetEvaluatedTorque"};
  const std::vector<std::string> forces = {"SetBody",     "GetBody",         "AddForce",
                                           "RemoveForce", "RemoveAllForces", "UpdateForces"};
  EXPECT_EQ(Names(Script::GetPhysicsEngineMethods()), engine);
  EXPECT_EQ(Names(Script::GetMassPropertiesMethods()), mass);
  EXPECT_EQ(Names(Script::GetRigidBodyMethods()), body);
  EXPECT_EQ(Names(Script::GetJointMethods()), joint);
  EXPECT_EQ(Names(Script::GetForceMethods()), force);
  EXPECT_EQ(Names(Script::GetForcesMethods()), forces);
  EXPECT_STREQ(Script::GetPhysicsEngineMethods().className, "PhysicsEngine");
  EXPECT_STREQ(Script::GetRigidBodyMethods().className, "RigidBody");
}

// Each test gets its own interpreter and its own engine. The engine already holds one body, and
// the cases pass that body's id as a plain number.
class PhysicsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    // The wrappers check userdata against metatables registered under these names, so each one
    // must exist before a case pushes tagged objects. The pop leaves the stack empty for every
    // test.
    for (const char* name : {"RigidBody", "MassProperties", "JointNail", "Contact", "Joint", "GravityForce"}) {
      luaL_newmetatable(L, name);
      lua_pop(L, 1);
    }
    // The body has mass 2, inertia 3, its centre of mass at the origin, kind 0 and no callbacks.
    // The returned id is what the cases push wherever a wrapper reads a body id.
    id = engine.AddRigidBody(new ("PhysicsScript_test", __LINE__) RigidBody(
        MassProperties(2.0f, 3.0f, Point2D(0.0f, 0.0f)), 0, nullptr, nullptr, nullptr));
  }
  void TearDown() override { lua_close(L); }

  // Looks the wrapper up by name and runs it on the current stack. An unknown name records a
  // failure and returns -1, so a loop of cases goes on. The wrapper's own return is the count of
  // values it left on top, which is 0 or 1 in these tests.
  template <class T>
  int Call(const Script::MethodTable<T>& table, T& self, const char* name) {
    const Script::Method<T>* m = table.Find(name);
    EXPECT_NE(m, nullptr) << name;
    return m ? m->call(self, L) : -1;
  }
  int CallEngine(const char* name) { return Call(Script::GetPhysicsEngineMethods(), engine, name); }
  // Builds the table shape the wrappers read and fill for points and vectors: fields X and Y.
  void PushXY(float x, float y) {
    lua_newtable(L);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "X");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "Y");
  }
  // Reads one numeric field of the table at index, then pops it so the stack is as before. A
  // missing field reads as 0, because lua_tonumber of nil gives 0.
  float Field(int index, const char* name) {
    lua_getfield(L, index, name);
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
  }

  lua_State* L = nullptr;
  PhysicsEngine engine;
  int32_t id = 0;
};

// A wrapper given too few arguments reports no values and leaves both the stack and the engine as
// they were.
TEST_F(PhysicsScript, TooFewArgumentsDoNothing) {
  // Each gets one argument fewer than it reads (numbers where it reads ids).
  const struct {
    const char* name;
    int given;
  } cases[] = {{"AddRigidBody", 0},
               {"RemoveRigidBody", 0},
               {"AddJoint", 2},
               {"GetRigidBody", 0},
               {"SetMassProperties", 1},
               {"SetRigidBodyOrientation", 1},
               {"SetRigidBodyVelocity", 1},
               {"GetRigidBodyVelocity", 1},
               {"RemoveRigidBodyForce", 1},
               {"Update", 0},
               {"SetScale", 0},
               {"SetAccuracy", 0}};
  for (const auto& c : cases) {
    // Each case starts from an empty stack, so one case's arguments cannot complete the next case.
    lua_settop(L, 0);
    for (int i = 0; i < c.given; ++i) lua_pushnumber(L, id);
    EXPECT_EQ(CallEngine(c.name), 0) << c.name;
    // An unchanged height shows the wrapper neither popped its arguments nor pushed a result.
    EXPECT_EQ(lua_gettop(L), c.given) << c.name;
  }
  // The engine is untouched: RemoveRigidBody with no id kept the body, SetScale kept 1, and
  // AddJoint added nothing.
  EXPECT_NE(engine.GetRigidBody(id), nullptr);
  EXPECT_EQ(engine.GetScale(), 1.0f);
  EXPECT_EQ(engine.GetJoints().size(), 0u);

  // A userdata with another class's metatable is not a body.
  lua_settop(L, 0);
  // The body pointer is tagged with the Contact metatable. The wrapper's check against RigidBody
  // must refuse it, so the table size stays the same.
  Core::PushObjectToScript(L, engine.GetRigidBody(id), "Contact");
  const std::size_t before = engine.GetRigidBodies().size();
  EXPECT_EQ(CallEngine("AddRigidBody"), 0);
  EXPECT_EQ(engine.GetRigidBodies().size(), before);
}

TEST_F(PhysicsScript, EngineWrappersMatchTheOperations) {
  lua_pushnumber(L, id);
  lua_pushnumber(L, 90.0);
  // The wrapper pushes 1 for a body that took the orientation. The angle is in degrees both going
  // in and coming out.
  ASSERT_EQ(CallEngine("SetRigidBodyOrientation"), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  EXPECT_NEAR(engine.GetRigidBody(id)->GetOrientation(), 90.0f, 1e-3f);

  lua_settop(L, 0);
  lua_pushnumber(L, 999);
  lua_pushnumber(L, 90.0);
  ASSERT_EQ(CallEngine("SetRigidBodyOrientation"), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 0.0);  // no such body

  lua_settop(L, 0);
  lua_pushnumber(L, id);
  PushXY(3.0f, -4.0f);
  ASSERT_EQ(CallEngine("SetRigidBodyVelocity"), 1);
  lua_settop(L, 0);
  lua_pushnumber(L, id);
  PushXY(0.0f, 0.0f);
  // GetRigidBodyVelocity fills the table passed as its second argument, which is why the fields
  // are read at index 2. The wrapper also reports one value on top.
  ASSERT_EQ(CallEngine("GetRigidBodyVelocity"), 1);
  EXPECT_EQ(Field(2, "X"), 3.0f);
  EXPECT_EQ(Field(2, "Y"), -4.0f);

  lua_settop(L, 0);
  lua_pushnumber(L, id);
  ASSERT_EQ(CallEngine("GetRigidBody"), 1);
  // The pushed userdata carries the RigidBody metatable and points at the engine's own object.
  EXPECT_EQ(LuaToUserData(L, -1, "RigidBody"), engine.GetRigidBody(id));

  lua_settop(L, 0);
  // The list is a table keyed by body id, so a raw read at key id finds the same object.
  ASSERT_EQ(CallEngine("GetRigidBodyList"), 1);
  lua_rawgeti(L, 1, id);
  EXPECT_EQ(LuaToUserData(L, -1, "RigidBody"), engine.GetRigidBody(id));

  lua_settop(L, 0);
  // The value -1 is refused and the default stays. lua_replace then swaps the argument at index 1
  // for 0.05, so the next call sees only that value.
  lua_pushnumber(L, -1.0);
  CallEngine("SetMaximumSimulationStep");  // ignored
  lua_pushnumber(L, 0.05);
  lua_replace(L, 1);
  CallEngine("SetMaximumSimulationStep");
  lua_settop(L, 0);
  ASSERT_EQ(CallEngine("GetMaximumSimulationStep"), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, -1)), 0.05f);
  engine.SetMaximumSimulationStep(0.02f);  // the value is engine-wide

  // Truncated, then the engine's floor of 10; a negative count (which would
  // wrap to billions of iterations) is ignored.
  const struct {
    double given;
    uint32_t iterations;
  } accuracy[] = {{150.9, 150u}, {5.0, 10u}, {-1.0, 10u}};
  // The third case relies on the second: -1 is refused, so the 10 left by the case before is what
  // shows.
  for (const auto& c : accuracy) {
    lua_settop(L, 0);
    lua_pushnumber(L, c.given);
    CallEngine("SetAccuracy");
    EXPECT_EQ(engine.GetAccuracy(), c.iterations) << c.given;
  }
}

TEST_F(PhysicsScript, BodyAndJointWrappers) {
  RigidBody& body = *engine.GetRigidBody(id);
  const auto& methods = Script::GetRigidBodyMethods();
  PushXY(5.0f, 6.0f);
  // SetPosition reads the X and Y table and reports no values.
  EXPECT_EQ(Call(methods, body, "SetPosition"), 0);
  EXPECT_EQ(body.GetPosition().x, 5.0f);
  EXPECT_EQ(body.GetPosition().y, 6.0f);
  lua_settop(L, 0);
  ASSERT_EQ(Call(methods, body, "GetPosition"), 1);
  EXPECT_EQ(Field(-1, "X"), 5.0f);

  lua_settop(L, 0);
  lua_pushnumber(L, 7);  // not a table: ignored
  Call(methods, body, "SetPosition");
  EXPECT_EQ(body.GetPosition().x, 5.0f);

  lua_settop(L, 0);
  // The GetMatrix table carries the matrix entries m02 and m12 under the fields Ma02 and Ma12.
  ASSERT_EQ(Call(methods, body, "GetMatrix"), 1);
  EXPECT_EQ(Field(-1, "Ma02"), body.GetMatrix().m02);
  EXPECT_EQ(Field(-1, "Ma12"), body.GetMatrix().m12);

  // Inertia 0 gives inverse inertia 0. The body must hold that value as it stands after
  // SetMassProperties.
  MassProperties mass(4.0f, 0.0f, Point2D(1.0f, 2.0f));
  lua_settop(L, 0);
  Core::PushObjectToScript(L, &mass, "MassProperties");
  Call(methods, body, "SetMassProperties");
  EXPECT_EQ(body.GetMassProperties().GetMass(), 4.0f);
  EXPECT_EQ(body.GetMassProperties().GetInverseInertia(), 0.0f);

  lua_settop(L, 0);
  lua_pushnumber(L, 0.0);
  // Mass 0 gives inverse mass 0 rather than a division by zero. The setter reports no values.
  EXPECT_EQ(Call(Script::GetMassPropertiesMethods(), mass, "SetMass"), 0);
  EXPECT_EQ(mass.GetInverseMass(), 0.0f);

  lua_settop(L, 0);
  const int32_t other = engine.AddRigidBody(new ("PhysicsScript_test", __LINE__) RigidBody(
      MassProperties(1.0f, 1.0f, Point2D(0.0f, 0.0f)), 0, nullptr, nullptr, nullptr));
  lua_pushnumber(L, id);
  lua_pushnumber(L, other);
  // AddJoint reads the first body id, the second body id and the joint userdata, in that order;
  // here those are id, other and the nail.
  Core::PushObjectToScript(L,
                           new ("PhysicsScript_test", __LINE__)
                               Physics2D::JointNail(Point2D(0, 0), Point2D(1, 0), Vector2D(1, 0), 0, 0, 0, 0.5f),
                           "JointNail");
  ASSERT_EQ(CallEngine("AddJoint"), 1);
  // The joint comes back tagged Joint, not JointNail, so a read with the base class name finds it.
  Physics2D::Joint* joint = static_cast<Physics2D::Joint*>(LuaToUserData(L, -1, "Joint"));
  ASSERT_NE(joint, nullptr);
  ASSERT_EQ(engine.GetJoints().size(), 1u);
  EXPECT_EQ(engine.GetJoints()[0].Get(), joint);

  const auto& jm = Script::GetJointMethods();
  lua_settop(L, 0);
  lua_pushnumber(L, 0);
  Call(jm, *joint, "SetActive");
  lua_settop(L, 0);
  ASSERT_EQ(Call(jm, *joint, "IsLimit"), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 0.0);
  lua_settop(L, 0);
  ASSERT_EQ(Call(jm, *joint, "GetBody2"), 1);
  // GetBody2 gives the body named by the second id passed to AddJoint.
  EXPECT_EQ(LuaToUserData(L, -1, "RigidBody"), engine.GetRigidBody(other));
  lua_settop(L, 0);
  // With no argument the wrapper reports no values, and the joint stays off from the earlier
  // SetActive with 0.
  EXPECT_EQ(Call(jm, *joint, "SetActive"), 0);
  EXPECT_FALSE(joint->IsActive());

  // A force from the script gets an id; removing it reports 1, twice 0.
  lua_settop(L, 0);
  Core::PushObjectToScript(L, new ("PhysicsScript_test", __LINE__) Physics2D::GravityForce(), "GravityForce");
  // AddForce reads the force userdata and pushes the id the body gave it.
  ASSERT_EQ(Call(methods, body, "AddForce"), 1);
  const double forceId = lua_tonumber(L, -1);
  for (double expected : {1.0, 0.0}) {
    lua_settop(L, 0);
    lua_pushnumber(L, forceId);
    ASSERT_EQ(Call(methods, body, "RemoveForce"), 1);
    EXPECT_EQ(lua_tonumber(L, -1), expected);
  }
}

}  // namespace
