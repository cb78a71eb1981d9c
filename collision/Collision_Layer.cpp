/*
 * Each layer owns four slot arrays (dynamic objects, static circles, static segments, tile maps)
 * in which slot 0 is never used. Each kind has a counter for the next unused slot and a capacity,
 * and the invariant counter < capacity holds. Adds place an object and return a handle built from
 * slot plus kind base, the layer index and the object's depth. Statics enter the grid once, when
 * added; dynamic objects are re-binned every frame by Update, which then finds pairs, runs the
 * candidate, static and tile-map tests and closes the frame. Save and Load stream the whole layer
 * in one fixed order, with free lists first.
 */
#include "collision/Collision_Layer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "math/Math_ClassifyResult.h"

namespace Collision2D {

namespace {

// Largest capacity a kind's slot array can reach: the last usable slot,
// the counter one above it, then one growth step.
constexpr int32_t MaxCapacity(int32_t maxSlot, int32_t growth) { return maxSlot + 1 + growth; }

// The smallest dynamic object record (empty lists and result pools).
constexpr int64_t kMinDynamicRecordBytes = 458;

// Pointers are set to null but the array keeps its size, so later slot lookups find the slots
// empty.
template <class T>
void DeleteAll(std::vector<T*>& slots) {
  for (T*& object : slots) {
    delete object;
    object = nullptr;
  }
}

// Only does anything after RemoveStaticCircles or RemoveStaticLineSegments has swapped an array to
// empty; the kind's counter was kept, so the array must be back at full capacity before a slot is
// written.
template <class T>
void EnsureArray(std::vector<T*>& slots, int32_t capacity) {
  // A released array is made again, empty, at its capacity.
  if (slots.empty() && capacity > 0) slots.assign(static_cast<std::size_t>(capacity), nullptr);
}

// A free-slot list: count, then the slots.
void SaveSlotList(Core::File& file, const std::vector<int32_t>& slots) {
  // Layout: the count, then 4 bytes per slot.
  file.WriteCount(slots.size());
  for (int32_t s : slots) file.WriteInt32(s);
}

bool LoadSlotList(Core::File& file, std::vector<int32_t>& slots, int32_t maxCount) {
  int32_t count = 0;
  // Any count ReadCount rejects fails the whole stream, not just this list.
  if (!file.ReadCount(count, 4, maxCount)) {
    file.SetFailed();
    return false;
  }
  slots.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t s = 0;
    if (!file.ReadInt32(s)) return false;
    slots.push_back(s);
  }
  return true;
}

// Every listed slot lies in 1 .. counter - 1 and is listed once.
bool SlotListValid(const std::vector<int32_t>& slots, int32_t counter) {
  // Example: with counter 5 only slots 1 to 4 may be listed, so {2, 4} passes while {0}, {5} and
  // {2, 2} fail.
  std::set<int32_t> seen;
  for (int32_t s : slots)
    if (s < 1 || s >= counter || !seen.insert(s).second) return false;
  return true;
}

// The empty slots of a static kind: written as its free list, so that a
// record stream carries exactly the objects present.
template <class T>
std::vector<int32_t> EmptySlots(const std::vector<T*>& slots, int32_t counter) {
  std::vector<int32_t> empty;
  for (int32_t s = 1; s < counter; ++s)
    if (s >= static_cast<int32_t>(slots.size()) || !slots[static_cast<std::size_t>(s)]) empty.push_back(s);
  return empty;
}

bool CapacityValid(int32_t capacity, int32_t counter, int32_t maxCapacity) {
  // Requires counter < capacity because PlaceAtCounter grows the array as soon as the counter
  // reaches the capacity.
  return capacity >= 1 && capacity <= maxCapacity && counter >= 1 && counter < capacity;
}

// Reads capacity and counter of a static kind and its records; slots in
// `free` stay empty.
template <class T>
bool LoadStaticSlots(Core::File& file, std::vector<T*>& slots, int32_t& capacity, int32_t& counter,
                     const std::vector<int32_t>& freeSlots, int32_t maxSlot, int32_t growth, int32_t minRecordBytes) {
  int32_t cap = 0;
  int32_t k = 0;
  file.ReadInt32(cap);
  if (!file.ReadInt32(k)) return false;
  if (!CapacityValid(cap, k, MaxCapacity(maxSlot, growth)) || !SlotListValid(freeSlots, k)) {
    file.SetFailed();
    return false;
  }
  // Example: counter 10 with 3 free slots means 6 records; at 30 bytes each, 180 bytes must
  // remain. Too large a count is rejected here, before any object is made. A negative remaining
  // skips this check.
  const int64_t records = static_cast<int64_t>(k - 1) - static_cast<int64_t>(freeSlots.size());
  const int64_t remaining = file.GetRemaining();
  if (remaining >= 0 && records * minRecordBytes > remaining) {
    file.SetFailed();
    return false;
  }
  // The array is replaced only after every check on counts and slots has passed.
  slots.assign(static_cast<std::size_t>(cap), nullptr);
  capacity = cap;
  counter = k;
  const std::set<int32_t> empty(freeSlots.begin(), freeSlots.end());
  for (int32_t s = 1; s < k; ++s) {
    if (empty.count(s)) continue;
    // The object enters its slot before Load, so on a failed read it is still owned by the layer
    // and the layer's destructor deletes it.
    T* object = new ("Collision_Layer", __LINE__) T();
    slots[static_cast<std::size_t>(s)] = object;
    if (!object->Load(file)) return false;
  }
  return true;
}

}  // namespace

