#include "engine/Engine_Group.h"

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"

namespace Engine {

namespace {
Core::Object* CreateGroup() { return new ("Engine_Group", __LINE__) Group(); }
Core::ClassRegistration s_registration("Engine::Group", &CreateGroup);
}  // namespace

// Children lie scattered through memory, and a pass over thousands of
// them (each a group holding one drawable, as every framework object is)
// would wait on every node and list in turn. Each step of a loop asks, one
// link per step, for what a later step reads: the node four places ahead;
// the child list of the group three ahead (whose node has arrived); that
// list's first entry two ahead; and the node that entry names one ahead.
void Group::LookAhead(size_t i) const {
  const size_t n = children_.size();
  if (i + 4 < n && children_[i + 4]) children_[i + 4]->Prefetch();
  const Group* g = i + 3 < n && children_[i + 3] ? children_[i + 3]->asGroup_ : nullptr;
  if (g) __builtin_prefetch(&g->children_);
  g = i + 2 < n && children_[i + 2] ? children_[i + 2]->asGroup_ : nullptr;
  if (g && !g->children_.empty()) __builtin_prefetch(g->children_.data());
  g = i + 1 < n && children_[i + 1] ? children_[i + 1]->asGroup_ : nullptr;
  if (g && !g->children_.empty() && g->children_[0]) g->children_[0]->Prefetch();
}

Group::Group() { asGroup_ = this; }

Group::Group(const Group& other) : Node(other) {
  asGroup_ = this;
  children_.reserve(other.children_.size());
  for (const auto& child : other.children_) {
    if (!child) continue;
    Core::SmartPointer<Node> copy(static_cast<Node*>(child->Clone()));
    copy->parent_ = this;
    children_.push_back(copy);
  }
}

Group::~Group() {
  // A child that someone else still holds must not keep pointing here.
  for (auto& child : children_)
    if (child && child->parent_ == this) child->parent_ = nullptr;
  children_.clear();
}

Group* Group::Clone() { return new ("Engine_Group", __LINE__) Group(*this); }

void Group::Save(Core::File& file) {
  Node::Save(file);
  file.WriteCount(children_.size());
  for (const auto& child : children_) file.WriteObject(child.Get());
}

void Group::Load(Core::File& file) {
  Node::Load(file);
  int32_t count = 0;
  // An object reference takes at least one byte.
  if (!file.ReadCount(count, 1)) return;
  for (int32_t i = 0; i < count; ++i) {
    Node* child = file.ReadObjectAs<Node>();
    if (file.IsFailed()) return;
    if (!child) continue;  // an unknown class reads as null: nothing to hold
    // A child that is this group or holds it would make the tree a cycle.
    const Group* asGroup = dynamic_cast<const Group*>(child);
    if (child == this || (asGroup && asGroup->Contains(this))) {
      file.SetFailed();
      return;
    }
    children_.emplace_back(child);
  }
}

void Group::SetSceneGraph(SceneGraph* sceneGraph) {
  for (const auto& child : children_) child->SetSceneGraph(sceneGraph);
}

Core::SmartPointer<Node> Group::FindByName(const std::string& name) {
  if (name_ == name) return Core::SmartPointer<Node>(this);
  for (const auto& child : children_) {
    Core::SmartPointer<Node> found = child->FindByName(name);
    if (found) return found;
  }
  return Core::SmartPointer<Node>();
}

void Group::Notify() {
  for (const auto& child : children_) child->Notify();
}

void Group::UpdateGroup(float dt) {
  bounds_.Transform(world_);
  for (size_t i = 0; i < children_.size(); ++i) {
    LookAhead(i);
    // Hold the child: its update may run code that edits this list.
    Core::SmartPointer<Node> child = children_[i];
    child->Update(dt);
  }
  MergeIntoParent();
}

void Group::Update(float dt) {
  RunUpdateCallback(dt);
  UpdateControllers(dt);
  TakeParentWorldTransform();
  UpdateGroup(dt);
}

void Group::Render(const Frustum&) { RenderTree(); }

void Group::RenderTree() {
  SubmitRenderItems();
  for (size_t i = 0; i < children_.size(); ++i) {
    LookAhead(i);
    children_[i]->RenderTree();
  }
}

void Group::SetVisibleRecursive(bool visible) {
  visible_ = visible ? 1 : 0;
  for (const auto& child : children_) child->SetVisibleRecursive(visible);
}

void Group::SetShowBoundsRecursive(bool show) {
  showBounds_ = show ? 1 : 0;
  for (const auto& child : children_) child->SetShowBoundsRecursive(show);
}

void Group::AddChild(const Core::SmartPointer<Node>& child) {
  if (!child) return;
  child->parent_ = this;
  children_.push_back(child);
  child->OnAttach();
}

void Group::RemoveChild(const Core::SmartPointer<Node>& child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == child) {
      children_.erase(it);
      return;
    }
  }
}

void Group::RemoveAllChildren() {
  for (const auto& child : children_) child->OnDetach();
  children_.clear();
}

Core::SmartPointer<Node> Group::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return Core::SmartPointer<Node>();
  return children_[static_cast<size_t>(index)];
}

bool Group::Contains(const Node* node) const {
  for (const auto& child : children_) {
    if (child.Get() == node) return true;
    const Group* group = dynamic_cast<const Group*>(child.Get());
    if (group && group->Contains(node)) return true;
  }
  return false;
}

}  // namespace Engine
