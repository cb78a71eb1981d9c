/*
 * Owns a list of collision layers and forwards work to them: layers are added, updated in list
 * order, and reached by index. Handle-based calls decode the handle into kind, layer index and
 * slot, resolve the layer, then ask that layer for the slot array of the decoded kind. Setters
 * that serve several classes pick the target with dynamic_cast. Clear deletes every layer and
 * resets the library-wide counters. Load appends layers read from a snapshot; on any failure it
 * deletes what it read and restores the counters it saved first, leaving layers_ untouched.
 */
#include "collision/Collision_Engine.h"

#include <algorithm>

#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace Collision2D {

namespace {

// The smallest layer record: four empty free lists, four capacities and
// counters, the two index bytes, rectangle, point and grid header.
constexpr int32_t kMinLayerRecordBytes = 16 + 32 + 2 + 16 + 8 + 28;

// The library-wide values a snapshot sets; kept aside so that a failed
// load can put them back.
struct LibraryCounters {
  // Each initializer reads the live library value when an instance is constructed, so declaring
  // one captures all five counters at that moment.
  int32_t maximumInterpolation = MaximumInterpolationValue;
  uint8_t layerIndex = LayerIndexCounter;
  uint32_t staticCircles = StaticCollisionCircle::GetIdCounter();
  uint32_t staticLineSegments = StaticCollisionLineSegment::GetIdCounter();
  int32_t tileMaps = TileMap::GetIdCounter();

  void Restore() const {
    MaximumInterpolationValue = maximumInterpolation;
    LayerIndexCounter = layerIndex;
    StaticCollisionCircle::SetIdCounter(staticCircles);
    StaticCollisionLineSegment::SetIdCounter(staticLineSegments);
    TileMap::SetIdCounter(tileMaps);
  }
};

}  // namespace

// Unregisters the engine from the script side, then Clear deletes the owned layers and resets the
// library-wide counters.
CollisionEngine::~CollisionEngine() {
  Core::ForgetScriptObject(this);
  Clear();
}

void CollisionEngine::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CollisionEngine"); }

// The engine owns its layers and deletes them here; the layer counter and the static circle,
// segment and tile map id counters restart as well.
void CollisionEngine::Clear() {
  for (CollisionLayer* layer : layers_) delete layer;
  layers_.clear();
  LayerIndexCounter = 0;
  StaticCollisionCircle::ResetIdCounter();
  StaticCollisionLineSegment::ResetIdCounter();
  TileMap::ResetIdCounter();
}

// Returns the new layer's index, size - 1: the first layer added after a Clear gets 0, the next 1.
int32_t CollisionEngine::AddLayer() {
  layers_.push_back(new ("Collision_Engine", __LINE__) CollisionLayer());
  return static_cast<int32_t>(layers_.size()) - 1;
}

void CollisionEngine::Update(float frameTime) {
  for (CollisionLayer* layer : layers_) layer->Update(frameTime);
}

// An out-of-range layer is ignored. The cell size is raised to at least kMinimumCellSize, and one
// row and column are added past the division so the remainder is covered: height 1000 with cell 64
// gives 1000 / 64 + 1 = 16 rows, but height 1024 gives 17.
void CollisionEngine::SetLayerGrid(uint32_t layerIndex, const Vector2D& origin, int32_t width, int32_t height,
                                   int32_t cellSize) {
  if (layerIndex >= layers_.size()) return;
  const int32_t cell = std::max(cellSize, kMinimumCellSize);
  const int32_t rows = height / cell + 1;
  const int32_t columns = width / cell + 1;
  layers_[layerIndex]->SetGrid(origin, width, height, rows, columns, static_cast<float>(cell));
}

// Negative or past-the-end indices give null, so every caller that looks a layer up gets null
// rather than a bad read.
CollisionLayer* CollisionEngine::GetLayer(int32_t index) const {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  return layers_[static_cast<std::size_t>(index)];
}

// A None handle is rejected before any layer lookup.
CollisionLayer* CollisionEngine::LayerOf(const DecodedHandle& decoded) const {
  if (decoded.kind == HandleKind::None) return nullptr;
  // A handle from before the last Clear may name a layer that is gone.
  return GetLayer(decoded.layerIndex);
}

// A null info yields handle 0, the same value returned when the layer is missing.
CollisionHandle CollisionEngine::AddObject(CollisionObjectInfo* info, uint8_t layerIndex, const Vector2D& position) {
  return info ? AddObject(info->GetObject(), layerIndex, position) : 0;
}

