// Script method tables of the collision classes: actors, animations and
// frames (how the generated actor builders assemble collision templates)
// and dynamic objects (settings and queries a game object's script may use).
//
// Objects arrive as userdata of one pointer carrying the class's metatable
// ("CollisionActor", "CollisionAnimation", "CollisionFrame", "KelRect");
// anything else reads as absent and the call does nothing. A rectangle
// returned to a script is a new "KelRect" the script owns: the binding's
// "KelRect" metatable is expected to free it when collected.
#pragma once

#include "collision/Collision_Actor.h"
#include "collision/Collision_DynamicObject.h"
#include "script/Lua_MethodTable.h"

namespace Script {

const MethodTable<Collision2D::CollisionFrame>& GetCollisionFrameMethods();
const MethodTable<Collision2D::CollisionAnimation>& GetCollisionAnimationMethods();
const MethodTable<Collision2D::CollisionActor>& GetCollisionActorMethods();
const MethodTable<Collision2D::DynamicObject>& GetDynamicObjectMethods();

}  // namespace Script