// ---- Construction ----

CollisionLayer::CollisionLayer()
    : dynamicObjects_(kDynamicGrowth, nullptr),
      staticCircles_(kStaticGrowth, nullptr),
      staticLineSegments_(kStaticGrowth, nullptr),
      tileMaps_(kStaticGrowth, nullptr),
      layerIndex_(LayerIndexCounter++),
      dynamicCapacity_(kDynamicGrowth),
      circleCapacity_(kStaticGrowth),
      lineSegmentCapacity_(kStaticGrowth),
      tileMapCapacity_(kStaticGrowth) {
  // The default grid is 640 by 480 at the origin, with 4 rows and 6 columns of 100-unit cells, so
  // objects can be binned before the engine's SetLayerGrid replaces it.
  grid_.Setup(Vector2D(0.0f, 0.0f), 640, 480, 4, 6, 100.0f);
}

// Takes no index from LayerIndexCounter and leaves the arrays empty; Load fills both.
CollisionLayer::CollisionLayer(ForLoading) {}

CollisionLayer::~CollisionLayer() {
  // Objects are deleted with the arrays still in place, so anything that looks up a slot during
  // these deletes finds the rest present.
  Core::ForgetScriptObject(this);
  DeleteAll(dynamicObjects_);
  DeleteAll(staticCircles_);
  DeleteAll(staticLineSegments_);
  DeleteAll(tileMaps_);
}

void CollisionLayer::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CollisionLayer"); }

void CollisionLayer::SetGrid(const Vector2D& origin, int32_t width, int32_t height, int32_t rows, int32_t columns,
                             float cellSize) {
  grid_.Setup(origin, width, height, rows, columns, cellSize);
}

// ---- Adding and removing ----

template <class T>
bool CollisionLayer::PlaceAtCounter(std::vector<T*>& slots, int32_t& counter, int32_t& capacity, int32_t growth,
                                    int32_t maxSlot, T* object, int32_t& slot) {
  // Past the last slot the local id would name another kind's object.
  if (counter > maxSlot) return false;
  // Growth right after the counter moves keeps counter < capacity, so the next slot written is
  // always inside the array.
  EnsureArray(slots, capacity);
  slot = counter;
  slots[static_cast<std::size_t>(slot)] = object;
  ++counter;
  if (counter >= capacity) {
    capacity += growth;
    slots.resize(static_cast<std::size_t>(capacity), nullptr);
  }
  return true;
}

CollisionHandle CollisionLayer::AddObject(CollisionObjectInfo* info, const Vector2D& position) {
  // The info record leads back to its object; a null record adds nothing.
  return info ? AddObject(info->GetObject(), position) : 0;
}

