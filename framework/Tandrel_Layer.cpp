/*
 * Holds a layer's game objects, its scene node transform and its static collision shapes. Objects
 * are queued by AddGameObject or InsertGameObject and by RemoveGameObject or EraseGameObject, with
 * the name lists updated at once. Only UpdatePass moves queued objects into or out of the id-keyed
 * map and the scene node, calling OnStart and OnEnd. Static shapes come from AddStaticLineSegment
 * and AddStaticCircle, which the text reader feeds from a file, and they can be shown by Circle
 * and Line objects added as ordinary objects. Save and Load handle the fields in one fixed order,
 * so the two must change together.
 */
#include "framework/Tandrel_Layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <memory>
#include <string>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Line.h"
#include "math/Math_Circle2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Matrix4x4.h"
#include "network/Tandrel_Network.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

// The smaller of the two slot limits, so a single bound serves both the line-segment and the
// circle section of the reader.
const int32_t Layer::kMaxStaticEntries =
    std::min(Collision2D::kMaxStaticLineSegmentSlot, Collision2D::kMaxStaticCircleSlot);

namespace {

// Null when there is no game instance; every caller here checks the result before use.
Collision2D::CollisionEngine* Collision() {
  Game* game = Game::GetInstance();
  return game ? game->GetCollisionEngine() : nullptr;
}

// Null without a game; callers treat that as failure: a networked add is refused, a networked
// removal is not queued, and a network clone returns null.
KelNet* Network() {
  Game* game = Game::GetInstance();
  return game ? game->GetNetworkEngine() : nullptr;
}

// A depth read as a float: truncated toward zero, then its low byte. Values
// no 32-bit integer can hold give 0, as the processor's conversion does.
uint8_t DepthByte(float z) {
  // NaN fails both comparisons and also gives 0. Example: 300.7 truncates to 300 (0x12C), whose
  // low byte is 44; -1.5 truncates to -1 (0xFFFFFFFF), giving 255.
  if (!(z > -2147483649.0f && z < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(z)) & 0xFFu);
}

// Design note: the static collision file.
//   <word> <segment count> { x1 s y1 s x2 s y2 s z s userId } <word>
//   <circle count> { x s y s radius s z s userId }
// Items are read by formatted extraction (blanks skipped before each);
// every separator s is one non-blank character of any kind. The counts are
// integers. Reading stops at the first item that does not convert (or at
// the end of the file): the entries read before stay, nothing is invented
// for the rest. A count above what a collision layer can hold is a bad
// file too; at most that many entries are read.
class StaticCollisionReader {
 public:
  // Keeps a reference to the path, so the string must outlive the reader, as it does in
  // ReadInformation_StaticCollision.
  StaticCollisionReader(Layer& layer, const Core::String& path) : layer_(layer), path_(path) {}

  bool Read() {
    // Only a regular file is opened: a pipe would hold the level's build
    // for ever.
    PAL::FileOpenError error;
    file_.reset(PAL::OpenFileForReading(path_.c_str(), &error));
    // file_ owns the FILE from here on and closes it with fclose when the reader is destroyed.
    if (!file_) return Fail(("cannot be opened (" + error.reason + ")").c_str());
    // The buffer lives only on this stack frame; in_ is detached again before it goes out of
    // scope, so the stream never keeps a pointer to a dead buffer.
    __gnu_cxx::stdio_filebuf<char> buffer(file_.get(), std::ios::in);
    in_.rdbuf(&buffer);
    const bool read = ReadSections();
    in_.rdbuf(nullptr);
    return read;
  }

