// The collision queries of game objects: read-only views of the results the
// collision engine wrote for the object's dynamic collision object this
// frame.
#include <algorithm>

#include "collision/Collision_Engine.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"

namespace Tandrel {

namespace {

// Yields null when there is no game instance; otherwise it returns whatever engine the game
// reports, which may also be null, so every caller checks the result.
Collision2D::CollisionEngine* Collision() {
  Game* game = Game::GetInstance();
  return game ? game->GetCollisionEngine() : nullptr;
}

// A list's current count, bounded by the slots that exist.
size_t Current(int32_t count, size_t slots) {
  // A negative count means an empty list. A count above the slots is capped, so a count of 7 over
  // 5 slots gives 5, and -1 gives 0. Because of this cap, no loop that uses the result reads past
  // the vector.
  if (count < 0) return 0;
  return std::min(static_cast<size_t>(count), slots);
}

// Returns the record at `index` only when that index is within the current count, capped as above.
// With a current count of 3 and 8 slots, indexes 0 to 2 give a record, while 3 and -1 give null.
template <class Record>
const Record* At(const std::vector<Record>& list, int32_t current, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Current(current, list.size())) return nullptr;
  return &list[static_cast<size_t>(index)];
}

// The game object that owns the dynamic object (or tile map) a handle
// names; null for an empty slot.
GameObject* OwnerOf(uint32_t handle) {
  // The engine can be missing, for example when no game is running. In that case no handle
  // resolves to an owner.
  Collision2D::CollisionEngine* collision = Collision();
  if (!collision) return nullptr;
  Collision2D::MainCollisionObject* object = nullptr;
  const Collision2D::HandleKind kind = Collision2D::DecodeCollisionHandle(handle).kind;
  // Only dynamic-object and tile-map handles are looked up. Any other kind of handle gives null
  // without asking the engine.
  if (kind == Collision2D::HandleKind::DynamicObject || kind == Collision2D::HandleKind::TileMap) {
    object = collision->GetObject(handle);
  }
  // The object's user data is taken to be its GameObject. A found object with null user data
  // therefore still gives null.
  return object ? static_cast<GameObject*>(object->GetUserData()) : nullptr;
}

// Scans only the current records, capped by the slots, and stops at the first one whose `userId`
// equals the one sought. Duplicate ids make no difference to the answer.
template <class Record>
bool AnyUserId(const std::vector<Record>& list, int32_t current, int32_t userId) {
  const size_t n = Current(current, list.size());
  for (size_t i = 0; i < n; ++i) {
    if (list[i].userId == userId) return true;
  }
  return false;
}

// The own-shape tests. `ids` picks the own-id array of a record. Static
// records: their first n entries; geometry sub-records: their first entry.
// Every allocated slot is scanned (see the header).
using OwnIds = const int32_t* (*)(const Collision2D::ShapeContact_C&);
// Accessors passed as `OwnIds`, so one scan serves both line-segment and circle own ids.
const int32_t* SegmentIds(const Collision2D::ShapeContact_C& r) { return r.myLineSegmentUserId; }
const int32_t* CircleIds(const Collision2D::ShapeContact_C& r) { return r.myCircleUserId; }

// When `otherId` is given, only records whose `userId` equals it count. A null `otherId` accepts a
// record from any other shape.
template <class Record>
bool StaticOwn(const std::vector<Record>& list, OwnIds ids, int32_t myId, const int32_t* otherId) {
  for (const Record& record : list) {
    if (otherId && record.userId != *otherId) continue;
    // At most 4 own ids are read per record. A count of 6 checks 4, and a negative count checks
    // none.
    const size_t n = Current(record.numberOfIntersectedPoints, 4);
    const int32_t* own = ids(record);
    for (size_t k = 0; k < n; ++k) {
      if (own[k] == myId) return true;
    }
  }
  return false;
}

// Reads only entry 0 of the own-id array, whatever the record's intersection count, and applies
// the same `otherId` filter as `StaticOwn`.
template <class Record>
bool SubRecordOwn(const std::vector<Record>& list, OwnIds ids, int32_t myId, const int32_t* otherId) {
  for (const Record& record : list) {
    if (otherId && record.userId != *otherId) continue;
    if (ids(record)[0] == myId) return true;
  }
  return false;
}

// Checks static circles, then static line segments, then each geometry's line segments and
// circles. The first match ends the search, and null results mean no collision.
bool OwnShapeCollided(const Collision2D::CollisionResults* results, OwnIds ids, int32_t myId, const int32_t* otherId) {
  if (!results) return false;
  if (StaticOwn(results->circles, ids, myId, otherId) || StaticOwn(results->lineSegments, ids, myId, otherId)) {
    return true;
  }
  // Walks every geometry slot, not only `currentGeometriesNumber` of them, in line with the static
  // scans above.
  for (const Collision2D::DGEO_C& geometry : results->geometries) {
    if (SubRecordOwn(geometry.lineSegments, ids, myId, otherId) || SubRecordOwn(geometry.circles, ids, myId, otherId)) {
      return true;
    }
  }
  return false;
}

// Tile-map entries from `first` on that meet every active criterion.
struct TileCriteria {
  // 255 turns the tile-id test off, so an entry with any id passes.
  uint8_t tileId = 255;
  // A negative value here or in either cell coordinate turns that test off.
  int32_t hotSpotIndex = -1;
  int32_t cellX = -1;
  int32_t cellY = -1;
  // Zero turns the side test off; any other value must equal the entry's `collisionSide`.
  int32_t side = 0;
  // Every active test must hold. For example, tileId 3 with the other fields left at their
  // defaults matches each entry whose id is 3, whatever its cell, hot spot or side.
  bool Match(const Collision2D::TMAP_DATA_BASE& e) const {
    return (tileId == 255 || e.id == tileId) && (hotSpotIndex < 0 || e.hotSpotIndex == hotSpotIndex) &&
           (cellX < 0 || e.cellX == cellX) && (cellY < 0 || e.cellY == cellY) &&
           (side == 0 || e.collisionSide == side);
  }
};

// Returns the positions of matching entries, not the entries themselves.
template <class Entry>
std::vector<int32_t> Filter(const std::vector<Entry>& entries, int32_t current, const TileCriteria& criteria,
                            int32_t first) {
  std::vector<int32_t> found;
  const size_t n = Current(current, entries.size());
  // A negative `first` starts at 0, and a `first` at or beyond the current count gives an empty
  // result. With a current count of 5, 10 slots and `first` 2, entries 2, 3 and 4 are tested.
  for (size_t i = first < 0 ? 0 : static_cast<size_t>(first); i < n; ++i) {
    if (criteria.Match(entries[i])) found.push_back(static_cast<int32_t>(i));
  }
  return found;
}

// Picks which entry list of a tile-map record `MatchingEntries` filters.
enum class TileEntries { New, Static };

// A collided tile map's new or static entries that meet `criteria`; none
// when there is no such map.
std::vector<int32_t> MatchingEntries(const Collision2D::TMAP_C* map, TileEntries which, const TileCriteria& criteria,
                                     int32_t first) {
  // A null map covers an out-of-range result index, so the filter methods give an empty list
  // instead of failing.
  if (!map) return {};
  return which == TileEntries::New ? Filter(map->newEntries, map->currentNewIdsNumber, criteria, first)
                                   : Filter(map->staticEntries, map->currentStaticIdsNumber, criteria, first);
}

// Whether any current geometry record meets `touches`.
template <class Test>
bool AnyGeometry(const Collision2D::CollisionResults* results, Test touches) {
  // Unlike `OwnShapeCollided`, this walk stops at the current geometry count.
  if (!results) return false;
  const size_t n = Current(results->currentGeometriesNumber, results->geometries.size());
  for (size_t i = 0; i < n; ++i) {
    if (touches(results->geometries[i])) return true;
  }
  return false;
}

}  // namespace