CollisionHandle CollisionEngine::AddObject(MainCollisionObject* object, uint8_t layerIndex,
                                           const Vector2D& position) {
  CollisionLayer* layer = GetLayer(layerIndex);
  return layer ? layer->AddObject(object, position) : 0;
}

CollisionHandle CollisionEngine::AddObjectCopy(CollisionHandle source, const Vector2D& position, void* userData) {
  const DecodedHandle decoded = DecodeCollisionHandle(source);
  CollisionLayer* layer = LayerOf(decoded);
  // Only the low 16 bits of the source handle are passed to the layer resolved from the full
  // handle.
  return layer ? layer->AddObjectCopy(source & 0xFFFFu, position, userData) : 0;
}

void CollisionEngine::RemoveObject(CollisionHandle handle) {
  const DecodedHandle d = DecodeCollisionHandle(handle);
  CollisionLayer* layer = LayerOf(d);
  if (!layer) return;
  // Kinds not listed, and handles whose layer no longer exists, remove nothing.
  switch (d.kind) {
    case HandleKind::StaticCircle: layer->RemoveStaticCircle(d.slot); break;
    case HandleKind::StaticLineSegment: layer->RemoveStaticLineSegment(d.slot); break;
    case HandleKind::TileMap: layer->RemoveTileMap(d.slot); break;
    case HandleKind::DynamicObject: layer->RemoveDynamicObject(d.slot); break;
    default: break;
  }
}

// Only static circles and static line segments are removed; tile maps and dynamic objects stay in
// the layer.
void CollisionEngine::RemoveStaticObjects(uint8_t layerIndex) {
  CollisionLayer* layer = GetLayer(layerIndex);
  if (!layer) return;
  layer->RemoveStaticCircles();
  layer->RemoveStaticLineSegments();
}

MainCollisionObject* CollisionEngine::GetObject(CollisionHandle handle) const {
  const DecodedHandle d = DecodeCollisionHandle(handle);
  const CollisionLayer* layer = LayerOf(d);
  if (!layer) return nullptr;
  // Null for a None handle, a missing layer, or a kind not listed here.
  switch (d.kind) {
    case HandleKind::StaticCircle: return layer->GetStaticCircle(d.slot);
    case HandleKind::StaticLineSegment: return layer->GetStaticLineSegment(d.slot);
    case HandleKind::TileMap: return layer->GetTileMap(d.slot);
    case HandleKind::DynamicObject: return layer->GetDynamicObject(d.slot);
    default: return nullptr;
  }
}

DynamicObject* CollisionEngine::GetDynamicObject(CollisionHandle handle) const {
  const DecodedHandle d = DecodeCollisionHandle(handle);
  // The kind is checked first, so a handle of any other kind returns null without resolving its
  // layer.
  if (d.kind != HandleKind::DynamicObject) return nullptr;
  const CollisionLayer* layer = LayerOf(d);
  return layer ? layer->GetDynamicObject(d.slot) : nullptr;
}

CollisionResults* CollisionEngine::GetCollisionResults(CollisionHandle handle) const {
  DynamicObject* object = GetDynamicObject(handle);
  return object ? &object->results : nullptr;
}

bool CollisionEngine::ObjectInCollision(CollisionHandle handle) const {
  const DynamicObject* object = GetDynamicObject(handle);
  // False for a handle that names no dynamic object; otherwise true when its results hold any
  // record.
  return object && object->results.HasAny();
}

void CollisionEngine::SetObjectPosition(CollisionHandle handle, const Vector2D& p) {
  // Every frame for every moving object: the handle's kind says which slot
  // array holds it, and each array holds its own class only.
  const DecodedHandle d = DecodeCollisionHandle(handle);
  const CollisionLayer* layer = LayerOf(d);
  if (!layer) return;
  // Only dynamic objects and tile maps take a position; other kinds are ignored. A dynamic object
  // stores p minus its centre.
  if (d.kind == HandleKind::DynamicObject) {
    if (DynamicObject* object = layer->GetDynamicObject(d.slot)) object->SetPosition(p);
  } else if (d.kind == HandleKind::TileMap) {
    if (TileMap* map = layer->GetTileMap(d.slot)) map->SetPosition(p);
  }
}

void CollisionEngine::SetObjectOldPosition(CollisionHandle handle, const Vector2D& p) {
  if (DynamicObject* d = GetDynamicObject(handle)) d->SetOldPosition(p);
}

