/*
 * Lighting state's defaults; Apply and Fetch hand the whole object to the renderer's lighting
 * setter or getter and do nothing without a renderer.
 */
#include "renderer/Renderer_LightingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

LightingState::LightingState()
    : globalAmbient(Math::Color(0.2f, 0.2f, 0.2f, 1.0f)), localViewer(true), enabled(false) {}

LightingState::~LightingState() {}

LightingState* LightingState::Clone() {
  return new ("Renderer_LightingState", __LINE__) LightingState(*this);
}

void LightingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetLighting(*this);
}

void LightingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetLighting(*this);
}

void LightingState::Reset() {
  // Matches the constructor: 0.2 grey ambient, local viewer, lighting off.
  globalAmbient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
  localViewer = true;
  enabled = false;
}

}  // namespace Renderer
