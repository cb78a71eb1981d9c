// A node that holds children, in insertion order. The list holds the
// references; a child's parent pointer does not.
#pragma once
#include <vector>

#include "engine/Engine_Node.h"

namespace Engine {

class Group : public Node {
 public:
  Group();
  // The node copy, then every child cloned and parented to the copy.
  Group(const Group& other);
  // Children that outlive the group forget it as their parent.
  ~Group() override;

  Group* Clone() override;
  // The node record, the child count, each child as an object reference.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Engine::Group"; }
  uint32_t GetSize() const override { return sizeof(Group); }

  int GetNodeType() const override { return kNodeTypeGroup; }
  bool IsLeaf() const override { return false; }
  void SetSceneGraph(SceneGraph* sceneGraph) override;
  // Depth first in list order; the group's own name wins.
  Core::SmartPointer<Node> FindByName(const std::string& name) override;
  void Notify() override;
  void Update(float dt) override;
  void Render(const Frustum& frustum) override;
  // A plain group submits nothing of its own.
  void SubmitRenderItems() override {}
  // Own items, then each child's tree. The group's visible flag is not
  // tested here: every drawable leaf tests its own.
  void RenderTree() override;
  void SetVisibleRecursive(bool visible) override;
  void SetShowBoundsRecursive(bool show) override;

  // Null is ignored. No test for a child already present.
  void AddChild(const Core::SmartPointer<Node>& child);
  // Erases the first entry equal to the pointer; the child keeps its
  // parent pointer and OnDetach is not called.
  void RemoveChild(const Core::SmartPointer<Node>& child);
  // OnDetach on every child, then empties the list.
  void RemoveAllChildren();

  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }
  Core::SmartPointer<Node> GetChild(int32_t index) const;
  // Whether `node` lies anywhere below this group.
  bool Contains(const Node* node) const;

 protected:
  // Steps 3-6 of the group update with a given world transform.
  void UpdateGroup(float dt);
  // Prefetches for step i of a loop over the children.
  void LookAhead(size_t i) const;

  std::vector<Core::SmartPointer<Node>> children_;
};

}  // namespace Engine