CollisionHandle CollisionLayer::AddObject(MainCollisionObject* object, const Vector2D& position) {
  if (!object) return 0;
  // The type word must match the object's actual class. On a mismatch, or an unknown type, 0 is
  // returned and the caller keeps ownership of the object.
  switch (object->info.type) {
    case COLLISION_TYPE_DYNAMIC:
      if (auto* d = dynamic_cast<DynamicObject*>(object)) return AddDynamic(d, position);
      return 0;
    case COLLISION_TYPE_STATIC_CIRCLE:
      if (auto* c = dynamic_cast<StaticCollisionCircle*>(object)) return AddStaticCircle(c);
      return 0;
    case COLLISION_TYPE_STATIC_LINE_SEGMENT:
      if (auto* s = dynamic_cast<StaticCollisionLineSegment*>(object)) return AddStaticLineSegment(s);
      return 0;
    case COLLISION_TYPE_TILE_MAP:
      if (auto* t = dynamic_cast<TileMap*>(object)) return AddTileMap(t, position);
      return 0;
    default:
      return 0;  // 1, 4 and 5 name no kind; above 6 and -1 are no type
  }
}

CollisionHandle CollisionLayer::AddDynamic(DynamicObject* object, const Vector2D& position) {
  int32_t slot = 0;
  // A freed dynamic slot is reused before the counter moves, with the oldest freed slot taken
  // first. Static kinds never reuse slots.
  if (!freeDynamicSlots_.empty()) {
    slot = freeDynamicSlots_.front();
    freeDynamicSlots_.erase(freeDynamicSlots_.begin());
    EnsureArray(dynamicObjects_, dynamicCapacity_);
    dynamicObjects_[static_cast<std::size_t>(slot)] = object;
  } else if (!PlaceAtCounter(dynamicObjects_, dynamicCounter_, dynamicCapacity_, kDynamicGrowth,
                             kMaxDynamicObjectSlot, object, slot)) {
    return 0;
  }
  object->slotIndex = slot;
  object->SetPosition(position);
  // The handle carries the object's depth at this moment; a later depth change does not update it.
  return MakeCollisionHandle(static_cast<uint32_t>(slot) + kDynamicObjectBase, layerIndex_, object->z);
}

CollisionHandle CollisionLayer::AddStaticCircle(StaticCollisionCircle* circle) {
  // This check must come before InsertStaticCircle. The grid records the circle under
  // circleCounter_, which is the slot PlaceAtCounter then fills and increments, so PlaceAtCounter
  // cannot fail after this point.
  if (circleCounter_ > kMaxStaticCircleSlot) return 0;
  InsertStaticCircle(*circle);  // enters the grid at the counter's slot
  int32_t slot = 0;
  PlaceAtCounter(staticCircles_, circleCounter_, circleCapacity_, kStaticGrowth, kMaxStaticCircleSlot, circle, slot);
  return MakeCollisionHandle(static_cast<uint32_t>(slot) + kStaticCircleBase, layerIndex_, circle->z);
}

CollisionHandle CollisionLayer::AddStaticLineSegment(StaticCollisionLineSegment* segment) {
  if (lineSegmentCounter_ > kMaxStaticLineSegmentSlot) return 0;
  // Same order as for circles: the segment enters the grid under lineSegmentCounter_ before that
  // counter moves.
  InsertStaticLineSegment(*segment);
  int32_t slot = 0;
  PlaceAtCounter(staticLineSegments_, lineSegmentCounter_, lineSegmentCapacity_, kStaticGrowth,
                 kMaxStaticLineSegmentSlot, segment, slot);
  return MakeCollisionHandle(static_cast<uint32_t>(slot) + kStaticLineSegmentBase, layerIndex_, segment->z);
}

CollisionHandle CollisionLayer::AddTileMap(TileMap* map, const Vector2D& position) {
  int32_t slot = 0;
  if (!PlaceAtCounter(tileMaps_, tileMapCounter_, tileMapCapacity_, kStaticGrowth, kMaxTileMapSlot, map, slot))
    return 0;
  map->SetPosition(position);
  return MakeCollisionHandle(static_cast<uint32_t>(slot) + kTileMapBase, layerIndex_, map->z);
}

