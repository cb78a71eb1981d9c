/*
 * Packs and unpacks collision handles and sorts a local id into its kind by the base ranges. Ids
 * below the first base, the two reserved ranges and each kind's own base all decode as kind None
 * with slot 0. The file also holds the starting values of the library-wide sub-step limit and
 * layer index counter, and streams an info record's type word.
 */
#include "collision/Collision_Handle.h"

#include "core/Core_File.h"

namespace Collision2D {

int32_t MaximumInterpolationValue = 20;
uint8_t LayerIndexCounter = 0;

CollisionHandle MakeCollisionHandle(uint32_t localId, uint8_t layerIndex, uint8_t z) {
  // Example: local id 9540, layer 2, z 3 gives 0x2544 | 0x30000 | 0x2000000 = 0x02032544.
  return localId | (static_cast<uint32_t>(z) << 16) | (static_cast<uint32_t>(layerIndex) << 24);
}

void SplitCollisionHandle(CollisionHandle handle, uint32_t& localId, uint8_t& layerIndex, uint8_t& z) {
  localId = handle & 0xFFFFu;
  z = static_cast<uint8_t>((handle >> 16) & 0xFFu);
  layerIndex = static_cast<uint8_t>((handle >> 24) & 0xFFu);
}

DecodedHandle DecodeCollisionHandle(CollisionHandle handle) {
  DecodedHandle out;
  uint32_t localId = 0;
  SplitCollisionHandle(handle, localId, out.layerIndex, out.z);
  uint32_t base = 0;
  HandleKind kind = HandleKind::None;
  if (localId < kStaticCircleBase) {
    return out;
  } else if (localId < kStaticLineSegmentBase) {
    base = kStaticCircleBase;
    kind = HandleKind::StaticCircle;
  } else if (localId < kReservedBase4) {
    base = kStaticLineSegmentBase;
    kind = HandleKind::StaticLineSegment;
  } else if (localId < kTileMapBase) {
    return out;  // the two reserved ranges
  } else if (localId < kDynamicObjectBase) {
    base = kTileMapBase;
    kind = HandleKind::TileMap;
  } else {
    base = kDynamicObjectBase;
    kind = HandleKind::DynamicObject;
  }
  // Example: 9535 decodes as None, while 9540 decodes as DynamicObject slot 5.
  if (localId == base) return out;  // the kind's none value
  out.kind = kind;
  out.slot = static_cast<int32_t>(localId - base);
  return out;
}

void CollisionObjectInfo::Save(Core::File& file) const { file.WriteInt32(type); }

void CollisionObjectInfo::Load(Core::File& file) {
  file.ReadInt32(type);
  // The stream carries no user data, so a loaded record holds null until its owner sets it again.
  userData = nullptr;
}

}  // namespace Collision2D
