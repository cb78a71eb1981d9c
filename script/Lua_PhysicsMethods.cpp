// Wrappers read their arguments from stack position 1 and check each one
// without raising: a missing or mistyped argument makes the call do nothing
// and return no result, so a script cannot crash the engine through them.
#include "script/Lua_PhysicsMethods.h"

#include <lua.hpp>

#include "core/Core_Memory.h"
#include "core/Core_Object.h"
#include "script/Lua_Conversions.h"

namespace Script {
namespace {

using Physics2D::Contact;
using Physics2D::Force;
using Physics2D::Forces;
using Physics2D::Joint;
using Physics2D::MassProperties;
using Physics2D::PhysicsEngine;
using Physics2D::RigidBody;

// lua_type is an exact check, so a numeric string such as "5" is rejected here, even though
// lua_tonumber would convert it.
bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
// Narrows the script's double to float. Callers test IsNumber first, because lua_tonumber yields 0
// for anything that is neither a number nor a numeric string.
float Number(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// Ids out of the int32 range (or NaN) read as 0, which names no body or
// force, instead of an undefined conversion.
int32_t Integer(lua_State* L, int index) {
  // Truncates toward zero: 3.7 reads as 3 and -2.9 as -2, while 3e9 fails the upper bound and
  // reads as 0.
  const double v = lua_tonumber(L, index);
  return (v > -2147483648.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : 0;
}

// Each push helper returns the count of values it left on the stack, so a wrapper can return the
// helper's result directly as its own result count.
int PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}
// Flags reach the script as the numbers 1 and 0, not as booleans. Lua treats 0 as true, so a
// script must compare the result with 1 rather than test it directly.
int PushFlag(lua_State* L, bool value) { return PushNumber(L, value ? 1 : 0); }

// Objects of a class and of its subclasses each carry their own metatable.
const char* const kJointClasses[] = {"Joint",       "JointNail",  "JointHinge",        "JointSpring",
                                     "JointSlider", "JointFixed", "JointAngularMotor", "Contact"};
// Tried in order by ToObject, like the joint list. A force argument is accepted only when it
// carries one of these four metatable names.
const char* const kForceClasses[] = {"Force", "ConstantForce", "GravityForce", "DragForce"};

// Tries each name in turn and returns the first non-null LuaToUserData result cast to T. It
// returns null when the value matches none of the names, and callers treat that as a missing
// argument.
template <class T, std::size_t N>
T* ToObject(lua_State* L, int index, const char* const (&names)[N]) {
  for (const char* name : names)
    if (void* p = LuaToUserData(L, index, name)) return static_cast<T*>(p);
  return nullptr;
}
// These two accept only the exact "RigidBody" or "MassProperties" name, unlike ToObject, which
// walks a list of class names.
RigidBody* ToBody(lua_State* L, int index) { return static_cast<RigidBody*>(LuaToUserData(L, index, "RigidBody")); }
MassProperties* ToMass(lua_State* L, int index) {
  return static_cast<MassProperties*>(LuaToUserData(L, index, "MassProperties"));
}

// Always yields one result. A null object becomes nil, so the script can test for it instead of
// receiving no value at all.
template <class T>
int PushObject(lua_State* L, T* object, const char* className) {
  if (!object) {
    lua_pushnil(L);
    return 1;
  }
  Core::PushObjectToScript(L, object, className);
  return 1;
}

// Builds the table through the script's CreateMatrix constructor, then fills its nine entries; for
// example, m.m12 lands under "Ma12". lua_rawset at -3 works because the table sits below each
// pushed key and value, and rawset bypasses any __newindex on the constructed table.
int PushMatrix(lua_State* L, const Math::Matrix3x3& m) {
  Script::PushConstructedTable(L, "CreateMatrix", "Matrix3x3");
  const struct {
    const char* name;
    float value;
  } fields[] = {{"Ma00", m.m00}, {"Ma01", m.m01}, {"Ma02", m.m02}, {"Ma10", m.m10}, {"Ma11", m.m11},
                {"Ma12", m.m12}, {"Ma20", m.m20}, {"Ma21", m.m21}, {"Ma22", m.m22}};
  for (const auto& f : fields) {
    lua_pushstring(L, f.name);
    lua_pushnumber(L, f.value);
    lua_rawset(L, -3);
  }
  return 1;
}

// Handler for the listed names that have no engine operation bound here: the call is accepted and
// returns no result.
int NoEffect(PhysicsEngine&, lua_State*) { return 0; }

// ---- Engine ----

int EngineAddRigidBody(PhysicsEngine& e, lua_State* L) {
  // A non-body argument is ignored, and nothing is returned in either case.
  if (RigidBody* body = ToBody(L, 1)) e.AddRigidBody(body);
  return 0;
}
int EngineRemoveRigidBody(PhysicsEngine& e, lua_State* L) {
  // The id goes through Integer, so an out-of-range id such as 1e12 becomes 0.
  if (IsNumber(L, 1)) e.RemoveRigidBody(Integer(L, 1));
  return 0;
}
int EngineAddJoint(PhysicsEngine& e, lua_State* L) {
  // The joint comes third, after the two body ids. All three are checked before the engine is
  // touched, and any of the eight joint or contact names passes.
  Joint* joint = ToObject<Joint>(L, 3, kJointClasses);
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !joint) return 0;
  // Pushed under the base name "Joint", whatever subclass name the argument was read with. A null
  // from AddJoint reaches the script as nil.
  return PushObject(L, e.AddJoint(Integer(L, 1), Integer(L, 2), joint), "Joint");
}
int EngineRemoveJoint(PhysicsEngine& e, lua_State* L) {
  if (Joint* joint = ToObject<Joint>(L, 1, kJointClasses)) e.RemoveJoint(joint);
  return 0;
}
int EngineAddContact(PhysicsEngine& e, lua_State* L) {
  // Only the exact "Contact" name is read here, although the joint list also accepts contacts.
  auto* contact = static_cast<Contact*>(LuaToUserData(L, 3, "Contact"));
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !contact) return 0;
  return PushObject(L, e.AddContact(Integer(L, 1), Integer(L, 2), contact), "Contact");
}
int EngineRemoveContact(PhysicsEngine& e, lua_State* L) {
  if (auto* contact = static_cast<Contact*>(LuaToUserData(L, 1, "Contact"))) e.RemoveContact(contact);
  return 0;
}
int EngineGetRigidBody(PhysicsEngine& e, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  // An unknown id gives nil through PushObject, while a non-number id gives no result at all.
  return PushObject(L, e.GetRigidBody(Integer(L, 1)), "RigidBody");
}
int EngineGetRigidBodyList(PhysicsEngine& e, lua_State* L) {
  // The table is created before the scan, so an engine with no bodies still returns an empty
  // table.
  lua_newtable(L);
  const auto& bodies = e.GetRigidBodies();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (!bodies[i]) continue;  // an empty slot leaves its index unset (nil)
    Core::PushObjectToScript(L, bodies[i].Get(), "RigidBody");
    // Keys are slot + 1. Slots [A, empty, B] give {[1]=A, [3]=B}, so ipairs stops after A and
    // pairs is needed to see every body.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}
int EngineSetMassProperties(PhysicsEngine& e, lua_State* L) {
  // The body id is at 1 and the MassProperties object at 2. The pushed flag is the engine's own
  // result.
  MassProperties* mass = ToMass(L, 2);
  if (!IsNumber(L, 1) || !mass) return 0;
  return PushFlag(L, e.SetMassProperties(Integer(L, 1), *mass));
}
int EngineGetMassProperties(PhysicsEngine& e, lua_State* L) {
  // Passes the script's MassProperties object by reference, with the same argument order as the
  // setter. The pushed flag is what the engine returns.
  MassProperties* mass = ToMass(L, 2);
  if (!IsNumber(L, 1) || !mass) return 0;
  return PushFlag(L, e.GetMassProperties(Integer(L, 1), *mass));
}
int EngineSetOrientation(PhysicsEngine& e, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  return PushFlag(L, e.SetRigidBodyOrientation(Integer(L, 1), Number(L, 2)));
}
int EngineSetVelocity(PhysicsEngine& e, lua_State* L) {
  // The velocity must be a table before LuaToVector reads it; any other value makes the call
  // return nothing.
  if (!IsNumber(L, 1) || !lua_istable(L, 2)) return 0;
  return PushFlag(L, e.SetRigidBodyVelocity(Integer(L, 1), LuaToVector(L, 2)));
}
int EngineGetVelocity(PhysicsEngine& e, lua_State* L) {
  // The second argument is an output: the script passes a table and receives the velocity in its X
  // and Y fields.
  if (!IsNumber(L, 1) || !lua_istable(L, 2)) return 0;
  Math::Vector2D v;
  const bool ok = e.GetRigidBodyVelocity(Integer(L, 1), v);
  // Fields are written only when the engine reports success, so after a 0 flag the table keeps
  // whatever it held. lua_setfield honours any __newindex metamethod on that table.
  if (ok) {
    lua_pushnumber(L, v.x);
    lua_setfield(L, 2, "X");
    lua_pushnumber(L, v.y);
    lua_setfield(L, 2, "Y");
  }
  return PushFlag(L, ok);
}
int EngineSetAngularVelocity(PhysicsEngine& e, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  return PushFlag(L, e.SetRigidBodyAngularVelocity(Integer(L, 1), Number(L, 2)));
}
int EngineGetCenterOfMass(PhysicsEngine& e, lua_State* L) {
  // Same output-table pattern as GetRigidBodyVelocity, filling X and Y with the centre of mass.
  if (!IsNumber(L, 1) || !lua_istable(L, 2)) return 0;
  Math::Point2D p;
  const bool ok = e.GetRigidBodyCenterOfMass(Integer(L, 1), p);
  if (ok) {
    lua_pushnumber(L, p.x);
    lua_setfield(L, 2, "X");
    lua_pushnumber(L, p.y);
    lua_setfield(L, 2, "Y");
  }
  return PushFlag(L, ok);
}
int EngineRemoveForce(PhysicsEngine& e, lua_State* L) {
  // Body id first, force id second. Both go through Integer.
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  return PushFlag(L, e.RemoveRigidBodyForce(Integer(L, 1), Integer(L, 2)));
}
int EngineRemoveAllForces(PhysicsEngine& e, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  return PushFlag(L, e.RemoveAllRigidBodyForces(Integer(L, 1)));
}
int EngineUpdate(PhysicsEngine& e, lua_State* L) {
  // The time step goes in as a float with no sign or range check, unlike SetMaximumSimulationStep.
  if (IsNumber(L, 1)) e.Update(Number(L, 1));
  return 0;
}
int EnginePostCollisionUpdate(PhysicsEngine& e, lua_State* L) {
  if (IsNumber(L, 1)) e.PostCollisionUpdate(Number(L, 1));
  return 0;
}
int EngineReset(PhysicsEngine& e, lua_State*) {
  // Takes no arguments; any extra ones are ignored.
  e.Reset();
  return 0;
}
int EngineGetPlusInfinity(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetPlusInfinity()); }
int EngineGetMinusInfinity(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetMinusInfinity()); }
int EngineGetStep(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetSimulationStep()); }
int EngineGetInverseStep(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetSimulationInverseStep()); }
int EngineSetMaximumStep(PhysicsEngine& e, lua_State* L) {
  // Zero, negative and NaN steps are dropped, since NaN > 0 is false, so only a positive step
  // reaches the engine.
  if (IsNumber(L, 1) && Number(L, 1) > 0.0f) e.SetMaximumSimulationStep(Number(L, 1));
  return 0;
}
int EngineGetMaximumStep(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetMaximumSimulationStep()); }
int EngineSetAccuracy(PhysicsEngine& e, lua_State* L) {
  // A negative count would wrap to billions of iterations (the game would
  // freeze) and one past the unsigned range has no defined conversion.
  const double n = IsNumber(L, 1) ? lua_tonumber(L, 1) : -1.0;
  // 2.9 becomes 2. A non-number reads as -1, and NaN fails both comparisons, so either one leaves
  // the accuracy unchanged.
  if (n >= 0.0 && n < 4294967296.0) e.SetAccuracy(static_cast<uint32_t>(n));
  return 0;
}
int EngineGetAccuracy(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetAccuracy()); }
int EngineSetScale(PhysicsEngine& e, lua_State* L) {
  // No range check is made, so zero or negative scales pass through.
  if (IsNumber(L, 1)) e.SetScale(Number(L, 1));
  return 0;
}
int EngineGetScale(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetScale()); }
int EngineGetEpsilon(PhysicsEngine& e, lua_State* L) { return PushNumber(L, e.GetEpsilon()); }
// A null static body reaches the script as nil.
int EngineGetStaticBody(PhysicsEngine& e, lua_State* L) { return PushObject(L, e.GetStaticBody(), "RigidBody"); }