CollisionHandle CollisionLayer::AddObjectCopy(uint32_t localId, const Vector2D& position, void* userData) {
  // Only the local id is read, so the copy always goes into this layer whatever layer bits the
  // caller passed.
  const DecodedHandle source = DecodeCollisionHandle(localId & 0xFFFFu);
  switch (source.kind) {
    case HandleKind::StaticCircle: {
      const StaticCollisionCircle* original = GetStaticCircle(source.slot);
      if (!original) return 0;
      // Static copies ignore position and userData; they keep the original's user data.
      StaticCollisionCircle* copy = original->Clone();
      const CollisionHandle handle = AddStaticCircle(copy);
      if (!handle) delete copy;
      return handle;
    }
    case HandleKind::StaticLineSegment: {
      const StaticCollisionLineSegment* original = GetStaticLineSegment(source.slot);
      if (!original) return 0;
      StaticCollisionLineSegment* copy = original->Clone();
      const CollisionHandle handle = AddStaticLineSegment(copy);
      if (!handle) delete copy;
      return handle;
    }
    case HandleKind::TileMap: {
      const TileMap* original = GetTileMap(source.slot);
      if (!original) return 0;
      TileMap* copy = original->Clone();
      const CollisionHandle handle = AddTileMap(copy, position);
      if (!handle) {
        delete copy;
        return 0;
      }
      // User data is set only once the copy is placed, so a failed add deletes an untouched clone.
      copy->SetUserData(userData);
      return handle;
    }
    case HandleKind::DynamicObject: {
      const DynamicObject* original = GetDynamicObject(source.slot);
      if (!original) return 0;
      DynamicObject* copy = original->Clone();
      const CollisionHandle handle = AddDynamic(copy, position);
      if (!handle) {
        delete copy;
        return 0;
      }
      copy->SetUserData(userData);
      return handle;
    }
    default:
      return 0;
  }
}

void CollisionLayer::RemoveDynamicObject(int32_t slot) {
  DynamicObject* object = GetDynamicObject(slot);
  if (!object) return;
  delete object;
  dynamicObjects_[static_cast<std::size_t>(slot)] = nullptr;
  // Only dynamic slots go to a free list; AddDynamic reuses them.
  freeDynamicSlots_.push_back(slot);
}

void CollisionLayer::RemoveStaticCircle(int32_t slot) {
  StaticCollisionCircle* circle = GetStaticCircle(slot);
  if (!circle) return;
  // The grid cells keep naming this slot. TestStatics skips such entries because the lookup finds
  // the slot empty.
  delete circle;
  staticCircles_[static_cast<std::size_t>(slot)] = nullptr;
}

void CollisionLayer::RemoveStaticLineSegment(int32_t slot) {
  StaticCollisionLineSegment* segment = GetStaticLineSegment(slot);
  if (!segment) return;
  delete segment;
  staticLineSegments_[static_cast<std::size_t>(slot)] = nullptr;
}

void CollisionLayer::RemoveTileMap(int32_t slot) {
  TileMap* map = GetTileMap(slot);
  if (!map) return;
  delete map;
  tileMaps_[static_cast<std::size_t>(slot)] = nullptr;
}

void CollisionLayer::RemoveStaticCircles() {
  DeleteAll(staticCircles_);
  // The memory is released but circleCounter_ and circleCapacity_ stay the same, so later circles
  // go on from the old counter and EnsureArray rebuilds the array.
  std::vector<StaticCollisionCircle*>().swap(staticCircles_);
}

void CollisionLayer::RemoveStaticLineSegments() {
  DeleteAll(staticLineSegments_);
  std::vector<StaticCollisionLineSegment*>().swap(staticLineSegments_);
}

// ---- Grid entry of statics ----

void CollisionLayer::InsertStaticCircle(const StaticCollisionCircle& circle) {
  // A circle added while the grid has no cells is never binned, so TestStatics never meets it.
  if (!circle.circle || !grid_.HasCells()) return;
  const float size = grid_.GetCellSize();
  const Vector2D centre = circle.circle->centre - grid_.GetOrigin();
  const float r = circle.circle->radius;
  // The rim, sampled in steps of one degree; every cell a sample falls in
  // lists the circle (cells wholly inside a large circle do not).
  bool first = true;
  int32_t lastColumn = 0, lastRow = 0;
  // 360 samples of one degree each. Example: with centre (150, 50) relative to the origin, radius
  // 10 and cell size 100, the sample at angle 0 is x = 160, y = 50, which gives column 1, row 0.
  for (float a = 0.0f; a < 6.2831855f; a += 0.0174532923847437f) {
    const float x = centre.x + std::cos(a) * r;
    const float y = centre.y + std::sin(a) * r;
    const int32_t column = TruncateToInt(static_cast<float>(TruncateToInt(x + 0.5f)) / size);
    const int32_t row = TruncateToInt(static_cast<float>(TruncateToInt(y + 0.5f)) / size);
    // Only repeats of the previous cell are skipped, so a cell the rim leaves and enters again is
    // added again.
    if (first || column != lastColumn || row != lastRow) {
      grid_.AddStaticCircle(column, row, circleCounter_);
      first = false;
      lastColumn = column;
      lastRow = row;
    }
  }
}

