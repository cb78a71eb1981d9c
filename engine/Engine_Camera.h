// The camera: a scene-graph leaf whose world transform places the eye. Per
// viewport it sets the renderer's perspective projection and view (the
// inverse of its world transform) and computes the world-space frustum the
// scene's drawables cull against.
#pragma once

#include "engine/Engine_Frustum.h"
#include "engine/Engine_Node.h"
#include "math/Math_Vector3D.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_IRenderer.h"

namespace Engine {

class Camera : public Node {
 public:
  // Field of view vertical, in degrees. Model box: the cube from -1 to 1;
  // the current box starts as that cube scaled by 10.
  Camera(float fieldOfView, float nearDistance, float farDistance);
  // The node copy; the debug effect is shared.
  Camera(const Camera& other);
  ~Camera() override;

  Camera* Clone() override;

  int GetNodeType() const override { return kNodeTypeCamera; }
  void Update(float dt) override;
  // The bounds cube, when shown, with the camera's effect.
  void SubmitRenderItems() override;
  void RenderTree() override { SubmitRenderItems(); }

  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
  float GetFieldOfView() const { return fieldOfView_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  const Frustum& GetFrustum() const { return frustum_; }
  Core::SmartPointer<Renderer::Effect> GetEffect() const { return effect_; }

  // The perspective frustum for a width × height target, in world space.
  void ComputeFrustum(Frustum& out, int width, int height) const;
  // Saves the renderer's projection and view, then sets its own.
  void Begin(Renderer::IRenderer* renderer, int width, int height);
  // Puts the saved projection and view back.
  void End(Renderer::IRenderer* renderer);
  // The origin through the parent's stored world transform.
  Math::Vector3D GetWorldPosition() const;

 private:
  Core::SmartPointer<Renderer::Effect> effect_;
  float fieldOfView_;
  Math::Matrix4x4 savedProjection_;
  Math::Matrix4x4 savedView_;
  Frustum frustum_;
  float near_;
  float far_;
};

}  // namespace Engine