// Find scans in order and returns the first match, so lookup cost grows with position. Every name
// here is distinct.
const Method<PhysicsEngine> kEngineMethods[] = {
    {"AddRigidBody", EngineAddRigidBody},
    {"CloneRigidBody", NoEffect},
    {"RemoveRigidBody", EngineRemoveRigidBody},
    {"AddJoint", EngineAddJoint},
    {"RemoveJoint", EngineRemoveJoint},
    {"AddContact", EngineAddContact},
    {"RemoveContact", EngineRemoveContact},
    {"GetRigidBody", EngineGetRigidBody},
    {"GetRigidBodyList", EngineGetRigidBodyList},
    {"SetMassProperties", EngineSetMassProperties},
    {"GetMassProperties", EngineGetMassProperties},
    {"SetRigidBodyOrientation", EngineSetOrientation},
    {"GetRigidBodyOrientation", NoEffect},
    {"SetRigidBodyVelocity", EngineSetVelocity},
    {"GetRigidBodyVelocity", EngineGetVelocity},
    {"SetRigidBodyAngularVelocity", EngineSetAngularVelocity},
    {"GetRigidBodyAngularVelocity", NoEffect},
    {"GetRigidBodyCenterOfMass", EngineGetCenterOfMass},
    {"AddRigidBodyForce", NoEffect},
    {"RemoveRigidBodyForce", EngineRemoveForce},
    {"RemoveAllRigidBodyForces", EngineRemoveAllForces},
    {"Update", EngineUpdate},
    {"PostCollisionUpdate", EnginePostCollisionUpdate},
    {"SetContactListUpdate", NoEffect},
    {"SetContactListUpdateData", NoEffect},
    {"GetContactListUpdateData", NoEffect},
    {"Reset", EngineReset},
    {"GetPlusInfinity", EngineGetPlusInfinity},
    {"GetMinusInfinity", EngineGetMinusInfinity},
    {"GetSimulationStep", EngineGetStep},
    {"GetSimulationInverseStep", EngineGetInverseStep},
    {"SetMaximumSimulationStep", EngineSetMaximumStep},
    {"GetMaximumSimulationStep", EngineGetMaximumStep},
    {"SetAccuracy", EngineSetAccuracy},
    {"GetAccuracy", EngineGetAccuracy},
    {"SetScale", EngineSetScale},
    {"GetScale", EngineGetScale},
    {"GetEpsilon", EngineGetEpsilon},
    {"GetStaticBody", EngineGetStaticBody},
};

