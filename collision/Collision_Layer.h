// A collision layer: the collision objects of one framework layer and the
// per-frame pipeline that makes them meet.
//
// Design note (pipeline). Update runs, in order, over slots in increasing
// order: (1) every dynamic object poses its shapes; (2) tile maps animate;
// (3) the grid's dynamic lists are emptied; (4) every object with a frame
// is entered into the cells its swept rectangle covers; (5) per cell, each
// pair (A lower slot, B) with A accepting B's depth and touching swept
// rectangles makes one candidate: the moving one tests the other, else an
// update-on-idle one does, else nobody; (6) candidates are tested, by
// rectangles when either object uses rectangles only, else by geometry;
// (7) moving and update-on-idle objects test the static shapes of their
// cells (each once, by a per-shape mark), every object the tile maps it
// overlaps; (8) every object closes its frame. All objects are posed before
// any pair is found and all pairs before any test runs. Steps that touch
// one object alone run in one visit per object (tile maps animate first,
// then each object is posed and binned; later each object's static tests
// and closing), which leaves every result as the step-by-step order does.
//
// Slots: each kind has its own array, slot 0 never used, a counter of the
// next slot at the end and a growth step (25 for dynamic objects, 10 for
// the others). Freed dynamic slots are reused first in, first out; static
// and tile-map slots are not reused. A kind refuses new objects once its
// slots would run into the next kind's local ids (2,999 static circles,
// 2,999 static segments, 999 tile maps, 56,000 dynamic slots).
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Forward.h"
#include "collision/Collision_Handle.h"
#include "collision/Collision_Shapes.h"
#include "collision/Collision_TileMap.h"
#include "collision/Collision_Utilities.h"

namespace Collision2D {

class CollisionLayer {
 public:
  static constexpr int32_t kDynamicGrowth = 25;
  static constexpr int32_t kStaticGrowth = 10;

  struct ForLoading {};

  // Capacities 25, 10, 10, 10; counters 1; the index from the layer index
  // counter; the default grid (origin (0, 0), 640 x 480, 4 rows, 6 columns,
  // cell 100).
  CollisionLayer();
  // No slot arrays, no index, no grid: Load fills everything.
  explicit CollisionLayer(ForLoading);
  virtual ~CollisionLayer();
  CollisionLayer(const CollisionLayer&) = delete;
  CollisionLayer& operator=(const CollisionLayer&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // Rebuilds the grid empty; statics already added are not entered again.
  void SetGrid(const Vector2D& origin, int32_t width, int32_t height, int32_t rows, int32_t columns, float cellSize);

  // The per-frame pipeline (see the design note).
  void Update(float frameTime);

  // Places the object the info record belongs to; the layer then owns it.
  // Returns its handle, or 0 when nothing was added (unknown type word, a
  // kind out of slots): the caller keeps the object then.
  CollisionHandle AddObject(CollisionObjectInfo* info, const Vector2D& position);
  CollisionHandle AddObject(MainCollisionObject* object, const Vector2D& position);
  // Places a copy of the object with that local id; 0 for none values,
  // reserved ids and empty slots.
  CollisionHandle AddObjectCopy(uint32_t localId, const Vector2D& position, void* userData);

  void RemoveDynamicObject(int32_t slot);
  void RemoveStaticCircle(int32_t slot);
  void RemoveStaticLineSegment(int32_t slot);
  void RemoveTileMap(int32_t slot);
  // Delete every static circle (segment) and release the slot array; the
  // counter keeps its value.
  void RemoveStaticCircles();
  void RemoveStaticLineSegments();

  // Grid entry of a static shape at the slot counter's current value.
  void InsertStaticCircle(const StaticCollisionCircle& circle);
  void InsertStaticLineSegment(const StaticCollisionLineSegment& segment);

  // The object in a slot; null for an empty slot or one outside the array.
  DynamicObject* GetDynamicObject(int32_t slot) const { return SlotOf(dynamicObjects_, slot); }
  StaticCollisionCircle* GetStaticCircle(int32_t slot) const { return SlotOf(staticCircles_, slot); }
  StaticCollisionLineSegment* GetStaticLineSegment(int32_t slot) const { return SlotOf(staticLineSegments_, slot); }
  TileMap* GetTileMap(int32_t slot) const { return SlotOf(tileMaps_, slot); }

  uint8_t GetLayerIndex() const { return layerIndex_; }
  int32_t GetDynamicObjectsNumber() const { return dynamicCounter_; }
  int32_t GetCirclesNumber() const { return circleCounter_; }
  int32_t GetLineSegmentsNumber() const { return lineSegmentCounter_; }
  int32_t GetTileMapsNumber() const { return tileMapCounter_; }
  // False once RemoveStaticCircles (RemoveStaticLineSegments) released the
  // slot array.
  bool HasStaticCircleSlots() const { return !staticCircles_.empty(); }
  bool HasStaticLineSegmentSlots() const { return !staticLineSegments_.empty(); }
  int32_t GetDynamicCapacity() const { return dynamicCapacity_; }
  const std::vector<int32_t>& GetFreeDynamicSlots() const { return freeDynamicSlots_; }
  const CollisionGrid& GetGrid() const { return grid_; }
  CollisionGrid& GetGrid() { return grid_; }

  // The layer record.
  void Save(Core::File& file) const;
  // Reads into a layer made with the loading constructor; sets the layer
  // index counter from the record. False (stream failed) on any count or
  // index that the record cannot hold, or a short stream.
  bool Load(Core::File& file);

 private:
  template <class T>
  static T* SlotOf(const std::vector<T*>& slots, int32_t slot) {
    if (slot < 1 || slot >= static_cast<int32_t>(slots.size())) return nullptr;
    return slots[static_cast<std::size_t>(slot)];
  }
  // Places at the counter and grows the array when the counter reaches its
  // capacity. False when the kind is out of slots.
  template <class T>
  bool PlaceAtCounter(std::vector<T*>& slots, int32_t& counter, int32_t& capacity, int32_t growth, int32_t maxSlot,
                      T* object, int32_t& slot);
  CollisionHandle AddDynamic(DynamicObject* object, const Vector2D& position);
  CollisionHandle AddStaticCircle(StaticCollisionCircle* circle);
  CollisionHandle AddStaticLineSegment(StaticCollisionLineSegment* segment);
  CollisionHandle AddTileMap(TileMap* map, const Vector2D& position);
  void TestStatics(DynamicObject& object, bool moving);

  std::vector<DynamicObject*> dynamicObjects_;
  std::vector<StaticCollisionCircle*> staticCircles_;
  std::vector<StaticCollisionLineSegment*> staticLineSegments_;
  std::vector<TileMap*> tileMaps_;
  int32_t dynamicCounter_ = 1;
  int32_t circleCounter_ = 1;
  int32_t lineSegmentCounter_ = 1;
  int32_t tileMapCounter_ = 1;
  uint8_t layerIndex_ = 0;
  KelRect rectangle_;  // carried with the layer; nothing reads it
  Vector2D point_;     // likewise
  std::vector<int32_t> freeDynamicSlots_;
  int32_t dynamicCapacity_ = 0;
  int32_t circleCapacity_ = 0;
  int32_t lineSegmentCapacity_ = 0;
  int32_t tileMapCapacity_ = 0;
  CollisionGrid grid_;
  // Per dynamic slot, this frame's copy of what the pair search reads
  // (rebuilt every Update; never saved).
  struct PairRecord {
    DynamicObject* object;
    float top, left, right, bottom;
    uint8_t z, moved, updateOnIdle;
  };
  std::vector<PairRecord> pairRecords_;
};

}  // namespace Collision2D