void CollisionLayer::InsertStaticLineSegment(const StaticCollisionLineSegment& segment) {
  if (!segment.lineSegment || !grid_.HasCells()) return;
  const float size = grid_.GetCellSize();
  const Math::LineSegment2D local(segment.lineSegment->A - grid_.GetOrigin(),
                                  segment.lineSegment->B - grid_.GetOrigin());
  const int32_t ca = TruncateToInt(local.A.x / size), ra = TruncateToInt(local.A.y / size);
  const int32_t cb = TruncateToInt(local.B.x / size), rb = TruncateToInt(local.B.y / size);
  // Only cells in the segment's bounding range, clamped to the grid, are examined. Example: (10,
  // 10) to (250, 10) with cell size 100 gives columns 0 to 2 and row 0.
  const int32_t c0 = std::max(std::min(ca, cb), 0);
  const int32_t c1 = std::min(std::max(ca, cb), grid_.GetColumns() - 1);
  const int32_t r0 = std::max(std::min(ra, rb), 0);
  const int32_t r1 = std::min(std::max(ra, rb), grid_.GetRows() - 1);
  auto inside = [size](const Vector2D& p, int32_t c, int32_t r) {
    return static_cast<float>(c) * size <= p.x && p.x <= static_cast<float>(c + 1) * size &&
           static_cast<float>(r) * size <= p.y && p.y <= static_cast<float>(r + 1) * size;
  };
  auto touches = [&local](const Math::LineSegment2D& edge) {
    const int result = Math::ClassifyLineSegments(local, edge);
    return result == Math::CLASSIFY_CROSS || result == Math::CLASSIFY_COLLINEAR;
  };
  for (int32_t c = c0; c <= c1; ++c) {
    for (int32_t r = r0; r <= r1; ++r) {
      const GridCell& cell = grid_.Cell(c, r);
      // A cell is listed if it holds an endpoint, or if the segment crosses or runs along one of
      // its edges.
      if (inside(local.A, c, r) || inside(local.B, c, r) || touches(cell.topEdge) || touches(cell.leftEdge) ||
          touches(cell.rightEdge) || touches(cell.bottomEdge))
        grid_.AddStaticLineSegment(c, r, lineSegmentCounter_);
    }
  }
}

// ---- The per-frame pipeline ----

