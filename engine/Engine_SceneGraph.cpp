/*
 * Implements the scene root. A file-level pointer tracks the current scene graph: construction,
 * copying and UpdateScene set it, and destruction clears it. The update pass runs the callback,
 * then the controllers, then the children. Render has nodes only fill the render queue; nothing is
 * drawn until FlushRenderQueue tells the current queue to draw and empty itself, after the
 * viewport has been cleared.
 */
#include "engine/Engine_SceneGraph.h"

#include "engine/Engine_Camera.h"
#include "engine/Engine_Viewport.h"

namespace Engine {

namespace {
// Read through GetCurrent, which sprites use while submitting items to reach the frustum stored by
// Render.
SceneGraph* g_current = nullptr;
}

SceneGraph::SceneGraph(Renderer::IRenderer* renderer)
    : renderer_(renderer), debugEffect_(Renderer::CreateDebugEffect()) {
  renderQueue_.SetRenderer(renderer_);
  g_current = this;
}

SceneGraph::SceneGraph(const SceneGraph& other)
    : Group(other),
      renderer_(other.renderer_),
      viewportCount_(other.viewportCount_),
      viewportIndex_(other.viewportIndex_),
      debugEffect_(Renderer::CreateDebugEffect()) {
  renderQueue_.SetRenderer(renderer_);
  SetSceneGraph(this);
  g_current = this;
}

SceneGraph::~SceneGraph() {
  // Destroying a graph that is no longer current leaves the newer current graph in place.
  if (g_current == this) g_current = nullptr;
  debugEffect_.Reset();
}

SceneGraph* SceneGraph::Clone() { return new ("Engine_SceneGraph", __LINE__) SceneGraph(*this); }

SceneGraph* SceneGraph::GetCurrent() { return g_current; }

void SceneGraph::Notify() { Group::Notify(); }

void SceneGraph::Update(float dt) {
  RunUpdateCallback(dt);
  UpdateControllers(dt);
  UpdateGroup(dt);
}

void SceneGraph::SubmitRenderItems() { SubmitBoundsCube(debugEffect_.Get()); }

void SceneGraph::FlushRenderQueue() {
  RenderQueue* queue = RenderQueue::Instance();
  if (!queue) return;
  queue->Render();
  queue->Clear();
}

void SceneGraph::UpdateScene(float dt) {
  g_current = this;
  Update(dt);
}

void SceneGraph::Render(Camera* camera, Viewport* viewport) {
  if (!camera || !viewport || !renderer_) return;
  if (RenderQueue* queue = RenderQueue::Instance()) queue->SetCamera(camera);
  viewport->Begin(renderer_);
  camera->Begin(renderer_, viewport->GetWidth(), viewport->GetHeight());
  // Kept so nodes can cull against it through GetFrustum while they submit items.
  frustum_ = camera->GetFrustum();
  Group::Render(frustum_);
  // Clearing comes after submission but before the flush, so the queued items are drawn over the
  // cleared rectangle and its background.
  viewport->Clear(renderer_);
  viewport->AddBackground();
  FlushRenderQueue();
  camera->End(renderer_);
  viewport->End(renderer_);
}

void SceneGraph::ClearScreen(const Math::Color& color) {
  if (!renderer_) return;
  const Renderer::RendererSettings settings = renderer_->GetSettings();
  // A temporary viewport over the renderer's full width and height, held by a smart pointer only
  // for this call.
  Core::SmartPointer<Viewport> whole(new ("Engine_SceneGraph", __LINE__)
                                         Viewport(0, 0, settings.width, settings.height, 0));
  whole->Begin(renderer_);
  whole->SetClearColor(color);
  whole->ClearColor(renderer_);
  whole->End(renderer_);
}

}  // namespace Engine
