/*
 * Handles a viewport's part of each frame. Begin saves the renderer's viewport and scissor and
 * installs its own rectangle as both, the clear calls fill that rectangle, and AddBackground
 * queues one textured quad covering it to the current render queue. End puts back the saved state.
 * Begin and End must be paired, since End restores only what the latest Begin saved.
 */
#include "engine/Engine_Viewport.h"

#include "engine/Internal_RenderQueue.h"
#include "renderer/Renderer_Texture.h"

namespace Engine {

Viewport::Viewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t reserved)
    : x_(x), y_(y), width_(width), height_(height), reserved_(reserved), clearColor_(0.0f, 0.0f, 0.0f, 1.0f) {
  // savedViewport_ starts as the viewport's own rectangle, so an End with no Begin before it still
  // sets a defined viewport.
  savedViewport_.x = x;
  savedViewport_.y = y;
  savedViewport_.width = width;
  savedViewport_.height = height;
  savedViewport_.minimumDepth = 0.0f;
  savedViewport_.maximumDepth = 1.0f;
}

Viewport::~Viewport() { background_.Reset(); }

void Viewport::SetBackgroundImage(const std::string& fileName) {
  background_ = Renderer::LoadTexture(fileName, false);
}

void Viewport::Begin(Renderer::IRenderer* renderer) {
  savedViewport_ = renderer->GetViewport();
  renderer->GetScissor(savedScissor_);
  Renderer::ViewportRecord own;
  own.x = x_;
  own.y = y_;
  own.width = width_;
  own.height = height_;
  own.minimumDepth = 0.0f;
  own.maximumDepth = 1.0f;
  renderer->SetViewport(own);
  Renderer::ScissorState scissor;
  scissor.x = x_;
  scissor.y = y_;
  scissor.width = width_;
  scissor.height = height_;
  scissor.enabled = true;
  renderer->SetScissor(scissor);
}

void Viewport::Clear(Renderer::IRenderer* renderer) { renderer->Clear(clearColor_, 1.0f, 0); }

void Viewport::ClearColor(Renderer::IRenderer* renderer) { renderer->ClearColor(clearColor_); }

void Viewport::AddBackground() {
  if (!background_) return;
  RenderQueue* queue = RenderQueue::Instance();
  // While no RenderQueue has been constructed, the background is skipped without error.
  if (!queue) return;
  TextRenderContext quad;
  const float x = static_cast<float>(x_), y = static_cast<float>(y_);
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  quad.corners[0] = Math::Vector3D(x, y, 0.0f);
  quad.corners[1] = Math::Vector3D(x + w, y, 0.0f);
  quad.corners[2] = Math::Vector3D(x + w, y + h, 0.0f);
  quad.corners[3] = Math::Vector3D(x, y + h, 0.0f);
  // The texture is stretched once over the whole rectangle, with (0,0) at (x,y) and (1,1) at
  // (x+w,y+h). For example, x=0, y=0, w=640, h=480 gives corners (0,0), (640,0), (640,480) and
  // (0,480).
  quad.texCoords[0] = TexCoord{0.0f, 0.0f};
  quad.texCoords[1] = TexCoord{1.0f, 0.0f};
  quad.texCoords[2] = TexCoord{1.0f, 1.0f};
  quad.texCoords[3] = TexCoord{0.0f, 1.0f};
  quad.color = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
  quad.texture = background_;
  queue->AddBackgroundQuad(quad);
}

void Viewport::End(Renderer::IRenderer* renderer) {
  renderer->SetViewport(savedViewport_);
  renderer->SetScissor(savedScissor_);
}

}  // namespace Engine
