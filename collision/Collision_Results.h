// Collision result records and the per-object result set.
//
// Design note. Every contact is a small record written in place: each pool
// keeps one open entry at index "current"; a test fills that entry and then
// commits it (current + 1, and when current reaches the buffer count the
// pool grows by deltaBuffer entries). Pools are reset, never shrunk, at the
// start of each object's update, so a frame whose contact counts stay
// within the buffers allocates nothing.
//
// Reset touches only what a frame can have written. Writers fill the open
// entry of a pool (index current) and commit it, and a pool's count falls
// only at Reset, so an entry behind the open one is still as the last
// Reset left it: Reset visits entries 0 .. current alone and leaves every
// record as a visit of the whole buffer would. A DGEO_C's nested counts
// also fall when a pair test drops the contacts of a later time
// (DropContacts); the record keeps the highest entry opened since its
// Reset so that its own clearing still covers everything written.
//
// Snapshots: every record streams field by field, little-endian. A loader
// never trusts a count: a current count outside 0 .. buffer - 1, a growth
// step below 1, an intersected-point count outside 0..4 or a truncated
// stream fails the stream. A pool read from a snapshot holds its records
// plus the open entry; the spare entries up to its buffer count are made
// when commits reach them, so the memory a snapshot costs follows the bytes
// it really carries.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Utilities.h"
#include "math/Math_Vector2D.h"

struct lua_State;

namespace Core {
class File;
}

namespace Collision2D {

// Marks a per-point user id that no shape of that kind made.
constexpr int32_t kNoShapeUserId = 0x0B724581;

// Limits a snapshot may claim for one pool's buffer count and growth step.
constexpr int32_t kMaxRecordBuffer = 1 << 24;
constexpr int32_t kMaxRecordDelta = 1 << 16;

// Head of the contact records.
class COLLISION_C {
 public:
  COLLISION_C() = default;
  COLLISION_C(const COLLISION_C&) = default;
  COLLISION_C& operator=(const COLLISION_C&) = default;
  virtual ~COLLISION_C() = default;

  // id, contactPosition, contactOrientation, penetrationDistance: 20 bytes.
  virtual void Save(Core::File& file) const;
  // False (and the stream failed) on bad or missing data.
  virtual bool Load(Core::File& file);

  int32_t id = 0;  // handle of the other party
  Vector2D contactPosition;
  float contactOrientation = 0.0f;
  float penetrationDistance = 0.0f;
};

// Contact with a circle (CIR_C) or a line segment (LNS_C): one layout.
class ShapeContact_C : public COLLISION_C {
 public:
  ShapeContact_C();
  // The 20 head bytes; per point k: contactPoint, normal, myCircleUserId,
  // myLineSegmentUserId; then numberOfIntersectedPoints, userId: 124 bytes.
  void Save(Core::File& file) const override;
  bool Load(Core::File& file) override;
  // Start-of-frame clearing: no points, every per-point user id unset.
  void ClearPoints();

  void* otherUserData = nullptr;
  Vector2D contactPoint[4];
  Vector2D normal[4];
  int32_t numberOfIntersectedPoints = 0;
  int32_t userId = 0;
  int32_t myCircleUserId[4];
  int32_t myLineSegmentUserId[4];
};

class CIR_C final : public ShapeContact_C {};
class LNS_C final : public ShapeContact_C {};

// Bounding-rectangle contact (no virtual operations).
class BRECT_C {
 public:
  // id, rectangleIntersection, contactPosition, contactOrientation: 32 bytes.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  void* otherUserData = nullptr;
  int32_t id = 0;
  KelRect rectangleIntersection;
  Vector2D contactPosition;
  float contactOrientation = 0.0f;
};

// Contact between two dynamic objects that both use geometry.
class DGEO_C final : public COLLISION_C {
 public:
  DGEO_C();
  void Save(Core::File& file) const override;
  bool Load(Core::File& file) override;

  // Commit the open entry and keep a free one behind it.
  void AddLineSegmentContact();
  void AddCircleContact();
  // Empties both nested pools within a frame (a pair test found an earlier
  // contact time); the entries written stay due for the next Reset.
  void DropContacts();
  // The nested part of CollisionResults::Reset: the first per-point user
  // ids of every entry opened since the last clearing, and both counts.
  void ResetNested();
  void CommitLNS_C() { AddLineSegmentContact(); }
  void CommitCIR_C() { AddCircleContact(); }
  LNS_C& OpenLineSegment() { return lineSegments[static_cast<std::size_t>(currentLineSegmentsNumber)]; }
  CIR_C& OpenCircle() { return circles[static_cast<std::size_t>(currentCirclesNumber)]; }

  void* otherUserData = nullptr;
  std::vector<LNS_C> lineSegments;
  std::vector<CIR_C> circles;
  int32_t currentLineSegmentsNumber = 0;
  int32_t currentCirclesNumber = 0;
  int32_t deltaBuffer = 5;
  int32_t buffer_LineSegments = 5;
  int32_t buffer_Circles = 5;

