/*
 * Scissor state as a value object: Clone copies it, and Apply and Fetch hand it to the renderer's
 * scissor setter or getter, doing nothing for a null renderer.
 */
#include "renderer/Renderer_ScissorState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

ScissorState::ScissorState() : x(0), y(0), width(640), height(480), enabled(false) {}

ScissorState::~ScissorState() {}

ScissorState* ScissorState::Clone() {
  return new ("Renderer_ScissorState", __LINE__) ScissorState(*this);
}

void ScissorState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetScissor(*this);
}

void ScissorState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetScissor(*this);
}

// Same values as the constructor: a 640 x 480 rectangle at the origin, test off.
void ScissorState::Reset() {
  x = 0;
  y = 0;
  width = 640;
  height = 480;
  enabled = false;
}

}  // namespace Renderer