// ---- Mass properties ----

int MassSetMass(MassProperties& m, lua_State* L) {
  if (IsNumber(L, 1)) m.SetMass(Number(L, 1));
  return 0;
}
int MassGetMass(MassProperties& m, lua_State* L) { return PushNumber(L, m.GetMass()); }
int MassGetInverseMass(MassProperties& m, lua_State* L) { return PushNumber(L, m.GetInverseMass()); }
int MassSetInertia(MassProperties& m, lua_State* L) {
  if (IsNumber(L, 1)) m.SetInertia(Number(L, 1));
  return 0;
}
int MassGetInertia(MassProperties& m, lua_State* L) { return PushNumber(L, m.GetInertia()); }
int MassGetInverseInertia(MassProperties& m, lua_State* L) { return PushNumber(L, m.GetInverseInertia()); }
int MassSetCenterOfMass(MassProperties& m, lua_State* L) {
  if (lua_istable(L, 1)) m.SetCenterOfMass(LuaToPoint(L, 1));
  return 0;
}
int MassGetCenterOfMass(MassProperties& m, lua_State* L) {
  // PushPoint leaves one table on the stack, hence the fixed count of 1.
  PushPoint(L, m.GetCenterOfMass());
  return 1;
}

const Method<MassProperties> kMassMethods[] = {
    {"SetMass", MassSetMass},
    {"GetMass", MassGetMass},
    {"GetInverseMass", MassGetInverseMass},
    {"SetInertia", MassSetInertia},
    {"GetInertia", MassGetInertia},
    {"GetInverseInertia", MassGetInverseInertia},
    {"SetCenterOfMass", MassSetCenterOfMass},
    {"GetCenterOfMass", MassGetCenterOfMass},
};