 private:
  // Each entry is handed to the layer as soon as it converts, so a later failure leaves the
  // earlier entries in place.
  bool ReadSections() {
    int32_t count = 0;
    if (!ReadHeader(count)) return Fail("has no line-segment count");
    for (int32_t i = 0; i < count; ++i) {
      float x1, y1, x2, y2, z;
      int32_t userId;
      // The && chain stops at the first failed extraction. Example: "10,20,30,40,1.5,7" gives a
      // segment from (10,20) to (30,40), depth byte 1, user id 7.
      if (!(Number(x1) && Separator() && Number(y1) && Separator() && Number(x2) && Separator() && Number(y2) &&
            Separator() && Number(z) && Separator() && Integer(userId))) {
        return Fail("has a line segment that does not read");
      }
      layer_.AddStaticLineSegment(Math::Point2D(x1, y1), Math::Point2D(x2, y2), DepthByte(z), userId);
    }
    // With a claimed count above the limit, exactly kMaxStaticEntries segments have been added
    // before this failure, and the circle section is not read.
    if (bounded_) return Fail("claims more line segments than a layer holds");
    if (!ReadHeader(count)) return Fail("has no circle count");
    for (int32_t i = 0; i < count; ++i) {
      float x, y, radius, z;
      int32_t userId;
      if (!(Number(x) && Separator() && Number(y) && Separator() && Number(radius) && Separator() && Number(z) &&
            Separator() && Integer(userId))) {
        return Fail("has a circle that does not read");
      }
      layer_.AddStaticCircle(Math::Point2D(x, y), radius, DepthByte(z), userId);
    }
    if (bounded_) return Fail("claims more circles than a layer holds");
    return true;
  }

  // The section's word (not inspected) and its count, bounded.
  bool ReadHeader(int32_t& count) {
    // Any blank-delimited token is accepted as the section word and then discarded.
    std::string word;
    if (!(in_ >> word)) return false;
    // A negative count converts fine and makes the following loop run zero times, without a
    // failure.
    if (!Integer(count)) return false;
    if (count > Layer::kMaxStaticEntries) {
      count = Layer::kMaxStaticEntries;
      bounded_ = true;
    }
    return true;
  }
  // A failed extraction sets the stream's failbit, which is never cleared, so every later read
  // fails as well.
  bool Number(float& value) { return static_cast<bool>(in_ >> value); }
  bool Integer(int32_t& value) { return static_cast<bool>(in_ >> value); }
  // Extracting a char skips blanks first, so the separator is the next non-blank character; at end
  // of file it fails.
  bool Separator() {
    char c;
    return static_cast<bool>(in_ >> c);
  }
  // Always false, so callers can write `return Fail(...)`.
  bool Fail(const char* what) {
    PAL::ReportFileProblem("Static collision file \"%s\" %s.", path_.c_str(), what);
    return false;
  }

  Layer& layer_;
  const Core::String& path_;
  // unique_ptr never calls the deleter on null, so a failed open closes nothing.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  // Built without a buffer; one is attached only for the duration of Read.
  std::istream in_{nullptr};
  // Set by ReadHeader when a count was capped; checked after each section's loop.
  bool bounded_ = false;
};

}  // namespace

// ---- Construction ----

Layer::Layer() : node_(new ("Tandrel_Layer", __LINE__) Engine::TransformationGroup()) { RebuildTransform(); }

// Unlike the default constructor, this one asks the collision engine for a layer of its own.
Layer::Layer(float zOrder) : node_(new ("Tandrel_Layer", __LINE__) Engine::TransformationGroup()), zOrder_(zOrder) {
  if (Collision2D::CollisionEngine* collision = Collision()) {
    // The engine's layer number is cut to its low 8 bits; with no engine, collisionId_ stays 0.
    collisionId_ = static_cast<uint8_t>(collision->AddLayer());
  }
  // Applies zOrder_ to the node at once, so the node matches the fields from the start.
  RebuildTransform();
}

// Qualified call, so this class's Release runs; the released_ flag makes it a no-op when Release
// was already called.
Layer::~Layer() { Layer::Release(); }

// Uses the default constructor, so no collision layer is created here.
Core::Object* Layer::Create() { return new ("Tandrel_Layer", __LINE__) Layer(); }

void Layer::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Layer"); }

void Layer::OnUpdate(float) {}

