/*
 * Wraps the renderer's current vertex colour, opaque white by default. Unlike the other states,
 * Apply and Fetch pass only the colour value, and Fetch takes the renderer's return value; both
 * skip a null renderer.
 */
#include "renderer/Renderer_CurrentColorState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

CurrentColorState::CurrentColorState() : color(Math::Color(1.0f, 1.0f, 1.0f, 1.0f)) {}

CurrentColorState::~CurrentColorState() {}

CurrentColorState* CurrentColorState::Clone() {
  return new ("Renderer_CurrentColorState", __LINE__) CurrentColorState(*this);
}

void CurrentColorState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetCurrentColor(color);
}

void CurrentColorState::Fetch(IRenderer* renderer) {
  if (renderer) color = renderer->GetCurrentColor();
}

void CurrentColorState::Reset() { color = Math::Color(1.0f, 1.0f, 1.0f, 1.0f); }

}  // namespace Renderer