// ---- Rigid body ----

int BodySetMassProperties(RigidBody& b, lua_State* L) {
  // Accepts only an object with the exact "MassProperties" name; anything else is ignored.
  if (MassProperties* m = ToMass(L, 1)) b.SetMassProperties(*m);
  return 0;
}
// The script owns the copy it receives.
int BodyGetMassProperties(RigidBody& b, lua_State* L) {
  // The copy is allocated with this file's name and line as allocation arguments. It is handed
  // over with PushCopyToScript rather than PushObjectToScript, which the other object pushes here
  // use.
  Core::PushCopyToScript(L, new ("Lua_PhysicsMethods", __LINE__) MassProperties(b.GetMassProperties()));
  return 1;
}
int BodySetVelocity(RigidBody& b, lua_State* L) {
  if (lua_istable(L, 1)) b.SetVelocity(LuaToVector(L, 1));
  return 0;
}
int BodyGetVelocity(RigidBody& b, lua_State* L) {
  PushVector(L, b.GetVelocity());
  return 1;
}
int BodySetAngularVelocity(RigidBody& b, lua_State* L) {
  if (IsNumber(L, 1)) b.SetAngularVelocity(Number(L, 1));
  return 0;
}
int BodyGetAngularVelocity(RigidBody& b, lua_State* L) { return PushNumber(L, b.GetAngularVelocity()); }
int BodySetPosition(RigidBody& b, lua_State* L) {
  if (lua_istable(L, 1)) b.SetPosition(LuaToPoint(L, 1));
  return 0;
}
int BodyGetPosition(RigidBody& b, lua_State* L) {
  PushPoint(L, b.GetPosition());
  return 1;
}
int BodySetOrientation(RigidBody& b, lua_State* L) {
  if (IsNumber(L, 1)) b.SetOrientation(Number(L, 1));
  return 0;
}
int BodyGetOrientation(RigidBody& b, lua_State* L) { return PushNumber(L, b.GetOrientation()); }
// All three matrix getters return a fresh Matrix3x3 table built by PushMatrix.
int BodyGetMatrix(RigidBody& b, lua_State* L) { return PushMatrix(L, b.GetMatrix()); }
int BodyGetRotationMatrix(RigidBody& b, lua_State* L) { return PushMatrix(L, b.GetRotationMatrix()); }
int BodyGetInverseMatrix(RigidBody& b, lua_State* L) { return PushMatrix(L, b.GetInverseMatrix()); }
int BodyGetCenterOfMass(RigidBody& b, lua_State* L) {
  PushPoint(L, b.GetCenterOfMass());
  return 1;
}
// Bound to SetData and GetData: both accept any arguments and return nothing.
int BodyNoEffect(RigidBody&, lua_State*) { return 0; }
int BodyAddForce(RigidBody& b, lua_State* L) {
  // Any of the four force class names is accepted. The value AddForce returns is pushed as a plain
  // number.
  Force* force = ToObject<Force>(L, 1, kForceClasses);
  if (!force) return 0;
  return PushNumber(L, b.AddForce(force));
}
int BodyRemoveForce(RigidBody& b, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  // The force id is read through Integer, and the flag is RemoveForce's result.
  return PushFlag(L, b.RemoveForce(Integer(L, 1)));
}
int BodyRemoveAllForces(RigidBody& b, lua_State* L) {
  b.RemoveAllForces();
  // Pushes 1 unconditionally, since RemoveAllForces yields no result to report.
  return PushNumber(L, 1);
}