void CollisionLayer::Update(float frameTime) {
  // Counters can run ahead of the array after a load or a release, so walks stop at the smaller of
  // the two.
  const int32_t dynamicEnd = std::min<int32_t>(dynamicCounter_, static_cast<int32_t>(dynamicObjects_.size()));
  auto withFrame = [this](int32_t slot) -> DynamicObject* {
    DynamicObject* o = dynamicObjects_[static_cast<std::size_t>(slot)];
    return (o && o->currentFrame) ? o : nullptr;
  };

  // Steps 1 to 4 and steps 7 and 8 each touch one object at a time and
  // read nothing of any other (a tile map's animation reads no object, the
  // grid's dynamic lists are only filled in step 4), so each object goes
  // through them in one visit: the large objects are walked fewer times.
  // 2. Tile maps.
  for (int32_t s = 1; s < tileMapCounter_ && s < static_cast<int32_t>(tileMaps_.size()); ++s)
    if (TileMap* t = tileMaps_[static_cast<std::size_t>(s)]) t->Update(frameTime);

  // 1, 3 and 4. Pose; broad phase: every object with a frame into the cells
  // of its swept rectangle.
  const bool binned = grid_.HasCells();
  if (binned) {
    // Dynamic lists are rebuilt from empty every frame. Static lists stay as they were when the
    // statics were added.
    grid_.ClearAllDynamicObjects();
    // What the pair search reads of an object, copied into one small record
    // per slot while the object is binned: the search then walks these
    // records instead of the large objects.
    if (pairRecords_.size() < static_cast<std::size_t>(std::max(dynamicEnd, 1)))
      pairRecords_.resize(static_cast<std::size_t>(std::max(dynamicEnd, 1)));
  }
  for (int32_t s = 1; s < dynamicEnd; ++s) {
    DynamicObject* o = dynamicObjects_[static_cast<std::size_t>(s)];
    if (!o) continue;
    // Shapes are posed for every object, including those without a frame; only framed objects are
    // binned.
    o->UpdateShapes();
    if (binned && o->currentFrame) {
      const KelRect& swept = o->sweptRectangle;
      PairRecord& record = pairRecords_[static_cast<std::size_t>(s)];
      record.object = o;
      record.top = swept.top;
      record.left = swept.left;
      record.right = swept.right;
      record.bottom = swept.bottom;
      record.z = o->z;
      record.moved = o->moved;
      record.updateOnIdle = o->updateOnIdle;
      int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
      grid_.GetCellIndices(swept.left, swept.bottom, c0, r0);
      grid_.GetCellIndices(swept.right, swept.top, c1, r1);
      // The order stored is columns c0, c1, then rows r0, r1. TestStatics reads cellRange in this
      // order in step 7.
      o->cellRange[0] = c0;
      o->cellRange[1] = c1;
      o->cellRange[2] = r0;
      o->cellRange[3] = r1;
      for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) grid_.AddDynamicObject(c, r, s);
    }
  }
  if (binned) {
    // 5. Pairs, cell by cell; the lower slot's depth flag decides. (The
    // rectangle test is RectanglesOverlap's, on the records' copies.)
    const PairRecord* records = pairRecords_.data();
    for (int32_t c = 0; c < grid_.GetColumns(); ++c) {
      for (int32_t r = 0; r < grid_.GetRows(); ++r) {
        const GridIdList& list = grid_.Cell(c, r).dynamicObjects;
        const int32_t n = list.GetCount();
        if (n < 2) continue;
        const int32_t* ids = list.Data();
        // Each cell list was filled in ascending slot order after being cleared, so a is always
        // the lower slot. A pair that shares several cells is met once per shared cell.
        for (int32_t l = 0; l < n; ++l) {
          const PairRecord& a = records[ids[l]];
          for (int32_t m = l + 1; m < n; ++m) {
            const PairRecord& b = records[ids[m]];
            // Both tests read and change nothing: the rectangles, on the
            // compact records, go first and turn most pairs away before
            // the large object's depth flags are read.
            if (!BoundsOverlap(a, b) || !a.object->GetCanCollid(b.z)) continue;
            // The candidate goes to the moving object, preferring a over b. If neither moved, it
            // goes to an object flagged updateOnIdle. Otherwise the pair is dropped.
            if (a.moved) {
              a.object->AddCandidate(ids[m]);
            } else if (b.moved) {
              b.object->AddCandidate(ids[l]);
            } else if (a.updateOnIdle) {
              a.object->AddCandidate(ids[m]);
            } else if (b.updateOnIdle) {
              b.object->AddCandidate(ids[l]);
            }
          }
        }
      }
    }
  }

  // 6. Candidates.
  for (int32_t s = 1; s < dynamicEnd; ++s) {
    DynamicObject* o = withFrame(s);
    if (!o) continue;
    for (std::size_t i = 0; i < o->candidates.size(); ++i) {
      DynamicObject* other = GetDynamicObject(o->candidates[i]);
      if (!other) continue;
      // collisionType 0 always tests rectangles. Type 1 tests geometry only against another type-1
      // object. Any other type tests nothing.
      if (o->collisionType == 0) {
        o->CollideBoundingRectangles(other, &layerIndex_);
      } else if (o->collisionType == 1) {
        if (other->collisionType == 0) {
          o->CollideBoundingRectangles(other, &layerIndex_);
        } else {
          o->CollideGeometry(other, &layerIndex_);
        }
      }
    }
  }

  // 7. Statics and tile maps; 8. close the frame.
  for (int32_t s = 1; s < dynamicEnd; ++s) {
    DynamicObject* o = withFrame(s);
    if (!o) continue;
    // Statics are reached only through the grid, so without cells they are skipped. A moving
    // object uses the moving tests; an idle object flagged updateOnIdle uses the resting tests.
    if (binned && (o->moved || o->updateOnIdle)) TestStatics(*o, o->moved != 0);
    for (int32_t t = 1; t < tileMapCounter_ && t < static_cast<int32_t>(tileMaps_.size()); ++t) {
      TileMap* map = tileMaps_[static_cast<std::size_t>(t)];
      // Tile maps are not binned: each one is tested against each framed object whose depth flag
      // and swept rectangle allow it, whether or not the grid has cells.
      if (map && o->GetCanCollid(map->z) && RectanglesOverlap(map->currentRect, o->sweptRectangle))
        map->TestDynamicObject(o, layerIndex_);
    }
    // Only objects with a frame are closed.
    o->EndFrame();
  }
}

