// The base of every scene-graph node.
//
// Each frame the scene graph's update pass computes world transforms from
// parent to child and merges bounds from child to parent; then, once per
// viewport, its render pass asks every node to submit render items to the
// render queue. Nodes never call the renderer themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_Object.h"
#include "engine/Engine_BoundingVolume.h"
#include "engine/Engine_Controller.h"
#include "engine/Engine_Frustum.h"
#include "math/Math_Matrix4x4.h"

namespace Renderer {
class Effect;
}

namespace Engine {

class Group;
class SceneGraph;
class Node;

// Runs first in every update of the node it is set on.
using UpdateCallback = void (*)(const Core::SmartPointer<Node>& node, float dt);

class Node : public Core::Object {
 public:
  // Values of GetNodeType. No class has kind 2.
  enum NodeType : int {
    kNodeTypeNode = 0,
    kNodeTypeCamera = 1,
    kNodeTypeGroup = 3,
    kNodeTypeTransformationGroup = 4,
    kNodeTypeSceneGraph = 5,
  };

  Node();
  // World transform, bounds (debug cube cloned), name, flags, callback and
  // parent pointer copied (the copy is not in the parent's child list);
  // controllers cloned and given the copy as target.
  Node(const Node& other);
  Node& operator=(const Node&) = delete;
  // Detaches every controller first.
  ~Node() override;

  Node* Clone() override;
  // World transform, parent reference, the five flags, name.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Engine::Node"; }
  uint32_t GetSize() const override { return sizeof(Node); }

  virtual int GetNodeType() const { return kNodeTypeNode; }
  virtual bool IsLeaf() const { return true; }
  virtual void SetSceneGraph(SceneGraph* sceneGraph);
  virtual Math::Matrix4x4 GetWorldTransform() const { return world_; }
  // This node when its name matches exactly, else null.
  virtual Core::SmartPointer<Node> FindByName(const std::string& name);
  virtual void Notify();
  virtual void Update(float dt);
  virtual void Render(const Frustum& frustum);
  // A plain node only refreshes its bounds cube (when shown).
  virtual void SubmitRenderItems();
  virtual void RenderTree();
  virtual void OnAttach();
  virtual void OnDetach();
  virtual void SetVisibleRecursive(bool visible);
  virtual void SetShowBoundsRecursive(bool show);
  virtual void UpdateControllers(float dt);

  void SetVisible(bool visible, bool recursive);
  bool IsVisible() const { return visible_ != 0; }
  void SetShowBounds(bool show, bool recursive);
  bool IsShowingBounds() const { return showBounds_ != 0; }
  void SetHudObject(bool on) { hudObject_ = on ? 1 : 0; }
  bool IsHudObject() const { return hudObject_ != 0; }
  bool IsMergingBounds() const { return mergeBounds_ != 0; }
  uint8_t GetReservedFlag() const { return reserved_; }

  std::string GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  Group* GetParent() const { return parent_; }
  // The world transform as of the last update pass.
  const Math::Matrix4x4& GetStoredWorldTransform() const { return world_; }
  BoundingVolume& GetBounds() { return bounds_; }
  const BoundingVolume& GetBounds() const { return bounds_; }

  void SetUpdateCallback(UpdateCallback callback) { callback_ = callback; }
  UpdateCallback GetUpdateCallback() const { return callback_; }
  void AddController(Controller* controller);
  int32_t GetControllerCount() const { return static_cast<int32_t>(controllers_.size()); }
  Core::SmartPointer<Controller> GetController(int32_t index) const;

 protected:
  friend class Group;

  // Asks for the cache lines an update or render pass reads first of this
  // node: its leading fields, world transform, box corners and the first
  // fields of its own class. Reads nothing; any node pointer will do.
  void Prefetch() const;

  // Update steps shared by the node kinds.
  void RunUpdateCallback(float dt);
  void TakeParentWorldTransform();
  void MergeIntoParent();
  // Refreshes the cube and, with an effect, queues it in world space.
  void SubmitBoundsCube(Renderer::Effect* effect);

  // What every update and render pass reads of every node comes first, so
  // that a traversal touches as few cache lines of a node as it can; the
  // bounds (two boxes with their planes) come last.
  Group* parent_ = nullptr;            // not counted: the parent holds the reference
  Group* asGroup_ = nullptr;           // this node when it is a group (set by Group)
  UpdateCallback callback_ = nullptr;  // none: the default does nothing
  uint8_t reserved_ = 1;
  uint8_t mergeBounds_ = 1;
  uint8_t showBounds_ = 0;
  uint8_t visible_ = 1;
  uint8_t hudObject_ = 0;
  std::vector<Core::SmartPointer<Controller>> controllers_;
  Math::Matrix4x4 world_;
  std::string name_;
  BoundingVolume bounds_;
};

}  // namespace Engine
