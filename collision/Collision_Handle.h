// Collision object handles, the info record every collision object carries,
// the common base of the collision objects and the library-wide values.
//
// A handle packs, from the low bits up: the local id (16 bits: the object's
// slot in its layer plus the base of its kind), the object's depth z when
// the handle was made (8 bits) and the layer index (8 bits). Slot 0 of every
// kind is never used, so a local id equal to a kind's base is that kind's
// "none" value; local ids below 535 and the two reserved ranges name nothing.
#pragma once
#include <cstdint>

#include "collision/Collision_Forward.h"
#include "core/Core_Base.h"

namespace Collision2D {

using CollisionHandle = uint32_t;

// Type words of CollisionObjectInfo.
enum CollisionObjectType : int32_t {
  COLLISION_TYPE_UNSET = -1,
  COLLISION_TYPE_DYNAMIC = 0,
  COLLISION_TYPE_STATIC_CIRCLE = 2,
  COLLISION_TYPE_STATIC_LINE_SEGMENT = 3,
  COLLISION_TYPE_TILE_MAP = 6,
};

// Local-id bases per kind.
constexpr uint32_t kFirstLocalId = 535;
constexpr uint32_t kStaticCircleBase = 535;
constexpr uint32_t kStaticLineSegmentBase = 3535;
constexpr uint32_t kReservedBase4 = 6535;
constexpr uint32_t kReservedBase5 = 7535;
constexpr uint32_t kTileMapBase = 8535;
constexpr uint32_t kDynamicObjectBase = 9535;

// The largest slot each kind can address without its local id running into
// the next kind's range (or past 16 bits for dynamic objects).
constexpr int32_t kMaxStaticCircleSlot = 2999;
constexpr int32_t kMaxStaticLineSegmentSlot = 2999;
constexpr int32_t kMaxTileMapSlot = 999;
constexpr int32_t kMaxDynamicObjectSlot = 56000;

CollisionHandle MakeCollisionHandle(uint32_t localId, uint8_t layerIndex, uint8_t z);
void SplitCollisionHandle(CollisionHandle handle, uint32_t& localId, uint8_t& layerIndex, uint8_t& z);

// What a handle names once decoded: its kind (None for the none values, ids
// below 535 and the reserved ranges), slot, layer index and depth bits.
enum class HandleKind { None, StaticCircle, StaticLineSegment, TileMap, DynamicObject };
struct DecodedHandle {
  HandleKind kind = HandleKind::None;
  int32_t slot = 0;
  uint8_t layerIndex = 0;
  uint8_t z = 0;
};
DecodedHandle DecodeCollisionHandle(CollisionHandle handle);

class MainCollisionObject;

// Two words handed back in every collision result about an object: its
// type and its owner (opaque user data, the framework's game object).
class CollisionObjectInfo {
 public:
  CollisionObjectInfo() = default;
  CollisionObjectInfo(const CollisionObjectInfo& other) : type(other.type), userData(other.userData) {}
  CollisionObjectInfo& operator=(const CollisionObjectInfo& other) {
    type = other.type;
    userData = other.userData;
    return *this;
  }

  void SetUserData(void* data) { userData = data; }
  void* GetUserData() const { return userData; }
  int32_t GetType() const { return type; }

  // The type word (4 bytes). Load clears the user data.
  void Save(Core::File& file) const;
  void Load(Core::File& file);

  // The object this record belongs to (set by MainCollisionObject; never
  // copied or streamed), so that AddObject can be handed the record alone.
  MainCollisionObject* GetObject() const { return object_; }

  int32_t type = COLLISION_TYPE_UNSET;
  void* userData = nullptr;

 private:
  friend class MainCollisionObject;
  MainCollisionObject* object_ = nullptr;
};

// Base of dynamic objects, static circles and segments and tile maps; its
// memory comes from the pool (Core::Base).
class MainCollisionObject : public Core::Base {
 public:
  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state) = 0;
  virtual ~MainCollisionObject() = default;

  CollisionObjectInfo* GetInfo() { return &info; }
  const CollisionObjectInfo* GetInfo() const { return &info; }
  void SetUserData(void* data) { info.userData = data; }
  void* GetUserData() const { return info.userData; }

  CollisionObjectInfo info;

 protected:
  MainCollisionObject() { info.object_ = this; }
  MainCollisionObject(const MainCollisionObject& other) : Core::Base(), info(other.info) { info.object_ = this; }
  MainCollisionObject& operator=(const MainCollisionObject&) = delete;
};

// Largest number of sub-steps a moving object's frame motion is cut into
// (20 at start). Set by the engine's script setter and by every dynamic
// object record read from a snapshot.
extern int32_t MaximumInterpolationValue;

// No frame's motion is cut into more sub-steps than this, whatever
// MaximumInterpolationValue holds: a value in the millions (from a script
// or a snapshot) would otherwise stall every fast object's tests.
constexpr int32_t kSubStepLimit = 1000;

// Each new layer takes this value as its index and adds 1 (wrapping after
// 255); the engine's Clear resets it to 0.
extern uint8_t LayerIndexCounter;

}  // namespace Collision2D
