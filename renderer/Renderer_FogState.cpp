/*
 * Fog parameters defaulting to disabled linear fog in white over 0 to 100. Apply and Fetch
 * exchange the whole state with a renderer unless it is null.
 */
#include "renderer/Renderer_FogState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

FogState::FogState()
    : mode(kFogLinear),
      color(Math::Color(1.0f, 1.0f, 1.0f, 1.0f)),
      start(0.0f),
      end(100.0f),
      density(0.0f),
      enabled(false) {}

FogState::~FogState() {}

FogState* FogState::Clone() { return new ("Renderer_FogState", __LINE__) FogState(*this); }

void FogState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetFog(*this);
}

void FogState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetFog(*this);
}

void FogState::Reset() {
  mode = kFogLinear;
  // color keeps its value.
  start = 0.0f;
  end = 100.0f;
  // Density matters only for the exponential modes; linear fog uses start and end.
  density = 0.0f;
  enabled = false;
}

}  // namespace Renderer
