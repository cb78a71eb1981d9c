/*
 * Alpha test settings, disabled by default with compare always and reference 0, so a reset state
 * passes every fragment even once enabled. Apply and Fetch exchange the whole object with a
 * renderer unless it is null.
 */
#include "renderer/Renderer_AlphaTestingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

AlphaTestingState::AlphaTestingState() : compare(kCompareAlways), reference(0.0f), enabled(false) {}

AlphaTestingState::~AlphaTestingState() {}

AlphaTestingState* AlphaTestingState::Clone() {
  return new ("Renderer_AlphaTestingState", __LINE__) AlphaTestingState(*this);
}

void AlphaTestingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetAlphaTesting(*this);
}

void AlphaTestingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetAlphaTesting(*this);
}

void AlphaTestingState::Reset() {
  compare = kCompareAlways;
  reference = 0.0f;
  enabled = false;
}

}  // namespace Renderer