// ---- Counts ----

int32_t GameObject::GetNumberOfCollidedSprites(bool useGeometry) const {
  // `useGeometry` chooses between the geometry records and the bounding-rectangle records. The
  // index ranges of `GetCollidedSprite` and `GetCollidedSpriteData` follow the same choice.
  const Collision2D::CollisionResults* r = GetCollisionResults();
  if (!r) return 0;
  return static_cast<int32_t>(useGeometry ? Current(r->currentGeometriesNumber, r->geometries.size())
                                          : Current(r->currentBoundingRectanglesNumber, r->boundingRectangles.size()));
}

int32_t GameObject::GetNumberOfCollidedCircles() const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? static_cast<int32_t>(Current(r->currentCirclesNumber, r->circles.size())) : 0;
}

int32_t GameObject::GetNumberOfCollidedLineSegments() const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? static_cast<int32_t>(Current(r->currentLineSegmentsNumber, r->lineSegments.size())) : 0;
}

int32_t GameObject::GetNumberOfCollidedTileMaps() const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? static_cast<int32_t>(Current(r->currentTileMapsNumber, r->tileMaps.size())) : 0;
}

// ---- Touched objects ----

GameObject* GameObject::GetCollidedSprite(int32_t index, bool useGeometry) const {
  // Both branches resolve the record's id through `OwnerOf`. An out-of-range index, a handle of
  // another kind or an object without user data gives null.
  if (useGeometry) {
    const Collision2D::DGEO_C* record = GetCollidedGeometryData(index);
    return record ? OwnerOf(static_cast<uint32_t>(record->id)) : nullptr;
  }
  const Collision2D::BRECT_C* record = GetCollidedBoundingRectangleData(index);
  return record ? OwnerOf(static_cast<uint32_t>(record->id)) : nullptr;
}