void Layer::Release() {
  // A second call does nothing, including the one made by the destructor.
  if (released_) return;
  for (auto& entry : objects_) {
    // Objects are released but stay in objects_ and the pending lists.
    if (entry.second) entry.second->Release();
  }
  if (Collision2D::CollisionEngine* collision = Collision()) collision->RemoveStaticObjects(collisionId_);
  released_ = true;
}

// ---- Properties ----

void Layer::RebuildTransform() {
  // Product of translation, rotation and scale; every setter below calls this, so the node always
  // reflects all four fields.
  node_->SetLocalTransform(Math::TranslationMatrix4x4(0.0f, 0.0f, zOrder_) * Math::RotationZMatrix4x4(rotation_) *
                           Math::ScalingMatrix4x4(scaleX_, scaleY_, 1.0f));
}

void Layer::SetZOrder(float z) {
  zOrder_ = z;
  RebuildTransform();
}

void Layer::SetScale(float x, float y) {
  scaleX_ = x;
  scaleY_ = y;
  RebuildTransform();
}

void Layer::SetRotation(float degrees) {
  rotation_ = degrees;
  RebuildTransform();
}

void Layer::SetCollisionProperties(const Math::Point2D& origin, int32_t width, int32_t height, int32_t cellSize) {
  if (Collision2D::CollisionEngine* collision = Collision()) {
    // The values are stored below even without an engine, so Save still records them.
    collision->SetLayerGrid(collisionId_, origin, width, height, cellSize);
  }
  partitionOrigin_ = origin;
  partitionWidth_ = width;
  partitionHeight_ = height;
  partitionCellSize_ = cellSize;
}

// ---- Objects ----

bool Layer::AddGameObject(GameObject* object, bool networked, KelPlayer* owner) {
  // A non-null GetLayer means the object already belongs to a layer, this one included, so a
  // second add is refused.
  if (!object || object->GetLayer() || object->IsReleased()) return false;
  if (Collision2D::CollisionEngine* collision = Collision()) {
    const uint32_t handle = object->GetCollisionId();
    // The collision object is placed before queuing, so collision sees it where the object stands.
    collision->SetObjectPosition(handle, object->GetPosition());
    collision->SetObjectOrientation(handle, object->GetRotationAngle());
    const Collision2D::DecodedHandle decoded = Collision2D::DecodeCollisionHandle(handle);
    // Only a dynamic object whose handle names this layer's collision layer has its motion reset.
    if (decoded.kind == Collision2D::HandleKind::DynamicObject && decoded.layerIndex == collisionId_) {
      // Entering the layer sweeps nothing.
      if (Collision2D::DynamicObject* dynamic = collision->GetDynamicObject(handle)) dynamic->ResetMotion();
    }
  }
  if (networked) {
    KelNet* net = Network();
    // On a failed network registration the collision steps above have already run, but the object
    // is not queued and false is returned.
    if (!net || !net->AddNetworkObject(object, index_, owner)) return false;
  }
  InsertGameObject(object);
  return true;
}

// Does no checks beyond null and no collision setup; callers that skip AddGameObject bypass its
// refusals.
void Layer::InsertGameObject(GameObject* object) {
  if (!object) return;
  object->SetLayer(this);
  pendingAdditions_.emplace_back(object);
  // Listed by name at once, so GetGameObjectsByName finds the object before UpdatePass adds it to
  // objects_.
  names_[object->GetName()].push_back(object);
}

void Layer::RemoveGameObject(GameObject* object) {
  if (!object || object->GetLayer() != this || object->IsReleased()) return;
  // An object with a network owner is queued for removal only on the host and only when the
  // network accepts; otherwise the call does nothing.
  if (object->HasNetworkOwner()) {
    KelNet* net = Network();
    if (net && net->IsHost() && net->RemoveNetworkObject(object)) EraseGameObject(object);
    return;
  }
  EraseGameObject(object);
}

void Layer::EraseGameObject(GameObject* object) {
  if (!object) return;
  // Queued even when the name is not listed; the name lookup below only affects the name lists.
  pendingRemovals_.emplace_back(object);
  auto it = names_.find(object->GetName());
  if (it == names_.end()) return;
  std::vector<GameObject*>& list = it->second;
  auto found = std::find(list.begin(), list.end(), object);
  if (found != list.end()) list.erase(found);
  // Empty lists are erased, so names_ never keeps a name with no objects.
  if (list.empty()) names_.erase(it);
}