void CollisionEngine::SetObjectOrientation(CollisionHandle handle, float degrees) {
  if (DynamicObject* d = GetDynamicObject(handle)) d->SetOrientation(degrees);
}

void CollisionEngine::SetObjectOldOrientation(CollisionHandle handle, float degrees) {
  if (DynamicObject* d = GetDynamicObject(handle)) d->SetOldOrientation(degrees);
}

void CollisionEngine::SetObjectCenter(CollisionHandle handle, const Vector2D& c) {
  MainCollisionObject* object = GetObject(handle);
  // For a dynamic object the stored position shifts so that position plus centre stays where it
  // was.
  if (auto* d = dynamic_cast<DynamicObject*>(object)) {
    d->SetCenter(c);
  } else if (auto* t = dynamic_cast<TileMap*>(object)) {
    t->SetCenter(c);
  }
}

uint32_t CollisionEngine::SetObjectZCollision(CollisionHandle handle, uint8_t z) {
  const DecodedHandle d = DecodeCollisionHandle(handle);
  MainCollisionObject* object = GetObject(handle);
  // Returns 0 when the handle names no object. A dynamic object stores depth 255 as 254.
  if (!object) return 0;
  if (auto* circle = dynamic_cast<StaticCollisionCircle*>(object)) {
    circle->SetZCollision(z);
  } else if (auto* segment = dynamic_cast<StaticCollisionLineSegment*>(object)) {
    segment->SetZCollision(z);
  } else if (auto* map = dynamic_cast<TileMap*>(object)) {
    map->SetZCollision(z);
  } else if (auto* dynamicObject = dynamic_cast<DynamicObject*>(object)) {
    dynamicObject->SetZCollision(z);
  }
  return MakeCollisionHandle(static_cast<uint32_t>(d.slot), d.layerIndex, d.z);
}

void CollisionEngine::SetObjectBoundingRectangle(CollisionHandle handle, const KelRect& r) {
  MainCollisionObject* object = GetObject(handle);
  // A dynamic object takes the rectangle as its frame rectangle; a tile map takes it as its
  // current rectangle.
  if (auto* d = dynamic_cast<DynamicObject*>(object)) {
    d->SetFrameRectangle(r);
  } else if (auto* t = dynamic_cast<TileMap*>(object)) {
    t->currentRect = r;
  }
}

KelRect CollisionEngine::GetObjectBoundingRectangle(CollisionHandle handle) const {
  MainCollisionObject* object = GetObject(handle);
  if (auto* d = dynamic_cast<DynamicObject*>(object)) return d->frameRectangle;
  if (auto* t = dynamic_cast<TileMap*>(object)) return t->rect;
  // Handles of other kinds, or naming nothing, give a default KelRect.
  return KelRect();
}

KelRect CollisionEngine::GetCurrentObjectBoundingRectangle(CollisionHandle handle) const {
  MainCollisionObject* object = GetObject(handle);
  if (auto* d = dynamic_cast<DynamicObject*>(object)) return d->currentBoundingRectangle;
  if (auto* t = dynamic_cast<TileMap*>(object)) return t->currentRect;
  return KelRect();
}

void CollisionEngine::SetMaximumInterpolationValue(int32_t value) {
  // Values below 2 are ignored and the previous maximum stays.
  if (value >= 2) MaximumInterpolationValue = value;
}

void CollisionEngine::Save(Core::File& file) const {
  // Writes the layer count, then each layer in list order, the order Load reads them back.
  file.WriteCount(layers_.size());
  for (const CollisionLayer* layer : layers_) layer->Save(file);
}

bool CollisionEngine::Load(Core::File& file) {
  const LibraryCounters before;
  std::vector<CollisionLayer*> read;
  auto fail = [&]() {
    for (CollisionLayer* layer : read) delete layer;
    before.Restore();
    file.SetFailed();
    return false;
  };
  int32_t count = 0;
  // The count is read with the smallest layer record size passed in; if that read fails, nothing
  // has been allocated yet and only the counters are restored.
  if (!file.ReadCount(count, kMinLayerRecordBytes)) return fail();
  for (int32_t i = 0; i < count; ++i) {
    read.push_back(new ("Collision_Engine", __LINE__) CollisionLayer(CollisionLayer::ForLoading()));
    // A layer that fails to load is already in read, so fail deletes it along with those before
    // it.
    if (!read.back()->Load(file)) return fail();
  }
  // Loaded layers are appended after any existing ones, so their indices start at the current
  // layer count.
  layers_.insert(layers_.end(), read.begin(), read.end());
  return true;
}

}  // namespace Collision2D