// Compares names one by one in record order and returns on the first touched object with that
// name. Records whose owner cannot be resolved are skipped.
bool GameObject::IsCollidedWithSprite(const Core::String& name, bool useGeometry) const {
  const int32_t count = GetNumberOfCollidedSprites(useGeometry);
  for (int32_t i = 0; i < count; ++i) {
    const GameObject* touched = GetCollidedSprite(i, useGeometry);
    if (touched && touched->GetName() == name) return true;
  }
  return false;
}

bool GameObject::IsCollidedWithTileMap(const Core::String& name) const {
  const int32_t count = GetNumberOfCollidedTileMaps();
  for (int32_t i = 0; i < count; ++i) {
    // The record is not checked for null because `count` comes from the same capped current count
    // that `At` tests. Every `i` below it therefore has a record.
    const GameObject* owner = OwnerOf(static_cast<uint32_t>(GetCollidedTileMapData(i)->id));
    if (owner && owner->GetName() == name) return true;
  }
  return false;
}

// ---- Shapes touched ----

bool GameObject::IsCollidedWithLineSegment(int32_t userId) const {
  // Null results, from an object with no collision results, give false.
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r && AnyUserId(r->lineSegments, r->currentLineSegmentsNumber, userId);
}

bool GameObject::IsCollidedWithCircle(int32_t userId) const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r && AnyUserId(r->circles, r->currentCirclesNumber, userId);
}

bool GameObject::IsCollidedWithSpriteLineSegment(int32_t userId) const {
  // The lambda captures `userId` by value and searches the current line segments inside each
  // current geometry record.
  return AnyGeometry(GetCollisionResults(), [userId](const Collision2D::DGEO_C& g) {
    return AnyUserId(g.lineSegments, g.currentLineSegmentsNumber, userId);
  });
}

bool GameObject::IsCollidedWithSpriteCircle(int32_t userId) const {
  return AnyGeometry(GetCollisionResults(), [userId](const Collision2D::DGEO_C& g) {
    return AnyUserId(g.circles, g.currentCirclesNumber, userId);
  });
}

// ---- Own shapes involved ----

bool GameObject::IsMyLineSegmentCollided(int32_t myId) const {
  // A null `otherId` accepts a contact of this own line segment with any other shape.
  return OwnShapeCollided(GetCollisionResults(), &SegmentIds, myId, nullptr);
}

