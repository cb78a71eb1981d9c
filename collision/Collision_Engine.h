// The collision engine: the entry object of the collision library. It owns
// one collision layer per framework layer, runs every layer's pipeline once
// per frame, lets the game reach every collision object through its handle,
// and writes and reads the collision part of a saved game.
//
// The engine knows nothing of its users: the object that owns a collision
// object is opaque user data handed back in every result about it.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Forward.h"
#include "collision/Collision_Handle.h"
#include "collision/Collision_Layer.h"
#include "collision/Collision_Results.h"
#include "collision/Collision_Shapes.h"
#include "collision/Collision_TileMap.h"
#include "collision/Collision_Utilities.h"

namespace Collision2D {

class CollisionEngine {
 public:
  // Smallest cell side SetLayerGrid uses.
  static constexpr int32_t kMinimumCellSize = 50;

  CollisionEngine() = default;
  virtual ~CollisionEngine();
  CollisionEngine(const CollisionEngine&) = delete;
  CollisionEngine& operator=(const CollisionEngine&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // Deletes every layer, then the layer index counter := 0 and the static
  // circle, static segment and tile-map id counters := 1.
  void Clear();
  // Appends a new layer; returns its index.
  int32_t AddLayer();
  void Update(float frameTime);
  // Cell side raised to 50; rows = height / cell + 1, columns = width /
  // cell + 1. An unknown layer index is ignored.
  void SetLayerGrid(uint32_t layerIndex, const Vector2D& origin, int32_t width, int32_t height, int32_t cellSize);

  // Hands the object (named by its info record) to the layer, which owns
  // it from then on. 0 when nothing was added (unknown layer, unknown type,
  // the kind out of slots); the caller keeps the object then.
  CollisionHandle AddObject(CollisionObjectInfo* info, uint8_t layerIndex, const Vector2D& position);
  CollisionHandle AddObject(MainCollisionObject* object, uint8_t layerIndex, const Vector2D& position);
  // A copy of the object in the source's layer.
  CollisionHandle AddObjectCopy(CollisionHandle source, const Vector2D& position, void* userData);
  void RemoveObject(CollisionHandle handle);
  void RemoveStaticObjects(uint8_t layerIndex);

  // A dynamic object's results; null for any other handle.
  CollisionResults* GetCollisionResults(CollisionHandle handle) const;
  // True when the handle names a dynamic object with a record this frame.
  bool ObjectInCollision(CollisionHandle handle) const;

  void SetObjectPosition(CollisionHandle handle, const Vector2D& p);
  void SetObjectOldPosition(CollisionHandle handle, const Vector2D& p);
  void SetObjectOrientation(CollisionHandle handle, float degrees);
  void SetObjectOldOrientation(CollisionHandle handle, float degrees);
  void SetObjectCenter(CollisionHandle handle, const Vector2D& c);
  // Sets the object's depth. The result is the handle rebuilt from the
  // slot (kind base taken off), the layer and the depth bits of `handle`;
  // 0 for a none value. Handles held elsewhere keep their old depth bits.
  uint32_t SetObjectZCollision(CollisionHandle handle, uint8_t z);
  void SetObjectBoundingRectangle(CollisionHandle handle, const KelRect& r);
  // Dynamic object: its frame rectangle; tile map: its rect. Otherwise a
  // zero rectangle.
  KelRect GetObjectBoundingRectangle(CollisionHandle handle) const;
  // Dynamic object: its posed bounding rectangle; tile map: currentRect.
  KelRect GetCurrentObjectBoundingRectangle(CollisionHandle handle) const;

  // The object a handle names; null for none values, reserved ids, empty
  // slots and layers this engine does not have.
  MainCollisionObject* GetObject(CollisionHandle handle) const;
  DynamicObject* GetDynamicObject(CollisionHandle handle) const;

  int32_t GetLayerCount() const { return static_cast<int32_t>(layers_.size()); }
  CollisionLayer* GetLayer(int32_t index) const;

  // Values below 2 are ignored.
  static void SetMaximumInterpolationValue(int32_t value);
  static int32_t GetMaximumInterpolationValue() { return MaximumInterpolationValue; }

  // The layer count, then every layer's record.
  void Save(Core::File& file) const;
  // Appends the layers read (the list is not emptied first; each loaded
  // layer keeps the index of its record). On any bad count or index, or a
  // short stream, the stream fails and the engine, its layers and the
  // library-wide counters stay exactly as they were.
  bool Load(Core::File& file);

 private:
  CollisionLayer* LayerOf(const DecodedHandle& decoded) const;

  std::vector<CollisionLayer*> layers_;
};

}  // namespace Collision2D