void CollisionLayer::TestStatics(DynamicObject& o, bool moving) {
  // Flags are reset for every object tested, so a static listed in several cells of its range is
  // met once per object.
  for (StaticCollisionCircle* c : staticCircles_)
    if (c) c->tested = 0;
  for (StaticCollisionLineSegment* l : staticLineSegments_)
    if (l) l->tested = 0;
  for (int32_t col = o.cellRange[0]; col <= o.cellRange[1]; ++col) {
    for (int32_t row = o.cellRange[2]; row <= o.cellRange[3]; ++row) {
      const GridCell& cell = grid_.Cell(col, row);
      for (int32_t i = 0; i < cell.staticCircles.GetCount(); ++i) {
        StaticCollisionCircle* c = GetStaticCircle(cell.staticCircles[i]);
        if (!c || c->tested || !o.GetCanCollid(c->z)) continue;
        // An object of collisionType 0 still marks the static as tested but runs no test on it.
        if (o.collisionType != 0) {
          if (moving) {
            o.TestMovingAgainstStaticCircle(c, layerIndex_);
          } else {
            o.TestRestingAgainstStaticCircle(c, layerIndex_);
          }
        }
        c->tested = 1;
      }
      for (int32_t i = 0; i < cell.staticLineSegments.GetCount(); ++i) {
        StaticCollisionLineSegment* l = GetStaticLineSegment(cell.staticLineSegments[i]);
        if (!l || l->tested || !o.GetCanCollid(l->z)) continue;
        if (o.collisionType != 0) {
          if (moving) {
            o.TestMovingAgainstStaticSegment(l, layerIndex_);
          } else {
            o.TestRestingAgainstStaticSegment(l, layerIndex_);
          }
        }
        l->tested = 1;
      }
    }
  }
}

// ---- The layer record ----

void CollisionLayer::Save(Core::File& file) const {
  // Record order: the four free lists, then each kind's capacity, counter and present objects in
  // slot order, then the layer counter, the layer index, the rectangle, the point and the grid.
  // Load reads the same order.
  SaveSlotList(file, freeDynamicSlots_);
  SaveSlotList(file, EmptySlots(staticCircles_, circleCounter_));
  SaveSlotList(file, EmptySlots(staticLineSegments_, lineSegmentCounter_));
  SaveSlotList(file, EmptySlots(tileMaps_, tileMapCounter_));
  file.WriteInt32(dynamicCapacity_);
  file.WriteInt32(dynamicCounter_);
  for (int32_t s = 1; s < dynamicCounter_; ++s)
    if (const DynamicObject* o = GetDynamicObject(s)) o->Save(file);
  file.WriteInt32(circleCapacity_);
  file.WriteInt32(circleCounter_);
  for (int32_t s = 1; s < circleCounter_; ++s)
    if (const StaticCollisionCircle* c = GetStaticCircle(s)) c->Save(file);
  file.WriteInt32(lineSegmentCapacity_);
  file.WriteInt32(lineSegmentCounter_);
  for (int32_t s = 1; s < lineSegmentCounter_; ++s)
    if (const StaticCollisionLineSegment* l = GetStaticLineSegment(s)) l->Save(file);
  file.WriteInt32(tileMapCapacity_);
  file.WriteInt32(tileMapCounter_);
  for (int32_t s = 1; s < tileMapCounter_; ++s)
    if (const TileMap* t = GetTileMap(s)) t->Save(file);
  file.WriteUInt8(LayerIndexCounter);
  file.WriteUInt8(layerIndex_);
  rectangle_.Save(file);
  point_.Save(file);
  grid_.Save(file);
}