const Method<RigidBody> kBodyMethods[] = {
    {"SetMassProperties", BodySetMassProperties},
    {"GetMassProperties", BodyGetMassProperties},
    {"SetVelocity", BodySetVelocity},
    {"GetVelocity", BodyGetVelocity},
    {"SetAngularVelocity", BodySetAngularVelocity},
    {"GetAngularVelocity", BodyGetAngularVelocity},
    {"SetPosition", BodySetPosition},
    {"GetPosition", BodyGetPosition},
    {"SetOrientation", BodySetOrientation},
    {"GetOrientation", BodyGetOrientation},
    {"GetMatrix", BodyGetMatrix},
    {"GetRotationMatrix", BodyGetRotationMatrix},
    {"GetInverseMatrix", BodyGetInverseMatrix},
    {"GetCenterOfMass", BodyGetCenterOfMass},
    {"SetData", BodyNoEffect},
    {"GetData", BodyNoEffect},
    {"AddForce", BodyAddForce},
    {"RemoveForce", BodyRemoveForce},
    {"RemoveAllForces", BodyRemoveAllForces},
};

// ---- Joints and contacts ----

int JointSetActive(Joint& j, lua_State* L) {
  // Any non-zero number activates, including NaN, since NaN != 0. A Lua boolean is not a number,
  // so true or false is ignored.
  if (IsNumber(L, 1)) j.SetActive(lua_tonumber(L, 1) != 0.0);
  return 0;
}
int JointIsActive(Joint& j, lua_State* L) { return PushFlag(L, j.IsActive()); }
int JointIsLimit(Joint& j, lua_State* L) { return PushFlag(L, j.IsLimit()); }
// A joint without a first or second body gives nil.
int JointGetBody1(Joint& j, lua_State* L) { return PushObject(L, j.GetBody1(), "RigidBody"); }
int JointGetBody2(Joint& j, lua_State* L) { return PushObject(L, j.GetBody2(), "RigidBody"); }

