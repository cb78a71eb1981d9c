// Tandrel::GameObject: the base of everything a layer holds (sprites,
// cameras, particle systems, circle and line objects, sounds, and through
// Tandrel::Sprite all of the game's own objects).
//
// An object owns a scene-graph node whose local matrix it rebuilds from its
// position, centre, angle, scale and z-order; it may own a collision object
// (named by its handle), a rigid body (named by its physics id), a script
// and managed objects; objects mounted on it follow its moves and turns.
// Its layer starts it, steps it once per frame in id order, and removes and
// releases it at the update pass after Destroy.
//
// Ownership of managed objects: they are reference counted like every
// Core::Object, and a script or another holder may still point at one when
// this object is released. The object therefore holds one reference to each
// and releases it, rather than deleting the object outright.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collision_Forward.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_TransformationGroup.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

namespace Collision2D {
class BRECT_C;
class CIR_C;
class CollisionObjectInfo;
class CollisionResults;
class DGEO_C;
class DynamicObject;
class LNS_C;
class TMAP_C;
class TileMap;
}  // namespace Collision2D

namespace Input {
class Keyboard;
class Mouse;
}  // namespace Input

namespace Physics2D {
class MassProperties;
class RigidBody;
class Force;
}  // namespace Physics2D

namespace Tandrel {

class Layer;
class KelPlayer;
class NetObjectID;

// Created by CreateComponentManager; nothing in this game uses one.
class KelComponentManager : public Core::Object {
 public:
  const char* GetClassName() const override { return "Tandrel::KelComponentManager"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

class GameObject : public Core::Object {
 public:
  GameObject();
  // The copy behind Clone: a new id and node, the source's name, pose,
  // appearance, lifetime, age and flags; no layer, support, mounted objects
  // or network owner; copies of the collision object and rigid body.
  GameObject(const GameObject& other);
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject() override;

  // Class-registry create function ("Tandrel::GameObject").
  static Core::Object* Create();
  // The id counter: every construction and copy takes the next id.
  static void ResetObjectIds();
  static int32_t GetObjectIdCounter();
  static void SetObjectIdCounter(int32_t value);

  // ---- Core::Object ----
  LuaScript* GetScript() override;
  void PushToScript(lua_State* state) override;
  GameObject* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::GameObject"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // ---- Game-object operations, in slot order ----
  // Asks the layer to remove the object at its next update pass.
  virtual void Destroy();
  virtual void ReservedHook() {}
  virtual void NetworkSave(Core::File& file);
  virtual void NetworkLoad(Core::File& file);
  virtual bool ReservedQuery() { return true; }
  virtual void NetworkSyncSend(Core::File& file);
  virtual void NetworkSyncReceive(Core::File& file);
  virtual void OnStart();
  virtual void OnEnd();
  // The per-frame step the layer calls: network smoothing or lifetime,
  // then Update, then ApplyColor.
  virtual void FrameUpdate(float dt);
  virtual void Update(float dt);
  virtual bool CreateComponentManager();
  // Detaches and frees everything the object holds; once only.
  virtual void Release();
  virtual void PostUpdate(float) {}
  virtual void PrePhysicsUpdate(float) {}
  virtual void ReservedFrameHook(float) {}
  virtual void ApplyColor(float) {}
  virtual void ReservedHook2() {}

  // ---- Identity ----
  int32_t GetID() const { return id_; }
  const Core::String& GetName() const { return name_; }
  void SetName(const Core::String& name);
  Layer* GetLayer() const { return layer_; }
  // Set and cleared by the layer only.
  void SetLayer(Layer* layer) { layer_ = layer; }
  Engine::TransformationGroup* GetSceneNode() const { return node_.Get(); }

  // ---- Transform ----
  void SetPosition(const Math::Point2D& point);
  void SetPosition(float x, float y) { SetPosition(Math::Point2D(x, y)); }
  void SetPositionX(float x) { SetPosition(Math::Point2D(x, position_.y)); }
  void SetPositionY(float y) { SetPosition(Math::Point2D(position_.x, y)); }
  // As SetPosition, but the collision object gets it as its old position.
  void SetOldPosition(const Math::Point2D& point);
  const Math::Point2D& GetPosition() const { return position_; }
  float GetPositionX() const { return position_.x; }
  float GetPositionY() const { return position_.y; }
  void SetRotationAngle(float degrees);
  void SetOldRotationAngle(float degrees);
  // SetPosition then SetRotationAngle (the Old forms: SetOldPosition then
  // SetOldRotationAngle), building the node matrix once, at the end: what a
  // rigid body's callback does every frame.
  void SetPose(const Math::Point2D& point, float degrees);
  void SetOldPose(const Math::Point2D& point, float degrees);
  float GetRotationAngle() const { return angle_; }
  void SetDirection(const Math::Vector2D& direction);
  void SetDirectionX(float x);
  void SetDirectionY(float y);
  Math::Vector2D GetDirection() const;
  float GetDirectionX() const { return GetDirection().x; }
  float GetDirectionY() const { return GetDirection().y; }
  void SetScale(float x, float y);
  void SetScaleX(float x) { SetScale(x, scaleY_); }
  void SetScaleY(float y) { SetScale(scaleX_, y); }
  Math::Vector2D GetScale() const { return Math::Vector2D(scaleX_, scaleY_); }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }
  void SetCenter(const Math::Point2D& center);
  void SetCenterX(float x) { SetCenter(Math::Point2D(x, center_.y)); }
  void SetCenterY(float y) { SetCenter(Math::Point2D(center_.x, y)); }
  const Math::Point2D& GetCenter() const { return center_; }
  float GetCenterX() const { return center_.x; }
  float GetCenterY() const { return center_.y; }
  // Reaches the node at the next UpdateTransform.
  void SetZOrder(float z) { zOrder_ = z; }
  float GetZOrder() const { return zOrder_; }
  // Node matrix := T(pos - centre, z) T(centre) R(angle) T(-centre) S(scale).
  void UpdateTransform();
  void SetTransformEnabled(bool on) { transformEnabled_ = on; }
  bool IsTransformEnabled() const { return transformEnabled_; }

  // ---- Appearance (stored here; ApplyColor of a subclass shows them) ----
  void SetVisible(bool visible);
  bool GetVisible() const;
  void SetModulationColor(const Math::Color& color) { color_ = color; }
  void SetModulationR(float v) { color_.R = v; }
  void SetModulationG(float v) { color_.G = v; }
  void SetModulationB(float v) { color_.B = v; }
  const Math::Color& GetModulationColor() const { return color_; }
  float GetModulationR() const { return color_.R; }
  float GetModulationG() const { return color_.G; }
  float GetModulationB() const { return color_.B; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  float GetOpacity() const { return opacity_; }

  // ---- Lifetime ----
  // Seconds; 0 or less is unlimited.
  void SetLifeTime(float seconds) { lifetime_ = seconds; }
  float GetLifeTime() const { return lifetime_; }
  float GetAge() const { return age_; }
  void ResetAge() { age_ = 0.0f; }
  bool IsDestroyed() const { return destroyed_; }
  bool IsDestroyRequested() const { return destroyRequested_; }
  bool IsReleased() const { return released_; }

  // ---- Mounting ----
  // The object follows this one; it leaves its old support first.
  void Mount(GameObject* object);
  void UnMount(GameObject* object);
  // Null for an index outside 0 .. count - 1.
  GameObject* GetMount(int32_t index) const;
  int32_t GetMountsCount() const { return static_cast<int32_t>(mounted_.size()); }
  bool IsMounted() const { return support_ != nullptr; }
  GameObject* GetMountSupport() const { return support_; }

  // ---- Collision ----
  // Stores this object as the owner, adds the dynamic object to the engine
  // in that collision layer at the object's position, keeps the handle.
  void AddCollision(Collision2D::DynamicObject* object, uint8_t collisionLayer);
  // The same, given the dynamic object's info record.
  void AddCollision(Collision2D::CollisionObjectInfo* info, uint8_t collisionLayer);
  void RemoveCollision();
  uint32_t GetCollisionId() const { return collisionHandle_; }
  Collision2D::CollisionResults* GetCollisionResults() const;
  bool IsInCollision() const;
  Collision2D::DynamicObject* GetDynamicObject() const;
  Collision2D::TileMap* GetTileMap() const;

  // ---- Collision queries (Tandrel_GameObjectCollision.cpp) ----
  // They read this frame's results of the object's dynamic collision
  // object: only the first current-count records of each list. Without
  // results every count is 0, every test false and every record null. An
  // index at or past its count names nothing.
  // Geometry results when `useGeometry`, else bounding-rectangle results.
  int32_t GetNumberOfCollidedSprites(bool useGeometry) const;
  int32_t GetNumberOfCollidedCircles() const;
  int32_t GetNumberOfCollidedLineSegments() const;
  int32_t GetNumberOfCollidedTileMaps() const;
  // The object that owns the touched collision object; null when its slot
  // is empty.
  GameObject* GetCollidedSprite(int32_t index, bool useGeometry) const;
  // Some current result's touched object is named exactly so.
  bool IsCollidedWithSprite(const Core::String& name, bool useGeometry) const;
  bool IsCollidedWithTileMap(const Core::String& name) const;
  // Static shapes (user ids of the layer's collision file) and the touched
  // objects' own shapes (user ids of their actors).
  bool IsCollidedWithLineSegment(int32_t userId) const;
  bool IsCollidedWithCircle(int32_t userId) const;
  bool IsCollidedWithSpriteLineSegment(int32_t userId) const;
  bool IsCollidedWithSpriteCircle(int32_t userId) const;
  // One of this object's own segments (circles) with that user id took
  // part in a contact of this frame (against `otherId`, in the two-id
  // forms). These scan every allocated slot: slots past the current count
  // hold the per-frame reset values, which match no real id.
  bool IsMyLineSegmentCollided(int32_t myId) const;
  bool IsMyLineSegmentCollided(int32_t myId, int32_t otherId) const;
  bool IsMyCircleCollided(int32_t myId) const;
  bool IsMyCircleCollided(int32_t myId, int32_t otherId) const;
  // The records themselves (the script's record tables are built from
  // them).
  const Collision2D::DGEO_C* GetCollidedGeometryData(int32_t index) const;
  const Collision2D::BRECT_C* GetCollidedBoundingRectangleData(int32_t index) const;
  const Collision2D::CIR_C* GetCollidedCircleData(int32_t index) const;
  const Collision2D::LNS_C* GetCollidedLineSegmentData(int32_t index) const;
  const Collision2D::TMAP_C* GetCollidedTileMapData(int32_t index) const;
  // Tile-map entry filters: the indexes, from `firstEntry` up to the
  // current count, of the entries of tile-map result `resultIndex` that
  // meet every active criterion. Wildcards: tile id 255, cell, hot-spot
  // index negative, collision side 0.
  std::vector<int32_t> GetTileMapNewEntries_UsingBoundingRectangle(uint8_t tileId, int32_t cellX, int32_t cellY,
                                                                   int32_t side, int32_t resultIndex,
                                                                   int32_t firstEntry) const;
  std::vector<int32_t> GetTileMapStaticEntries_UsingBoundingRectangle(uint8_t tileId, int32_t cellX, int32_t cellY,
                                                                      int32_t side, int32_t resultIndex,
                                                                      int32_t firstEntry) const;
  std::vector<int32_t> GetTileMapNewEntries_UsingHotSpot(uint8_t tileId, int32_t hotSpotIndex, int32_t cellX,
                                                         int32_t cellY, int32_t side, int32_t resultIndex,
                                                         int32_t firstEntry) const;
  std::vector<int32_t> GetTileMapStaticEntries_UsingHotSpot(uint8_t tileId, int32_t hotSpotIndex, int32_t cellX,
                                                            int32_t cellY, int32_t resultIndex,
                                                            int32_t firstEntry) const;

  // ---- Physics ----
  bool AddPhysicalProperties(const Physics2D::MassProperties& massProperties, int32_t solverKind);
  bool RemovePhysicalProperties();
  bool SetMassProperties(const Physics2D::MassProperties& massProperties);
  bool GetMassProperties(Physics2D::MassProperties& massProperties) const;
  bool GetCenterOfMass(Math::Point2D& center) const;
  bool SetVelocity(const Math::Vector2D& velocity);
  bool GetVelocity(Math::Vector2D& velocity) const;
  bool SetAngularVelocity(float degreesPerSecond);
  float GetAngularVelocity() const;
  bool AddForce(Physics2D::Force* force, int32_t& forceId);
  bool RemoveForce(int32_t forceId);
  bool RemoveAllForces();
  bool SetSpeed(float speed);
  float GetSpeed() const;
  bool SetVelocityDirection(const Math::Vector2D& direction);
  Math::Vector2D GetVelocityDirection() const;
  int32_t GetPhysicsId() const { return physicsId_; }
  // The rigid bodies' callbacks: the body moves its object.
  static void OnRigidBodyUpdate(Physics2D::RigidBody* body, void* object);
  static void OnRigidBodyPostCollision(Physics2D::RigidBody* body, void* object);
  // Sets both callbacks on every body of the list (after a saved game).
  static void BindRigidBodyCallbacks(const std::vector<Physics2D::RigidBody*>& bodies);

  // ---- Scripts ----
  void SetScript(const Core::String& fileName) { scriptFileName_ = fileName; }
  const Core::String& GetScriptFileName() const { return scriptFileName_; }
  bool RunScript() { return LoadScript(false); }
  bool LoadScript(bool skipConstructor);
  // A copy's script (made by the copy constructor, not yet loaded): the
  // copy becomes its "self" and it runs the source script's compiled chunk.
  void StartClonedScript();
  bool HasScript() const { return hasScript_; }
  void SetHasScript(bool on) { hasScript_ = on; }
  // The object keeps one reference to a managed object until its release.
  void AddManagedObject(Core::Object* object, const Core::String& name);
  int32_t GetManagedObjectsCount() const { return static_cast<int32_t>(managed_.size()); }

  // ---- Network ----
  bool HasNetworkOwner() const { return networkOwner_.Get() != nullptr; }
  // Has an owner record and this peer is not the host.
  bool IsRemotelyDriven() const;
  bool ChangeNetworkOwner(KelPlayer* player);
  NetObjectID* GetNetworkOwnerRecord() const { return networkOwner_.Get(); }
  void SetNetworkOwnerRecord(NetObjectID* owner);
  KelPlayer* GetNetworkOwner() const;
  Input::Keyboard* GetNetworkKeyboard() const;
  Input::Mouse* GetNetworkMouse() const;
  const Core::String& GetNetworkName() const { return networkName_; }
  void SetNetworkName(const Core::String& name) { networkName_ = name; }
  // The network layer sets the stream while one of the network hooks runs.
  void SetNetworkStream(Core::File* file) { networkStream_ = file; }
  Core::File* GetNetworkStream() const { return networkStream_; }

 protected:
  // A mounted object following its support: turn about the pivot, then
  // move, then the same for its own mounted objects.
  void MoveAround(const Math::Point2D& pivot, const Math::Vector2D& translation, float angle);
  // A running script's hook (has script set, script exists and runs).
  bool IsHookEnabled() const;
  void WriteRecord(Core::File& file);
  void ReadRecord(Core::File& file);

  // Members in declaration order.
  std::vector<Core::SmartPointer<Core::Object>> managed_;
  std::vector<Core::String> managedNames_;
  bool scriptCloned_ = false;
  LuaScript* templateScript_ = nullptr;  // not owned
  LuaScript* script_ = nullptr;
  Core::String scriptFileName_;
  bool hasScript_ = false;
  bool scriptStarted_ = false;
  Core::File* networkStream_ = nullptr;
  Core::SmartPointer<Engine::TransformationGroup> node_;
  Core::SmartPointer<KelComponentManager> componentManager_;
  Math::Point2D position_;
  Math::Point2D center_;
  float angle_ = 0.0f;
  Core::SmartPointer<NetObjectID> networkOwner_;
  std::vector<GameObject*> mounted_;  // not counted
  GameObject* support_ = nullptr;     // not counted
  Layer* layer_ = nullptr;            // not counted
  Core::String name_;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float opacity_ = 1.0f;
  Math::Color color_{1.0f, 1.0f, 1.0f, 1.0f};
  float lifetime_ = 0.0f;
  float age_ = 0.0f;
  float zOrder_ = 0.0f;
  int32_t id_ = 0;
  uint32_t collisionHandle_ = 0;
  int32_t physicsId_ = 0;
  bool destroyed_ = false;
  bool destroyRequested_ = false;
  bool transformEnabled_ = true;
  bool released_ = false;
  bool transformHeld_ = false;  // within SetPose: UpdateTransform waits
  Math::Point2D networkTargetPosition_;
  float networkTargetAngle_ = 0.0f;
  bool firstSyncPending_ = false;
  Core::String networkName_{"0"};
};

}  // namespace Tandrel
