/*
 * Registers TransformationGroup with the class registry so it can be created by name, and
 * implements its copy, its record of three matrices, and its per-frame update. Update runs the
 * callback and the controllers, then stores the world transform before UpdateGroup runs. Load
 * changes nothing when reading the record fails.
 */
#include "engine/Engine_TransformationGroup.h"

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"

namespace Engine {

namespace {
Core::Object* CreateTransformationGroup() {
  return new ("Engine_TransformationGroup", __LINE__) TransformationGroup();
}
Core::ClassRegistration s_registration("Engine::TransformationGroup", &CreateTransformationGroup);
}  // namespace

TransformationGroup::TransformationGroup() : effect_(Renderer::CreateDebugEffect()) {}

TransformationGroup::TransformationGroup(const TransformationGroup& other)
    : Group(other), local_(other.local_), effect_(Renderer::CreateDebugEffect()) {}

TransformationGroup::~TransformationGroup() { effect_.Reset(); }

TransformationGroup* TransformationGroup::Clone() {
  return new ("Engine_TransformationGroup", __LINE__) TransformationGroup(*this);
}

void TransformationGroup::Save(Core::File& file) {
  Group::Save(file);
  Math::WriteMatrix4x4(file, local_);
  Math::WriteMatrix4x4(file, extra1_);
  Math::WriteMatrix4x4(file, extra2_);
}

void TransformationGroup::Load(Core::File& file) {
  Group::Load(file);
  Math::Matrix4x4 local, extra1, extra2;
  Math::ReadMatrix4x4(file, local);
  Math::ReadMatrix4x4(file, extra1);
  Math::ReadMatrix4x4(file, extra2);
  // All three matrices are read before any is assigned, so a failed read leaves the stored
  // transforms whole rather than half replaced.
  if (file.IsFailed()) return;
  local_ = local;
  extra1_ = extra1;
  extra2_ = extra2;
}

Math::Matrix4x4 TransformationGroup::GetWorldTransform() const {
  return parent_ ? parent_->GetStoredWorldTransform() * local_ : local_;
}

void TransformationGroup::Update(float dt) {
  RunUpdateCallback(dt);
  UpdateControllers(dt);
  // This is the same product as GetWorldTransform, kept in world_. It is computed after the
  // callback and the controllers, so any change they make to local_ this frame is included.
  world_ = parent_ ? parent_->GetStoredWorldTransform() * local_ : local_;
  UpdateGroup(dt);
}

void TransformationGroup::SubmitRenderItems() { SubmitBoundsCube(effect_.Get()); }

}  // namespace Engine
