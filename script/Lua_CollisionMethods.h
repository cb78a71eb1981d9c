// Script method tables of the collision classes: actors, animations and
// frames (how the generated actor builders assemble collision templates),
// dynamic objects (settings and queries a game object's script may use),
// the engine and its layers (reached by handle and layer index), the five
// shape classes, tile maps with their tiles and cells, and the property
// tables of the record-like classes.
//
// Objects arrive as script handles carrying the class's metatable
// ("CollisionActor", "CollisionAnimation", "CollisionFrame", "KelRect",
// ...); anything else reads as absent and the call does nothing. A
// rectangle, segment or circle returned as a value is a copy the script
// owns; objects that live in the engine (shapes of a layer or a frame,
// cells, tiles) are handed over borrowed and read as gone once the engine
// deletes them.
#pragma once

#include "collision/Collision_Actor.h"
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "script/Lua_MethodTable.h"

namespace Script {

const MethodTable<Collision2D::CollisionFrame>& GetCollisionFrameMethods();
const MethodTable<Collision2D::CollisionAnimation>& GetCollisionAnimationMethods();
const MethodTable<Collision2D::CollisionActor>& GetCollisionActorMethods();
const MethodTable<Collision2D::DynamicObject>& GetDynamicObjectMethods();
const MethodTable<Collision2D::CollisionEngine>& GetCollisionEngineMethods();
const MethodTable<Collision2D::CollisionLayer>& GetCollisionLayerMethods();
const MethodTable<Collision2D::DynamicCollisionCircle>& GetDynamicCollisionCircleMethods();
const MethodTable<Collision2D::DynamicCollisionLineSegment>& GetDynamicCollisionLineSegmentMethods();
const MethodTable<Collision2D::DynamicCollisionHotSpot>& GetDynamicCollisionHotSpotMethods();
const MethodTable<Collision2D::StaticCollisionCircle>& GetStaticCollisionCircleMethods();
const MethodTable<Collision2D::StaticCollisionLineSegment>& GetStaticCollisionLineSegmentMethods();
const MethodTable<Collision2D::TileMap>& GetTileMapMethods();
const MethodTable<Collision2D::Tile>& GetTileMethods();
const MethodTable<Collision2D::Cell>& GetCellMethods();

// Property tables (ended by a null name) and their entry counts.
struct PropertyTable {
  const char* className;
  const Property* properties;
  std::size_t count;
};
// "KelRect", "Tile", "Cell", "DynamicCollisionCircle",
// "DynamicCollisionLineSegment", "StaticCollisionCircle",
// "StaticCollisionLineSegment".
const std::vector<PropertyTable>& GetCollisionPropertyTables();

}  // namespace Script
