/*
 * Polygon rasterisation mode, solid by default and after Reset. Apply and Fetch exchange the state
 * with a renderer, doing nothing for a null one.
 */
#include "renderer/Renderer_FillingState.h"

#include "renderer/Renderer_IRenderer.h"

namespace Renderer {

FillingState::FillingState() : mode(kFillSolid) {}

FillingState::~FillingState() {}

FillingState* FillingState::Clone() {
  return new ("Renderer_FillingState", __LINE__) FillingState(*this);
}

void FillingState::Apply(IRenderer* renderer) {
  if (renderer) renderer->SetFilling(*this);
}

void FillingState::Fetch(IRenderer* renderer) {
  if (renderer) renderer->GetFilling(*this);
}

void FillingState::Reset() { mode = kFillSolid; }

}  // namespace Renderer
