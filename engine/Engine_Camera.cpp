/*
 * The camera is a scene leaf that follows its parent. Each frame, Update takes the parent's world
 * transform, moves the bounds with it and merges them upward. For a viewport, Begin computes the
 * world-space frustum, saves the renderer's matrices and installs its own. End restores the saved
 * matrices, so every Begin needs a matching End after that viewport is drawn.
 */
#include "engine/Engine_Camera.h"

#include "engine/Engine_Group.h"

namespace Engine {

Camera::Camera(float fieldOfView, float nearDistance, float farDistance)
    : effect_(Renderer::CreateDebugEffect()), fieldOfView_(fieldOfView), near_(nearDistance), far_(farDistance) {
  Math::BoundingBox unit(Math::Vector3D(-1.0f, -1.0f, -1.0f), Math::Vector3D(1.0f, 1.0f, 1.0f));
  bounds_.SetBoxes(unit);
  bounds_.Transform(Math::ScalingMatrix4x4(10.0f, 10.0f, 10.0f));
}

Camera::Camera(const Camera& other)
    : Node(other),
      effect_(other.effect_),
      fieldOfView_(other.fieldOfView_),
      savedProjection_(other.savedProjection_),
      savedView_(other.savedView_),
      frustum_(other.frustum_),
      near_(other.near_),
      far_(other.far_) {}

Camera::~Camera() { effect_.Reset(); }

Camera* Camera::Clone() { return new ("Engine_Camera", __LINE__) Camera(*this); }

void Camera::Update(float dt) {
  RunUpdateCallback(dt);
  UpdateControllers(dt);
  // No local transform: the framework moves the camera through its group.
  TakeParentWorldTransform();
  bounds_.Transform(world_);
  MergeIntoParent();
}

void Camera::SubmitRenderItems() { SubmitBoundsCube(effect_.Get()); }

void Camera::ComputeFrustum(Frustum& out, int width, int height) const {
  // A zero height falls back to an aspect of 1 instead of dividing by zero; 1280 × 720 gives about
  // 1.78.
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  out.SetFromProjection(Math::PerspectiveMatrix4x4(fieldOfView_, aspect, near_, far_));
  out.Transform(world_);
}

void Camera::Begin(Renderer::IRenderer* renderer, int width, int height) {
  ComputeFrustum(frustum_, width, height);
  // The matrices are saved before they are replaced, so End can restore them.
  savedProjection_ = renderer->GetProjectionMatrix();
  savedView_ = renderer->GetViewMatrix();
  renderer->SetProjectionMatrix(frustum_.projection);
  // The view undoes the eye's placement: a world translation of (0, 0, 10) becomes a view that
  // shifts the scene by -10 along z.
  renderer->SetViewMatrix(Math::InverseMatrix4x4(world_));
}

void Camera::End(Renderer::IRenderer* renderer) {
  renderer->SetProjectionMatrix(savedProjection_);
  renderer->SetViewMatrix(savedView_);
}

Math::Vector3D Camera::GetWorldPosition() const {
  // The result comes from the parent's stored transform, not from world_; a camera without a
  // parent reports the origin.
  const Math::Matrix4x4 parentWorld = parent_ ? parent_->GetStoredWorldTransform() : Math::Matrix4x4();
  return Math::TransformPoint3D(parentWorld, Math::Vector3D());
}

}  // namespace Engine
