// Script method tables of the physics classes: the engine, the mass
// properties, the rigid body, the joints (shared by every joint class and
// the contact), the forces and a body's force list.
#pragma once

#include "physics/Physics_Contact.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_RigidBody.h"
#include "script/Lua_MethodTable.h"

namespace Script {

const MethodTable<Physics2D::PhysicsEngine>& GetPhysicsEngineMethods();
const MethodTable<Physics2D::MassProperties>& GetMassPropertiesMethods();
const MethodTable<Physics2D::RigidBody>& GetRigidBodyMethods();
const MethodTable<Physics2D::Joint>& GetJointMethods();
const MethodTable<Physics2D::Force>& GetForceMethods();
const MethodTable<Physics2D::Forces>& GetForcesMethods();

}  // namespace Script
