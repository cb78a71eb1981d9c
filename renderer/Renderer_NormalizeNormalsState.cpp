/*
 * Normal-normalisation flag, off by default; Apply and Fetch forward the whole object to the
 * renderer's setter or getter and skip a null renderer.
 */
#include "renderer/Renderer_NormalizeNormalsState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

NormalizeNormalsState::NormalizeNormalsState() : enabled(false) {}

NormalizeNormalsState::~NormalizeNormalsState() {}

NormalizeNormalsState* NormalizeNormalsState::Clone() {
  return new ("Renderer_NormalizeNormalsState", __LINE__) NormalizeNormalsState(*this);
}

void NormalizeNormalsState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetNormalizeNormals(*this);
}

void NormalizeNormalsState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetNormalizeNormals(*this);
}

// Restores the constructor's off state.
void NormalizeNormalsState::Reset() { enabled = false; }

}  // namespace Renderer
