/*
 * A single dithering flag, on by default and after Reset. Apply sends it to the renderer and Fetch
 * reads it back, each ignoring a null renderer.
 */
#include "renderer/Renderer_DitheringState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

DitheringState::DitheringState() : enabled(true) {}

DitheringState::~DitheringState() {}

DitheringState* DitheringState::Clone() {
  return new ("Renderer_DitheringState", __LINE__) DitheringState(*this);
}

void DitheringState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetDithering(*this);
}

void DitheringState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetDithering(*this);
}

void DitheringState::Reset() { enabled = true; }

}  // namespace Renderer
