// Tandrel::Layer: an ordered group of game objects within a level, drawn at
// one depth with its own scale and rotation and tied to one collision layer
// of the collision engine.
//
// Objects enter and leave only at the layer's update pass, so that objects
// may add and remove objects while the frame runs: an addition waits in the
// pending additions (already findable by name), a removal in the pending
// removals (already gone from the name lists). Every per-object pass walks
// the current objects in ascending id order.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "engine/Engine_TransformationGroup.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

struct lua_State;

namespace Tandrel {

class GameObject;
class KelPlayer;

class Layer : public Core::Object {
 public:
  // Largest entry count the static collision reader accepts per section:
  // what one collision layer can hold of either static kind.
  static const int32_t kMaxStaticEntries;

  // Used when loading: no collision layer is made.
  Layer();
  // A new collision layer is made for the layer.
  explicit Layer(float zOrder);
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // Runs Release first.
  ~Layer() override;

  static Core::Object* Create();

  LuaScript* GetScript() override { return nullptr; }
  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Layer"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Per-frame hook after the additions and removals; empty here.
  virtual void OnUpdate(float dt);
  // Releases every object and the layer's static collision shapes; once.
  virtual void Release();

  // ---- Properties ----
  void SetName(const Core::String& name) { name_ = name; }
  const Core::String& GetName() const { return name_; }
  void SetZOrder(float z);
  float GetZOrder() const { return zOrder_; }
  void SetScale(float x, float y);
  Math::Vector2D GetScale() const { return Math::Vector2D(scaleX_, scaleY_); }
  void SetRotation(float degrees);
  float GetRotation() const { return rotation_; }
  int32_t GetIndex() const { return index_; }
  // Set by the level that adds the layer.
  void SetIndex(int32_t index) { index_ = index; }
  uint8_t GetCollisionId() const { return collisionId_; }
  bool IsReleased() const { return released_; }
  Engine::TransformationGroup* GetSceneNode() const { return node_.Get(); }

  // The collision grid of this layer's collision layer.
  void SetCollisionProperties(const Math::Point2D& origin, int32_t width, int32_t height, int32_t cellSize);

  // ---- Objects ----
  // Refused for null, foreign or released objects; places the collision
  // object, resets its motion and queues the object for the next pass.
  bool AddGameObject(GameObject* object, bool networked = false, KelPlayer* owner = nullptr);
  void InsertGameObject(GameObject* object);
  // Queues the removal (networked objects through the host's network).
  void RemoveGameObject(GameObject* object);
  void EraseGameObject(GameObject* object);
  void RenameGameObject(GameObject* object, const Core::String& oldName, const Core::String& newName);
  // Current objects in id order (pending additions not included).
  void GetGameObjects(std::vector<GameObject*>& list) const;
  // Objects of that name, pending additions included.
  void GetGameObjectsByName(const Core::String& name, std::vector<GameObject*>& list) const;
  int32_t GetGameObjectsCount() const { return static_cast<int32_t>(objects_.size()); }
  int32_t GetPendingAdditionsCount() const { return static_cast<int32_t>(pendingAdditions_.size()); }
  int32_t GetPendingRemovalsCount() const { return static_cast<int32_t>(pendingRemovals_.size()); }
  // Host only: a clone of the named network template, added as networked.
  GameObject* AddNetworkGameObject(const Core::String& networkName, KelPlayer* owner);

  // ---- Static collision ----
  void AddStaticLineSegment(const Math::Point2D& p1, const Math::Point2D& p2, uint8_t z, int32_t userId);
  void AddStaticCircle(const Math::Point2D& center, float radius, uint8_t z, int32_t userId);
  // The static collision file of a level's layer: "level<N>_layer<M>.txt"
  // in "Resources/Layers Collisions/" beside the executable.
  static Core::String GetStaticCollisionPath(uint32_t level, uint32_t layer);
  // Reads a static collision text file. Returns false (after one line on
  // stderr) for a file that cannot be opened or is not well formed; the
  // entries read before the fault stay.
  bool ReadInformation_StaticCollision(const Core::String& path);

  // ---- Debug display of the static shapes ----
  void SetVisibleCollisionData(bool visible);
  bool GetVisibleCollisionData() const { return showCollisionData_; }
  void SetCollisionDataColor(const Math::Color& color);
  const Math::Color& GetCollisionDataColor() const { return collisionDataColor_; }
  void SetLayerPartitionColor(const Math::Color& color) { layerPartitionColor_ = color; }
  const Math::Color& GetLayerPartitionColor() const { return layerPartitionColor_; }

  // For a layer just read from a saved game: true when every list holds
  // only objects of this layer that are not released, each current object
  // under its own id, and the name lists only current or arriving objects,
  // each once and under its own name. The layer's objects (current, then
  // arriving) are appended to `objects` and entered in `seen`; false when
  // one was seen already (in another layer).
  bool CheckLoadedObjects(std::vector<GameObject*>& objects, std::unordered_set<const GameObject*>& seen) const;

  // ---- Passes (called by the level) ----
  void UpdatePass(float dt);
  void PostUpdatePass(float dt);
  void PrePhysicsPass(float dt);
  void TransformPass();
  void EndObjects();

 private:
  void RebuildTransform();

  Core::SmartPointer<Engine::TransformationGroup> node_;
  std::vector<Core::SmartPointer<GameObject>> pendingAdditions_;
  std::vector<Core::SmartPointer<GameObject>> pendingRemovals_;
  std::map<int32_t, Core::SmartPointer<GameObject>> objects_;
  std::map<Core::String, std::vector<GameObject*>> names_;
  Core::String name_;
  float zOrder_ = 0.0f;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float rotation_ = 0.0f;
  int32_t index_ = 0;
  bool released_ = false;
  uint8_t collisionId_ = 0;
  std::vector<Core::SmartPointer<GameObject>> shownLineSegments_;
  std::vector<Core::SmartPointer<GameObject>> shownCircles_;
  std::vector<Core::SmartPointer<GameObject>> shownPartition_;
  bool showCollisionData_ = false;
  bool showLayerPartition_ = false;
  Math::Color collisionDataColor_;
  Math::Color layerPartitionColor_;
  Math::Point2D partitionOrigin_;
  int32_t partitionWidth_ = 1;
  int32_t partitionHeight_ = 1;
  int32_t partitionCellSize_ = 1;

  // Holds the current objects while their per-frame steps run.
  std::vector<Core::SmartPointer<GameObject>> passScratch_;
};

}  // namespace Tandrel