void Layer::RenameGameObject(GameObject* object, const Core::String& oldName, const Core::String& newName) {
  auto it = names_.find(oldName);
  // An unknown old name leaves everything unchanged.
  if (it == names_.end()) return;
  std::vector<GameObject*>& list = it->second;
  auto found = std::find(list.begin(), list.end(), object);
  // An object already on its way out is not listed again.
  if (found == list.end()) return;
  list.erase(found);
  if (list.empty()) names_.erase(it);
  // The object goes to the end of the new name's list.
  names_[newName].push_back(object);
}

void Layer::GetGameObjects(std::vector<GameObject*>& list) const {
  list.clear();
  // The map iterates in ascending id order, so the result is sorted by id.
  for (const auto& entry : objects_) list.push_back(entry.second.Get());
}

void Layer::GetGameObjectsByName(const Core::String& name, std::vector<GameObject*>& list) const {
  list.clear();
  auto it = names_.find(name);
  // A copy of the name's list, in the order objects were added or renamed into it.
  if (it != names_.end()) list = it->second;
}

GameObject* Layer::AddNetworkGameObject(const Core::String& networkName, KelPlayer* owner) {
  KelNet* net = Network();
  // Only a host with an active session may create networked clones.
  if (!net || !net->IsSessionActive() || !net->IsHost()) return nullptr;
  GameObject* source = net->FindNamedObject(networkName);
  if (!source) return nullptr;
  Core::SmartPointer<GameObject> clone = source->Clone();
  // The clone carries the template's network name so the network can match it.
  clone->SetNetworkName(source->GetNetworkName());
  AddGameObject(clone.Get(), true, owner);
  // AddGameObject's result is not used; success is read from the clone's layer, which only
  // InsertGameObject sets here.
  return clone->GetLayer() == this ? clone.Get() : nullptr;
}

// ---- Static collision ----

void Layer::AddStaticLineSegment(const Math::Point2D& p1, const Math::Point2D& p2, uint8_t z, int32_t userId) {
  Collision2D::CollisionEngine* collision = Collision();
  if (!collision) return;
  auto* shape = new ("Tandrel_Layer", __LINE__) Collision2D::StaticCollisionLineSegment();
  // The shape gets its geometry, depth byte and user id before it is offered to the engine.
  shape->SetLineSegment(new Math::LineSegment2D(p1, p2));
  shape->SetZCollision(z);
  shape->SetUserId(userId);
  // Refused (layer full): the shape is still ours.
  if (collision->AddObject(shape, collisionId_, Math::Point2D()) == 0) delete shape;
}

void Layer::AddStaticCircle(const Math::Point2D& center, float radius, uint8_t z, int32_t userId) {
  Collision2D::CollisionEngine* collision = Collision();
  if (!collision) return;
  auto* shape = new ("Tandrel_Layer", __LINE__) Collision2D::StaticCollisionCircle();
  shape->SetCircle(new Math::Circle2D(center, radius));
  shape->SetZCollision(z);
  shape->SetUserId(userId);
  // Same rule as for line segments: a refused shape is deleted here.
  if (collision->AddObject(shape, collisionId_, Math::Point2D()) == 0) delete shape;
}

Core::String Layer::GetStaticCollisionPath(uint32_t level, uint32_t layer) {
  // Example: level 2, layer 3 gives "level2_layer3.txt".
  const std::string name = "level" + std::to_string(level) + "_layer" + std::to_string(layer) + ".txt";
  return Core::String(PAL::ResourcePath("Layers Collisions", name));
}

bool Layer::ReadInformation_StaticCollision(const Core::String& path) {
  // The reader lives only for this call and refers to both this layer and the caller's path.
  StaticCollisionReader reader(*this, path);
  return reader.Read();
}