bool GameObject::IsMyLineSegmentCollided(int32_t myId, int32_t otherId) const {
  // The address of the local parameter is enough, because `OwnShapeCollided` only reads it during
  // this call.
  return OwnShapeCollided(GetCollisionResults(), &SegmentIds, myId, &otherId);
}

bool GameObject::IsMyCircleCollided(int32_t myId) const {
  return OwnShapeCollided(GetCollisionResults(), &CircleIds, myId, nullptr);
}

bool GameObject::IsMyCircleCollided(int32_t myId, int32_t otherId) const {
  return OwnShapeCollided(GetCollisionResults(), &CircleIds, myId, &otherId);
}

// ---- Records ----

const Collision2D::DGEO_C* GameObject::GetCollidedGeometryData(int32_t index) const {
  // Null when there are no results or when `index` is outside the current geometry count. The four
  // getters below follow the same rule for their own lists.
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? At(r->geometries, r->currentGeometriesNumber, index) : nullptr;
}

const Collision2D::BRECT_C* GameObject::GetCollidedBoundingRectangleData(int32_t index) const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? At(r->boundingRectangles, r->currentBoundingRectanglesNumber, index) : nullptr;
}

const Collision2D::CIR_C* GameObject::GetCollidedCircleData(int32_t index) const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? At(r->circles, r->currentCirclesNumber, index) : nullptr;
}

const Collision2D::LNS_C* GameObject::GetCollidedLineSegmentData(int32_t index) const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? At(r->lineSegments, r->currentLineSegmentsNumber, index) : nullptr;
}

const Collision2D::TMAP_C* GameObject::GetCollidedTileMapData(int32_t index) const {
  const Collision2D::CollisionResults* r = GetCollisionResults();
  return r ? At(r->tileMaps, r->currentTileMapsNumber, index) : nullptr;
}

// ---- Tile-map entry filters ----

std::vector<int32_t> GameObject::GetTileMapNewEntries_UsingBoundingRectangle(uint8_t tileId, int32_t cellX,
                                                                             int32_t cellY, int32_t side,
                                                                             int32_t resultIndex,
                                                                             int32_t firstEntry) const {
  // The hot-spot test is turned off with -1. `resultIndex` picks the collided tile map, and
  // `firstEntry` is the first entry position tested.
  return MatchingEntries(GetCollidedTileMapData(resultIndex), TileEntries::New, {tileId, -1, cellX, cellY, side},
                         firstEntry);
}

std::vector<int32_t> GameObject::GetTileMapStaticEntries_UsingBoundingRectangle(uint8_t tileId, int32_t cellX,
                                                                                int32_t cellY, int32_t side,
                                                                                int32_t resultIndex,
                                                                                int32_t firstEntry) const {
  return MatchingEntries(GetCollidedTileMapData(resultIndex), TileEntries::Static, {tileId, -1, cellX, cellY, side},
                         firstEntry);
}

std::vector<int32_t> GameObject::GetTileMapNewEntries_UsingHotSpot(uint8_t tileId, int32_t hotSpotIndex,
                                                                   int32_t cellX, int32_t cellY, int32_t side,
                                                                   int32_t resultIndex, int32_t firstEntry) const {
  // The same as the bounding-rectangle form, but with the hot-spot index also active when it is
  // zero or above.
  return MatchingEntries(GetCollidedTileMapData(resultIndex), TileEntries::New,
                         {tileId, hotSpotIndex, cellX, cellY, side}, firstEntry);
}

// No side criterion here: static entries by hot spot match every side.
std::vector<int32_t> GameObject::GetTileMapStaticEntries_UsingHotSpot(uint8_t tileId, int32_t hotSpotIndex,
                                                                      int32_t cellX, int32_t cellY,
                                                                      int32_t resultIndex, int32_t firstEntry) const {
  return MatchingEntries(GetCollidedTileMapData(resultIndex), TileEntries::Static,
                         {tileId, hotSpotIndex, cellX, cellY, 0}, firstEntry);
}

}  // namespace Tandrel
