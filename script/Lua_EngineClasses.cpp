// The classes below the framework, handed to an interpreter: geometry,
// keyboard and mouse, collision and physics. A subclass without a table of
// its own answers to its base class's table under its own metatable.
#include <lua.hpp>

#include "input/Input_Script.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "script/Lua_Classes.h"
#include "script/Lua_CollisionMethods.h"
#include "script/Lua_GeometryMethods.h"
#include "script/Lua_PhysicsMethods.h"
#include "script/Lua_ScriptEngine.h"

namespace Script {

// Hands every geometry, input, collision and physics class's method table to the interpreter. A
// null state registers nothing.
void RegisterEngineClasses(lua_State* state) {
  if (!state) return;
  RegisterMethods(state, GetLineSegment2DMethods());
  RegisterMethods(state, GetCircle2DMethods());
  RegisterMethods(state, GetRay2DMethods());
  RegisterMethods(state, GetLine2DMethods());

  // Keyboard and mouse are registered from entry lists under the script class name that their
  // implementation class declares.
  RegisterEntries<Input::Keyboard>(state, Input::KeyboardImp::kScriptClassName, Input::GetKeyboardScriptMethods());
  RegisterEntries<Input::Mouse>(state, Input::MouseImp::kScriptClassName, Input::GetMouseScriptMethods());

  RegisterMethods(state, GetCollisionFrameMethods());
  RegisterMethods(state, GetCollisionAnimationMethods());
  RegisterMethods(state, GetCollisionActorMethods());
  RegisterMethods(state, GetDynamicObjectMethods());
  RegisterMethods(state, GetCollisionEngineMethods());
  RegisterMethods(state, GetCollisionLayerMethods());
  RegisterMethods(state, GetDynamicCollisionCircleMethods());
  RegisterMethods(state, GetDynamicCollisionLineSegmentMethods());
  RegisterMethods(state, GetDynamicCollisionHotSpotMethods());
  RegisterMethods(state, GetStaticCollisionCircleMethods());
  RegisterMethods(state, GetStaticCollisionLineSegmentMethods());
  RegisterMethods(state, GetTileMapMethods());
  RegisterMethods(state, GetTileMethods());
  RegisterMethods(state, GetCellMethods());
  // Each collision property table is registered under its own class name, with its entry count
  // bounding the walk.
  for (const PropertyTable& table : GetCollisionPropertyTables())
    RegisterProperties(state, table.className, table.properties, table.count);

  RegisterMethods(state, GetPhysicsEngineMethods());
  RegisterMethods(state, GetMassPropertiesMethods());
  RegisterMethods(state, GetRigidBodyMethods());
  // The one joint method table is registered once per name in this list, Contact included, so each
  // of these metatables gets the same methods. The force names below are handled the same way.
  for (const char* joint : {"Joint", "JointNail", "JointHinge", "JointSpring", "JointSlider", "JointFixed",
                            "JointAngularMotor", "Contact"})
    RegisterMethods(state, GetJointMethods(), joint);
  for (const char* force : {"Force", "ConstantForce", "GravityForce", "DragForce"})
    RegisterMethods(state, GetForceMethods(), force);
  RegisterMethods(state, GetForcesMethods());
}

}  // namespace Script