const Method<Joint> kJointMethods[] = {
    {"SetActive", JointSetActive}, {"IsActive", JointIsActive}, {"IsLimit", JointIsLimit},
    {"GetBody1", JointGetBody1},   {"GetBody2", JointGetBody2},
};

// ---- Forces ----

int ForceInitialize(Force& f, lua_State* L) {
  // Binds the force to a body; a non-body argument leaves the force unchanged.
  if (RigidBody* body = ToBody(L, 1)) f.SetBody(body);
  return 0;
}
int ForceEvaluate(Force& f, lua_State* L) {
  // Evaluate and Update each take one number. The wrapper returns nothing either way and discards
  // anything the call returns.
  if (IsNumber(L, 1)) f.Evaluate(Number(L, 1));
  return 0;
}
int ForceUpdate(Force& f, lua_State* L) {
  if (IsNumber(L, 1)) f.Update(Number(L, 1));
  return 0;
}
int ForceSetPosition(Force& f, lua_State* L) {
  if (lua_istable(L, 1)) f.SetPosition(LuaToPoint(L, 1));
  return 0;
}
int ForceGetPosition(Force& f, lua_State* L) {
  PushPoint(L, f.GetPosition());
  return 1;
}
int ForceGetVector(Force& f, lua_State* L) {
  PushVector(L, f.GetVector());
  return 1;
}
int ForceGetBody(Force& f, lua_State* L) { return PushObject(L, f.GetBody(), "RigidBody"); }
int ForceGetTime(Force& f, lua_State* L) { return PushNumber(L, f.GetTime()); }
int ForceSetTimeToLive(Force& f, lua_State* L) {
  if (IsNumber(L, 1)) f.SetTimeToLive(Number(L, 1));
  return 0;
}
int ForceGetTimeToLive(Force& f, lua_State* L) { return PushNumber(L, f.GetTimeToLive()); }
int ForceGetEvaluatedForce(Force& f, lua_State* L) {
  PushVector(L, f.GetEvaluatedForce());
  return 1;
}
int ForceGetEvaluatedTorque(Force& f, lua_State* L) { return PushNumber(L, f.GetEvaluatedTorque()); }