// The static shapes are shown by circle and line objects of this layer.
// Entry k of a shown list stands for slot k + 1 of its kind (an empty slot
// keeps a null entry), so switching the display on again shows only the
// shapes added since.
void Layer::SetVisibleCollisionData(bool visible) {
  // Only the flag changes when hiding; the loops below run only when showing.
  showCollisionData_ = visible;
  if (!visible) {
    for (auto& shown : shownCircles_) {
      // Each shown object is destroyed; null placeholders for empty slots are skipped.
      if (shown) shown->Destroy();
    }
    for (auto& shown : shownLineSegments_) {
      if (shown) shown->Destroy();
    }
    // Emptied lists make the next show start again from slot 1.
    shownCircles_.clear();
    shownLineSegments_.clear();
    return;
  }
  Collision2D::CollisionEngine* collision = Collision();
  Collision2D::CollisionLayer* layer = collision ? collision->GetLayer(collisionId_) : nullptr;
  if (!layer) return;
  // Slots are numbered from 1. Example: with three circles already shown, covering slots 1 to 3,
  // the loop resumes at slot 4.
  for (int32_t slot = static_cast<int32_t>(shownCircles_.size()) + 1; slot < layer->GetCirclesNumber(); ++slot) {
    const Collision2D::StaticCollisionCircle* shape = layer->GetStaticCircle(slot);
    const Math::Circle2D* circle = shape ? shape->GetCircle() : nullptr;
    if (!circle) {
      // A null placeholder keeps entry k aligned with slot k + 1.
      shownCircles_.emplace_back();
      continue;
    }
    Core::SmartPointer<GameObject> shown = new ("Tandrel_Layer", __LINE__) Circle(circle->GetRadius());
    shown->SetPosition(circle->GetCenter());
    shown->SetVisible(true);
    shown->SetModulationColor(collisionDataColor_);
    // Added as an ordinary object, so it appears only after the next UpdatePass.
    AddGameObject(shown.Get());
    shownCircles_.push_back(shown);
  }
  for (int32_t slot = static_cast<int32_t>(shownLineSegments_.size()) + 1; slot < layer->GetLineSegmentsNumber();
       ++slot) {
    const Collision2D::StaticCollisionLineSegment* shape = layer->GetStaticLineSegment(slot);
    const Math::LineSegment2D* segment = shape ? shape->GetLineSegment() : nullptr;
    if (!segment) {
      shownLineSegments_.emplace_back();
      continue;
    }
    Core::SmartPointer<GameObject> shown = new ("Tandrel_Layer", __LINE__) Line(segment->GetPointA(), segment->GetPointB());
    shown->SetVisible(true);
    shown->SetModulationColor(collisionDataColor_);
    AddGameObject(shown.Get());
    shownLineSegments_.push_back(shown);
  }
}

void Layer::SetCollisionDataColor(const Math::Color& color) {
  collisionDataColor_ = color;
  // The new colour goes both to objects shown later and to those already shown, skipping
  // placeholders.
  for (auto& shown : shownCircles_) {
    if (shown) shown->SetModulationColor(color);
  }
  for (auto& shown : shownLineSegments_) {
    if (shown) shown->SetModulationColor(color);
  }
}

// ---- Passes ----