 private:
  // The highest nested entries opened before a DropContacts since the last
  // ResetNested (bookkeeping only: never streamed or shown to scripts).
  int32_t openedLineSegments_ = 0;
  int32_t openedCircles_ = 0;
};

class TMAP_DATA_BASE {
 public:
  // id (1 byte), cellX, cellY, collisionSide, hotSpotIndex: 17 bytes.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  uint8_t id = 0;
  int32_t cellX = 0;
  int32_t cellY = 0;
  int32_t collisionSide = 0;  // 1 left, 2 right, 3 bottom, 6 top
  int32_t hotSpotIndex = 0;
};

class TMAP_DATA : public TMAP_DATA_BASE {
 public:
  // The 17 base bytes, position, normal, zAngle: 37 bytes.
  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  Vector2D position;
  Vector2D normal;
  float zAngle = 0.0f;
};

// Contact with a tile map.
class TMAP_C final : public COLLISION_C {
 public:
  TMAP_C();
  void Save(Core::File& file) const override;
  bool Load(Core::File& file) override;

  void AddNewEntry(const TMAP_DATA& entry);
  void AddStaticEntry(uint8_t id, int32_t cellX, int32_t cellY, int32_t collisionSide, int32_t hotSpotIndex);

  void* otherUserData = nullptr;
  int32_t deltaBuffer = 5;
  int32_t currentNewIdsNumber = 0;
  int32_t currentStaticIdsNumber = 0;
  int32_t buffer_NewIds = 20;
  int32_t buffer_StaticIds = 20;
  std::vector<TMAP_DATA> newEntries;
  std::vector<TMAP_DATA_BASE> staticEntries;
};

// The five pools of one dynamic object's contacts of this frame. Readers
// use entries 0 .. current - 1 of each pool.
class CollisionResults {
 public:
  CollisionResults();
  CollisionResults(const CollisionResults&) = default;
  // Copies the counts, the growth step, the reserved word and every entry.
  CollisionResults& operator=(const CollisionResults& other);
  ~CollisionResults();

  // Start-of-frame clearing (see the design note).
  void Reset();

  // Commit the open entry of a pool.
  void AddBoundingRectangleContact();
  void AddGeometryContact();
  void AddCircleContact();
  void AddLineSegmentContact();
  void AddTileMapContact();
  void CommitBRECT_C() { AddBoundingRectangleContact(); }
  void CommitDGEO_C() { AddGeometryContact(); }
  void CommitCIR_C() { AddCircleContact(); }
  void CommitLNS_C() { AddLineSegmentContact(); }
  void CommitTMAP_C() { AddTileMapContact(); }

  // The open entries that a test fills before committing.
  BRECT_C& OpenBoundingRectangle() { return boundingRectangles[Index(currentBoundingRectanglesNumber)]; }
  DGEO_C& OpenGeometry() { return geometries[Index(currentGeometriesNumber)]; }
  CIR_C& OpenCircle() { return circles[Index(currentCirclesNumber)]; }
  LNS_C& OpenLineSegment() { return lineSegments[Index(currentLineSegmentsNumber)]; }
  TMAP_C& OpenTileMap() { return tileMaps[Index(currentTileMapsNumber)]; }

  // True when any pool holds a record of this frame.
  bool HasAny() const;

  void Save(Core::File& file) const;
  bool Load(Core::File& file);

  std::vector<BRECT_C> boundingRectangles;
  std::vector<DGEO_C> geometries;
  std::vector<CIR_C> circles;
  std::vector<LNS_C> lineSegments;
  std::vector<TMAP_C> tileMaps;
  int32_t buffer_BoundingRectangles = 5;
  int32_t buffer_Geometries = 5;
  int32_t buffer_Circles = 5;
  int32_t buffer_LineSegments = 5;
  int32_t buffer_TileMaps = 20;
  int32_t currentBoundingRectanglesNumber = 0;
  int32_t currentGeometriesNumber = 0;
  int32_t currentCirclesNumber = 0;
  int32_t currentLineSegmentsNumber = 0;
  int32_t currentTileMapsNumber = 0;
  int32_t deltaBuffer = 5;
  int32_t reserved = 20;  // carried through copy, Save and Load only

 private:
  static std::size_t Index(int32_t i) { return static_cast<std::size_t>(i); }
};

// Script tables of the records: each calls its script-global constructor
// ("CreateBRECT_C", ...) and sets the record's fields on the table it
// returns. The result is the stack index of the table, or -1 (nothing
// pushed) for a null record or a null state.
int PushBRECT_C(lua_State* state, const BRECT_C* record);
int PushCIR_C(lua_State* state, const CIR_C* record);
int PushLNS_C(lua_State* state, const LNS_C* record);
int PushDGEO_C(lua_State* state, const DGEO_C* record);
int PushTMAP_C(lua_State* state, const TMAP_C* record);
int PushTMAP_DATA_BASE(lua_State* state, const TMAP_DATA_BASE* record);
int PushTMAP_DATA(lua_State* state, const TMAP_DATA* record);

}  // namespace Collision2D
