/*
 * Implements the base scene-graph node and registers it by class name, so a loader can create one
 * from its name. A copy takes the transform, flags, name, bounds and parent pointer, and gives
 * each cloned controller the copy as its target. Save and Load write and read the same sequence:
 * world matrix, parent object, five flags, name. The default Update runs the callback, then the
 * controllers, then copies the parent's world transform, then grows the parent's bounds.
 */
#include "engine/Engine_Node.h"

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "engine/Engine_Group.h"
#include "engine/Internal_RenderQueue.h"
#include "renderer/Renderer_Effect.h"

namespace Engine {

namespace {
Core::Object* CreateNode() { return new ("Engine_Node", __LINE__) Node(); }
// The registry's factory builds a default node; the name matches GetClassName.
Core::ClassRegistration s_registration("Engine::Node", &CreateNode);
}  // namespace

Node::Node() {}

Node::Node(const Node& other)
    : Core::Object(other),
      parent_(other.parent_),
      callback_(other.callback_),
      reserved_(other.reserved_),
      mergeBounds_(other.mergeBounds_),
      showBounds_(other.showBounds_),
      visible_(other.visible_),
      hudObject_(other.hudObject_),
      world_(other.world_),
      name_(other.name_),
      bounds_(other.bounds_) {
  // Null controllers and clones that come back null are skipped; each remaining clone enters the
  // list at most once and is retargeted at the copy.
  for (const auto& controller : other.controllers_) {
    if (!controller) continue;
    Core::SmartPointer<Controller> copy(static_cast<Controller*>(controller->Clone()));
    if (!copy) continue;
    bool present = false;
    for (const auto& c : controllers_) present = present || c == copy;
    if (!present) controllers_.push_back(copy);
    copy->SetTarget(this);
  }
}

Node::~Node() {
  // Each controller's target is cleared before the list drops its references, so a controller that
  // outlives the list holds no pointer to this node.
  for (auto& controller : controllers_)
    if (controller) controller->SetTarget(nullptr);
  controllers_.clear();
}

Node* Node::Clone() { return new ("Engine_Node", __LINE__) Node(*this); }

void Node::Save(Core::File& file) {
  Math::WriteMatrix4x4(file, world_);
  file.WriteObject(parent_);
  file.WriteUInt8(reserved_);
  file.WriteUInt8(mergeBounds_);
  file.WriteUInt8(showBounds_);
  file.WriteUInt8(visible_);
  file.WriteUInt8(hudObject_);
  file.WriteString(name_);
}

// Everything is read into locals first. The flags are seeded with the current values.
void Node::Load(Core::File& file) {
  Math::Matrix4x4 world;
  Math::ReadMatrix4x4(file, world);
  Group* parent = file.ReadObjectAs<Group>();
  uint8_t flags[5] = {reserved_, mergeBounds_, showBounds_, visible_, hudObject_};
  for (uint8_t& flag : flags) file.ReadUInt8(flag);
  std::string name = name_;
  file.ReadString(name);
  // If any read failed, the node is left exactly as it was.
  if (file.IsFailed()) return;
  world_ = world;
  parent_ = parent;
  reserved_ = flags[0];
  mergeBounds_ = flags[1];
  showBounds_ = flags[2];
  visible_ = flags[3];
  hudObject_ = flags[4];
  name_ = name;
}

void Node::Prefetch() const {
  const char* self = reinterpret_cast<const char*>(this);
  __builtin_prefetch(self);
  __builtin_prefetch(self + 64);
  // The first and last matrix elements, then the first and last of the eight corners of each box.
  __builtin_prefetch(world_.e);
  __builtin_prefetch(world_.e + 15);
  const Math::BoundingBox& current = bounds_.GetCurrentBox();
  const Math::BoundingBox& model = bounds_.GetModelBox();
  __builtin_prefetch(&current.corners[0]);
  __builtin_prefetch(&current.corners[7]);
  __builtin_prefetch(&model.corners[0]);
  __builtin_prefetch(&model.corners[7]);
  // Where the fields of the node's own class begin.
  __builtin_prefetch(self + sizeof(Node));
  __builtin_prefetch(self + sizeof(Node) + 64);
}

void Node::SetSceneGraph(SceneGraph*) {}

Core::SmartPointer<Node> Node::FindByName(const std::string& name) {
  // A plain node has no children, so only its own name is compared.
  return name_ == name ? Core::SmartPointer<Node>(this) : Core::SmartPointer<Node>();
}

void Node::Notify() {}

void Node::RunUpdateCallback(float dt) {
  // The callback receives a counted reference to this node.
  if (callback_) callback_(Core::SmartPointer<Node>(this), dt);
}

void Node::TakeParentWorldTransform() {
  // A node without a parent keeps whatever world transform it already has.
  if (parent_) world_ = parent_->world_;
}

void Node::MergeIntoParent() {
  // Only a node with merging on and a parent grows the parent's current box, by its own current
  // box.
  if (mergeBounds_ && parent_) parent_->bounds_.Merge(bounds_.GetCurrentBox());
}

void Node::Update(float dt) {
  RunUpdateCallback(dt);
  UpdateControllers(dt);
  // A plain node has no transform of its own and keeps its bounds as they
  // are; it still grows its parent's box.
  TakeParentWorldTransform();
  MergeIntoParent();
}

void Node::Render(const Frustum&) {}

void Node::SubmitBoundsCube(Renderer::Effect* effect) {
  if (!showBounds_) return;
  // The cube is refreshed whenever it is shown, even when no effect or queue then lets it be
  // queued.
  bounds_.RefreshDebugCube();
  if (!effect) return;
  RenderQueue* queue = RenderQueue::Instance();
  if (!queue) return;
  RenderItem item;
  item.effect = effect;
  item.mesh = bounds_.GetDebugCube();
  item.primitiveType = Renderer::kPrimitiveTriangles;
  item.orderNumber = 0;
  // The cube's vertices are in world space already: identity world matrix.
  queue->AddItem(item);
}

// With no effect passed, the cube is only refreshed and never queued.
void Node::SubmitRenderItems() { SubmitBoundsCube(nullptr); }

void Node::RenderTree() {}

void Node::OnAttach() {}
void Node::OnDetach() {}

// A plain node has nothing below it, so the recursive forms set only its own flag.
void Node::SetVisibleRecursive(bool visible) { visible_ = visible ? 1 : 0; }
void Node::SetShowBoundsRecursive(bool show) { showBounds_ = show ? 1 : 0; }

void Node::UpdateControllers(float dt) {
  for (const auto& controller : controllers_)
    if (controller) controller->Update(dt);
}

void Node::SetVisible(bool visible, bool recursive) {
  if (recursive) {
    SetVisibleRecursive(visible);
  } else {
    // Sets the flag directly, bypassing the virtual recursive setter.
    visible_ = visible ? 1 : 0;
  }
}

void Node::SetShowBounds(bool show, bool recursive) {
  if (recursive) {
    SetShowBoundsRecursive(show);
  } else {
    showBounds_ = show ? 1 : 0;
  }
}

void Node::AddController(Controller* controller) {
  if (!controller) return;
  // Unlike the copy constructor, this does not check for a controller already in the list.
  controllers_.emplace_back(controller);
  controller->SetTarget(this);
}

Core::SmartPointer<Controller> Node::GetController(int32_t index) const {
  // An out-of-range index returns null; for example, index 3 with three controllers.
  if (index < 0 || index >= GetControllerCount()) return Core::SmartPointer<Controller>();
  return controllers_[static_cast<size_t>(index)];
}

}  // namespace Engine