void Layer::UpdatePass(float dt) {
  // Index loops: OnStart and OnEnd may queue further additions and
  // removals, which this same pass takes in.
  for (size_t i = 0; i < pendingAdditions_.size(); ++i) {
    // A copy, not a reference: OnStart may append to pendingAdditions_ and reallocate it.
    Core::SmartPointer<GameObject> object = pendingAdditions_[i];
    node_->AddChild(object->GetSceneNode());
    // Keyed by GetID; an object sharing an id replaces the earlier map entry.
    objects_[object->GetID()] = object;
    // Called once the object is in the map and the scene, so OnStart already sees it among the
    // current objects.
    object->OnStart();
  }
  pendingAdditions_.clear();

  // Removals run after additions, so an object added and removed in one frame gets OnStart, then
  // OnEnd.
  for (size_t i = 0; i < pendingRemovals_.size(); ++i) {
    Core::SmartPointer<GameObject> object = pendingRemovals_[i];
    node_->RemoveChild(object->GetSceneNode());
    auto it = objects_.find(object->GetID());
    // The map entry is erased only if it is this object, so a different object holding the same id
    // stays.
    if (it != objects_.end() && it->second == object) objects_.erase(it);
    object->OnEnd();
    object->Release();
  }
  pendingRemovals_.clear();

  // Runs after both queues are drained, so it sees this frame's membership.
  OnUpdate(dt);

  // The objects are held for the pass: one may drop another's last
  // reference elsewhere while it runs.
  std::vector<Core::SmartPointer<GameObject>> objects;
  objects.swap(passScratch_);  // reuses the capacity of earlier frames
  for (auto& entry : objects_) objects.push_back(entry.second);
  for (auto& object : objects) object->FrameUpdate(dt);
  // Cleared before the swap back, so the scratch vector keeps capacity but no objects between
  // frames.
  objects.clear();
  passScratch_.swap(objects);
}

void Layer::PostUpdatePass(float dt) {
  for (auto& entry : objects_) {
    // Held for the call so the object survives its own step; remotely driven objects skip this
    // step, while TransformPass covers all.
    Core::SmartPointer<GameObject> object = entry.second;
    if (!object->IsRemotelyDriven()) object->PostUpdate(dt);
  }
}

void Layer::PrePhysicsPass(float dt) {
  for (auto& entry : objects_) {
    Core::SmartPointer<GameObject> object = entry.second;
    if (!object->IsRemotelyDriven()) object->PrePhysicsUpdate(dt);
  }
}

void Layer::TransformPass() {
  for (auto& entry : objects_) entry.second->UpdateTransform();
}

void Layer::EndObjects() {
  // OnEnd only: objects are neither removed nor released, and pending additions are not included.
  for (auto& entry : objects_) {
    Core::SmartPointer<GameObject> object = entry.second;
    object->OnEnd();
  }
}

// ---- Saved-game record ----

bool Layer::CheckLoadedObjects(std::vector<GameObject*>& objects,
                               std::unordered_set<const GameObject*>& seen) const {
  // Owned means present, attached to this layer and not released.
  auto own = [this](const GameObject* object) { return object && object->GetLayer() == this && !object->IsReleased(); };
  std::unordered_set<const GameObject*> mine;
  std::vector<GameObject*> order;
  for (const auto& entry : objects_) {
    GameObject* object = entry.second.Get();
    // Each map entry must be owned, stored under its own id and listed only once.
    if (!own(object) || object->GetID() != entry.first || !mine.insert(object).second) return false;
    order.push_back(object);
  }
  for (const auto& object : pendingAdditions_) {
    // An arriving object must not also be current.
    if (!own(object.Get()) || !mine.insert(object.Get()).second) return false;
    order.push_back(object.Get());
  }
  // A leaving object is current or arriving, and no longer findable by
  // name: the name lists must not outlive it.
  std::unordered_set<const GameObject*> leaving;
  for (const auto& object : pendingRemovals_) {
    // A leaving object must already be current or arriving.
    if (!mine.count(object.Get())) return false;
    leaving.insert(object.Get());
  }
  std::unordered_set<const GameObject*> listed;
  for (const auto& entry : names_) {
    for (const GameObject* object : entry.second) {
      // A listed object must be current or arriving, not leaving, under its own name, and in only
      // one list.
      if (!mine.count(object) || leaving.count(object) || object->GetName() != entry.first ||
          !listed.insert(object).second) {
        return false;
      }
    }
  }
  for (GameObject* object : order) {
    // On a duplicate, the objects entered before it stay in `seen` and `objects`.
    if (!seen.insert(object).second) return false;
    objects.push_back(object);
  }
  return true;
}