const Method<Force> kForceMethods[] = {
    {"Initialize", ForceInitialize},
    {"Evaluate", ForceEvaluate},
    {"Update", ForceUpdate},
    {"SetPosition", ForceSetPosition},
    {"GetPosition", ForceGetPosition},
    {"GetVector", ForceGetVector},
    {"GetBody", ForceGetBody},
    {"GetTime", ForceGetTime},
    {"SetTimeToLive", ForceSetTimeToLive},
    {"GetTimeToLive", ForceGetTimeToLive},
    {"GetEvaluatedForce", ForceGetEvaluatedForce},
    {"GetEvaluatedTorque", ForceGetEvaluatedTorque},
};

// Same exact-name check as ForceInitialize.
int ForcesSetBody(Forces& f, lua_State* L) {
  if (RigidBody* body = ToBody(L, 1)) f.SetBody(body);
  return 0;
}
int ForcesGetBody(Forces& f, lua_State* L) { return PushObject(L, f.GetBody(), "RigidBody"); }
int ForcesAddForce(Forces& f, lua_State* L) {
  Force* force = ToObject<Force>(L, 1, kForceClasses);
  if (!force) return 0;
  // Same as the rigid body AddForce: the returned value is pushed as a number.
  return PushNumber(L, f.AddForce(force));
}
int ForcesRemoveForce(Forces& f, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  return PushFlag(L, f.RemoveForce(Integer(L, 1)));
}
int ForcesRemoveAllForces(Forces& f, lua_State* L) {
  // With an empty stack the forces stay and no result is returned. Any single value, even an
  // explicit nil, counts toward lua_gettop and lets the call through.
  if (lua_gettop(L) < 1) return 0;  // reads one (unused) argument
  f.RemoveAllForces();
  return PushNumber(L, 1);
}
// UpdateForces is accepted but does nothing.
int ForcesUpdateForces(Forces&, lua_State*) { return 0; }

const Method<Forces> kForcesMethods[] = {
    {"SetBody", ForcesSetBody},
    {"GetBody", ForcesGetBody},
    {"AddForce", ForcesAddForce},
    {"RemoveForce", ForcesRemoveForce},
    {"RemoveAllForces", ForcesRemoveAllForces},
    {"UpdateForces", ForcesUpdateForces},
};

// N is deduced from the array, so count always matches the number of entries and no terminating
// entry is needed, unlike property tables.
template <class T, std::size_t N>
MethodTable<T> MakeTable(const char* className, const Method<T> (&methods)[N]) {
  return MethodTable<T>{className, methods, N};
}

}  // namespace

// Each table is a function-local static built on the first call, and C++ guarantees a single
// initialisation even across threads. The returned reference stays valid for the program's
// lifetime, and repeated calls return the same object.
const MethodTable<PhysicsEngine>& GetPhysicsEngineMethods() {
  // "PhysicsEngine" is the metatable name that engine objects are pushed with.
  static const MethodTable<PhysicsEngine> table = MakeTable("PhysicsEngine", kEngineMethods);
  return table;
}
const MethodTable<MassProperties>& GetMassPropertiesMethods() {
  static const MethodTable<MassProperties> table = MakeTable("MassProperties", kMassMethods);
  return table;
}
const MethodTable<RigidBody>& GetRigidBodyMethods() {
  static const MethodTable<RigidBody> table = MakeTable("RigidBody", kBodyMethods);
  return table;
}
const MethodTable<Joint>& GetJointMethods() {
  static const MethodTable<Joint> table = MakeTable("Joint", kJointMethods);
  return table;
}
const MethodTable<Force>& GetForceMethods() {
  static const MethodTable<Force> table = MakeTable("Force", kForceMethods);
  return table;
}
const MethodTable<Forces>& GetForcesMethods() {
  static const MethodTable<Forces> table = MakeTable("Forces", kForcesMethods);
  return table;
}

}  // namespace Script
