// The root of the scene: owns the render queue, runs the once-per-frame
// update pass and the once-per-viewport render pass, and clears the
// window. The framework owns exactly one.
//
// Render pass: the viewport and camera set the renderer's viewport,
// scissor, projection and view; every node submits render items (only
// filling the queue); the viewport clears its rectangle and adds its
// background; the queue sorts, draws and empties itself; camera and
// viewport put the renderer's state back.
#pragma once
#include <cstdint>

#include "engine/Engine_Frustum.h"
#include "engine/Engine_Group.h"
#include "engine/Internal_RenderQueue.h"
#include "math/Math_Color.h"
#include "renderer/Renderer_Effect.h"
#include "renderer/Renderer_IRenderer.h"

namespace Engine {

class Camera;
class Viewport;

class SceneGraph : public Group {
 public:
  // Makes its render queue current and gives it the renderer; becomes the
  // current scene graph.
  explicit SceneGraph(Renderer::IRenderer* renderer);
  // The group copy with a fresh render queue and debug effect; the copy
  // becomes the current scene graph.
  SceneGraph(const SceneGraph& other);
  ~SceneGraph() override;

  SceneGraph* Clone() override;
  // A scene graph writes and reads nothing.
  void Save(Core::File&) override {}
  void Load(Core::File&) override {}

  int GetNodeType() const override { return kNodeTypeSceneGraph; }
  void Notify() override;
  // The root keeps an identity world transform.
  void Update(float dt) override;
  // The root's bounds cube, when shown.
  void SubmitRenderItems() override;

  virtual void Reserved() {}
  // The current render queue draws its items, then empties itself.
  virtual void FlushRenderQueue();
  // Makes this the current scene graph, then runs the update pass.
  virtual void UpdateScene(float dt);

  // Once per viewport per frame.
  void Render(Camera* camera, Viewport* viewport);
  using Group::Render;
  // Clears the whole window's colour buffer.
  void ClearScreen(const Math::Color& color);

  // Written by the level before each viewport is rendered.
  void SetViewportCount(int32_t count) { viewportCount_ = count; }
  void SetViewportIndex(int32_t index) { viewportIndex_ = index; }
  int32_t GetViewportCount() const { return viewportCount_; }
  int32_t GetViewportIndex() const { return viewportIndex_; }

  const Frustum& GetFrustum() const { return frustum_; }
  void SetFrustum(const Frustum& frustum) { frustum_ = frustum; }
  Renderer::IRenderer* GetRenderer() const { return renderer_; }
  RenderQueue& GetRenderQueue() { return renderQueue_; }

  // The current scene graph, or null.
  static SceneGraph* GetCurrent();

 private:
  Frustum frustum_;
  Renderer::IRenderer* renderer_;  // not counted
  int32_t viewportCount_ = 0;
  int32_t viewportIndex_ = 0;
  Core::SmartPointer<Renderer::Effect> debugEffect_;
  RenderQueue renderQueue_;
};

}  // namespace Engine