void Layer::Save(Core::File& file) {
  // Load reads these fields in exactly this order.
  file.WriteString(name_);
  file.WriteFloat(zOrder_);
  file.WriteFloat(scaleX_);
  file.WriteFloat(scaleY_);
  file.WriteFloat(rotation_);
  file.WriteInt32(index_);
  file.WriteBool(released_);
  file.WriteUInt8(collisionId_);

  // Name lists: their count, then for each name the string, the list length and the objects.
  file.WriteCount(names_.size());
  for (auto& entry : names_) {
    file.WriteString(entry.first);
    file.WriteCount(entry.second.size());
    for (GameObject* object : entry.second) file.WriteObject(object);
  }
  // Current objects as id and object pairs, in id order.
  file.WriteCount(objects_.size());
  for (auto& entry : objects_) {
    file.WriteInt32(entry.first);
    file.WriteObject(entry.second.Get());
  }
  file.WriteCount(pendingAdditions_.size());
  for (auto& object : pendingAdditions_) file.WriteObject(object.Get());
  file.WriteCount(pendingRemovals_.size());
  for (auto& object : pendingRemovals_) file.WriteObject(object.Get());

  // Only the display flag and colours are written; the shown Circle and Line objects themselves
  // are not.
  file.WriteBool(showCollisionData_);
  file.WriteBool(showLayerPartition_);
  Math::WriteColor(file, collisionDataColor_);
  Math::WriteColor(file, layerPartitionColor_);
  Math::WriteVector2D(file, partitionOrigin_);
  file.WriteInt32(partitionWidth_);
  file.WriteInt32(partitionHeight_);
  file.WriteInt32(partitionCellSize_);
}

void Layer::Load(Core::File& file) {
  file.ReadString(name_);
  file.ReadFloat(zOrder_);
  file.ReadFloat(scaleX_);
  file.ReadFloat(scaleY_);
  file.ReadFloat(rotation_);
  file.ReadInt32(index_);
  file.ReadBool(released_);
  file.ReadUInt8(collisionId_);
  // The node follows the loaded z order, scale and rotation.
  RebuildTransform();

  // Each count is checked against what remains before anything is read.
  int32_t nameCount = 0;
  if (file.ReadCount(nameCount, 8)) {
    for (int32_t i = 0; i < nameCount && file.Good(); ++i) {
      Core::String name;
      file.ReadString(name);
      int32_t listLength = 0;
      // A bad list length ends the name section; the later sections are still attempted.
      if (!file.ReadCount(listLength, 1)) break;
      std::vector<GameObject*>& list = names_[name];
      for (int32_t k = 0; k < listLength && file.Good(); ++k) {
        // Null objects are skipped, so a list can end up shorter than its stored length.
        if (GameObject* object = file.ReadObjectAs<GameObject>()) list.push_back(object);
      }
    }
  }
  int32_t objectCount = 0;
  if (file.ReadCount(objectCount, 5)) {
    for (int32_t i = 0; i < objectCount && file.Good(); ++i) {
      int32_t id = 0;
      file.ReadInt32(id);
      GameObject* object = file.ReadObjectAs<GameObject>();
      if (!object) continue;
      // Keyed by the saved id rather than GetID; CheckLoadedObjects tests that the two agree.
      objects_[id] = object;
      // Attached to the scene as UpdatePass would, but OnStart is not called.
      node_->AddChild(object->GetSceneNode());
    }
  }
  for (auto* pending : {&pendingAdditions_, &pendingRemovals_}) {
    int32_t count = 0;
    // Additions first, then removals, as Save writes them; a bad additions count also skips the
    // removals.
    if (!file.ReadCount(count, 1)) break;
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      if (GameObject* object = file.ReadObjectAs<GameObject>()) pending->emplace_back(object);
    }
  }
  file.ReadBool(showCollisionData_);
  file.ReadBool(showLayerPartition_);
  Math::ReadColor(file, collisionDataColor_);
  Math::ReadColor(file, layerPartitionColor_);
  // Then the grid values, read into the fields only; the collision engine's grid is not set here.
  partitionOrigin_.Load(file);
  file.ReadInt32(partitionWidth_);
  file.ReadInt32(partitionHeight_);
  file.ReadInt32(partitionCellSize_);
}

}  // namespace Tandrel
