/*
 * Shading state as a value object: Clone copies it, and Apply and Fetch go through the renderer's
 * shading setter or getter, skipped for a null renderer.
 */
#include "renderer/Renderer_ShadingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

ShadingState::ShadingState() : model(kShadingSmooth) {}

ShadingState::~ShadingState() {}

ShadingState* ShadingState::Clone() {
  return new ("Renderer_ShadingState", __LINE__) ShadingState(*this);
}

void ShadingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetShading(*this);
}

void ShadingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetShading(*this);
}

// Smooth, as the constructor sets it.
void ShadingState::Reset() { model = kShadingSmooth; }

}  // namespace Renderer
