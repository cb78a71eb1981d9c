/*
 * Holds blend enable and the source and destination factors, defaulting to disabled source-alpha
 * over one-minus-source-alpha. Apply pushes the whole object to a renderer and Fetch reads it
 * back, each skipping a null renderer.
 */
#include "renderer/Renderer_AlphaBlendingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

AlphaBlendingState::AlphaBlendingState()
    : source(kBlendSourceAlpha), destination(kBlendOneMinusSourceAlpha), enabled(false) {}

AlphaBlendingState::~AlphaBlendingState() {}

AlphaBlendingState* AlphaBlendingState::Clone() {
  // Copy-constructs, so the clone keeps the current factors and flag, not the defaults.
  return new ("Renderer_AlphaBlendingState", __LINE__) AlphaBlendingState(*this);
}

void AlphaBlendingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetAlphaBlending(*this);
}

void AlphaBlendingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetAlphaBlending(*this);
}

void AlphaBlendingState::Reset() {
  source = kBlendSourceAlpha;
  destination = kBlendOneMinusSourceAlpha;
  enabled = false;
}

}  // namespace Renderer