bool CollisionLayer::Load(Core::File& file) {
  // All four free lists come first in the stream, and each kind's checks need its own list.
  std::vector<int32_t> freeLists[4];
  const int32_t maxSlots[4] = {kMaxDynamicObjectSlot, kMaxStaticCircleSlot, kMaxStaticLineSegmentSlot,
                               kMaxTileMapSlot};
  for (int i = 0; i < 4; ++i)
    if (!LoadSlotList(file, freeLists[i], maxSlots[i])) return false;

  // Dynamic objects.
  int32_t capacity = 0;
  int32_t counter = 0;
  file.ReadInt32(capacity);
  if (!file.ReadInt32(counter)) return false;
  if (!CapacityValid(capacity, counter, MaxCapacity(kMaxDynamicObjectSlot, kDynamicGrowth)) ||
      !SlotListValid(freeLists[0], counter)) {
    file.SetFailed();
    return false;
  }
  dynamicObjects_.assign(static_cast<std::size_t>(capacity), nullptr);
  dynamicCapacity_ = capacity;
  dynamicCounter_ = counter;
  freeDynamicSlots_ = freeLists[0];
  const std::set<int32_t> freeDynamic(freeLists[0].begin(), freeLists[0].end());
  const int64_t records = static_cast<int64_t>(counter - 1) - static_cast<int64_t>(freeDynamic.size());
  const int64_t remaining = file.GetRemaining();
  // 458 bytes is the smallest dynamic record. Too large a record count fails here, before any
  // object is allocated.
  if (remaining >= 0 && records * kMinDynamicRecordBytes > remaining) {
    file.SetFailed();
    return false;
  }
  for (int32_t s = 1; s < counter; ++s) {
    if (freeDynamic.count(s)) continue;
    DynamicObject* object = new ("Collision_Layer", __LINE__) DynamicObject(DynamicObject::ForLoading());
    dynamicObjects_[static_cast<std::size_t>(s)] = object;
    if (!object->Load(file)) return false;
    // The stored slot must match the slot being read, so the object's slotIndex, the free list and
    // any handles all agree.
    if (object->slotIndex != s) {
      file.SetFailed();
      return false;
    }
  }

  // The minimum record sizes are 30 bytes for circles, 34 for segments and 61 for tile maps; they
  // are used by the same remaining-bytes check as above.
  if (!LoadStaticSlots(file, staticCircles_, circleCapacity_, circleCounter_, freeLists[1], kMaxStaticCircleSlot,
                       kStaticGrowth, 30) ||
      !LoadStaticSlots(file, staticLineSegments_, lineSegmentCapacity_, lineSegmentCounter_, freeLists[2],
                       kMaxStaticLineSegmentSlot, kStaticGrowth, 34) ||
      !LoadStaticSlots(file, tileMaps_, tileMapCapacity_, tileMapCounter_, freeLists[3], kMaxTileMapSlot,
                       kStaticGrowth, 61))
    return false;

  uint8_t layerCounter = 0;
  // The layer counter is held locally and written to the global only after every check passes, so
  // a failed load leaves LayerIndexCounter untouched.
  file.ReadUInt8(layerCounter);
  file.ReadUInt8(layerIndex_);
  rectangle_.Load(file);
  point_.Load(file);
  // IsFailed also catches the reads above whose results were not checked one by one.
  if (file.IsFailed() || !grid_.Load(file)) return false;

  // Every slot the grid and the candidates name must lie within its array.
  bool slotsValid = grid_.IdsWithin(dynamicCounter_, circleCounter_, lineSegmentCounter_);
  for (int32_t s = 1; s < dynamicCounter_ && slotsValid; ++s) {
    if (const DynamicObject* o = GetDynamicObject(s))
      for (int32_t candidate : o->candidates) slotsValid = slotsValid && candidate < dynamicCounter_;
  }
  if (!slotsValid) {
    file.SetFailed();
    return false;
  }
  LayerIndexCounter = layerCounter;
  return true;
}

}  // namespace Collision2D
